// The fixed parts of a report block, in Windows-1251: what writes a block and what reads one
// back share them.
#pragma once

#include <cstddef>
#include <string>

namespace radix {

struct ResultReportLayout {
    static constexpr size_t kBoxWidth = 60;
    static constexpr size_t kLineCount = 12;
    /// The fewest bytes a block can take and still be read back (its box lines the box's
    /// width, each ended by a line feed alone, then the empty line): a file of N bytes holds
    /// at most N / this many blocks.
    static constexpr size_t kSmallestBlockBytes = (kLineCount - 1) * (kBoxWidth + 1) + 1;

    std::string border;        ///< "+" across the box
    std::string emptyBoxLine;  ///< "+", blanks, "+"
    std::string surname, firstName, classGroup, workFile, answered, correct, grade;  ///< labels
};

const ResultReportLayout& ReportLayout();

}  // namespace radix
