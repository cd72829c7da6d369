// The report block's lines.
#include "core/report/report_format.h"

#include "core/report/report_layout.h"

namespace radix {
namespace {

constexpr size_t kBoxWidth = ResultReportLayout::kBoxWidth;

// A labelled line: the value is never cut, and at least one blank stands before the "+".
void AppendValueLine(std::string& block, const std::string& label, const std::string& value) {
    size_t used = label.size() + value.size();
    // A line is kBoxWidth bytes wide before CR LF while label and value take at most kBoxWidth -
    // 2; beyond that the "+" moves right. Comparing first keeps the unsigned subtraction from
    // wrapping on long values.
    size_t blanks = used < kBoxWidth - 2 ? kBoxWidth - 1 - used : 1;
    block += label;
    block += value;
    block.append(blanks, ' ');
    block += "+\r\n";
}

}  // namespace

std::string FormatReport(const ReportValues& values) {
    const ResultReportLayout& labels = ReportLayout();
    const std::string& border = labels.border;
    const std::string& empty = labels.emptyBoxLine;
    std::string block;
    block.reserve(16 * kBoxWidth);
    block += border + "\r\n" + empty + "\r\n";
    AppendValueLine(block, labels.surname, values.surname);
    AppendValueLine(block, labels.firstName, values.firstName);
    AppendValueLine(block, labels.classGroup, values.classGroup);
    AppendValueLine(block, labels.workFile, values.workFile);
    AppendValueLine(block, labels.answered, std::to_string(values.answered));
    AppendValueLine(block, labels.correct, std::to_string(values.correct));
    AppendValueLine(block, labels.grade, std::to_string(values.grade));
    // The last CR LF makes the blank line that parts this block from the next one appended.
    block += empty + "\r\n" + border + "\r\n\r\n";
    return block;
}

}  // namespace radix
