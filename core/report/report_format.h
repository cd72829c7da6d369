// The 12 lines of a report block, made from plain values.
#pragma once

#include <cstdint>
#include <string>

namespace radix {

/// What a report says, in Windows-1251.
struct ReportValues {
    std::string surname, firstName, classGroup;
    std::string workFile;  ///< the work file's name as the run shows it
    std::int32_t answered = 0;
    std::int32_t correct = 0;
    std::int32_t grade = 0;
};

/// The 12 lines of a report block, each ended by CR LF, then the empty line.
std::string FormatReport(const ReportValues& values);

}  // namespace radix
