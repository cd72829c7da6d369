#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/student_info.h"

// Reading back the report blocks the program appends to a result file.
namespace radix::tool {

/// One report block. Texts are Windows-1251, as the report wrote them.
struct ResultRecord {
    StudentInfo student;
    std::string workFileName;
    std::int32_t answeredCount = 0;
    std::int32_t correctCount = 0;
    int grade = 0;  ///< 1 to 5
    int line = 0;   ///< 1-based line where the block starts

    friend bool operator==(const ResultRecord&, const ResultRecord&) = default;
};

/// Lines that are not a whole report block, and were skipped.
struct ResultFileProblem {
    int line = 0;        ///< 1-based line found wrong
    std::string reason;  ///< UTF-8
    int firstSkipped = 0;
    int lastSkipped = 0;  ///< the skipped lines run from `firstSkipped` to this one

    friend bool operator==(const ResultFileProblem&, const ResultFileProblem&) = default;
};

struct ResultFileContents {
    std::vector<ResultRecord> records;
    std::vector<ResultFileProblem> problems;
};

/// Reads every block of a result file's bytes, in order. Lines may end in CR LF or LF. A
/// damaged block is skipped up to the next line of 60 "+" that opens a block; empty lines
/// between blocks are ignored.
ResultFileContents ParseResultText(std::string_view bytes);

/// Reads the result file named exactly as the operating system gave the name. On failure
/// gives false and sets `error` to "cannot open: <reason>" or "cannot read: <reason>".
bool ReadResultFile(const std::string& osName, ResultFileContents& contents, std::string& error);

}  // namespace radix::tool
