// The report block: its fixed parts and its lines.
#include "result_report.h"

#include "cp1251.h"

namespace radix {
namespace {

// Turns a finished run into the boxed text block that is added to a result file. WriteResultReport
// formats the block and hands it to AppendResultBlock, which does the saving. The labels come from
// one shared layout, so the text written here stays in step with what reads it back.
constexpr size_t kBoxWidth = ResultReportLayout::kBoxWidth;

// A labelled line: the value is never cut, and at least one blank stands before the "+".
void AppendValueLine(std::string& block, const std::string& label, const std::string& value) {
    size_t used = label.size() + value.size();
    size_t blanks = used < kBoxWidth - 2 ? kBoxWidth - 1 - used : 1;
    block += label;
    block += value;
    block.append(blanks, ' ');
    block += "+\r\n";
}

}  // namespace

const ResultReportLayout& ReportLayout() {
    // Built once, on the first call. The initialisers go by position and are all strings, so a
    // swapped pair would still compile.
    static const ResultReportLayout layout{
        std::string(kBoxWidth, '+'),
        "+" + std::string(kBoxWidth - 2, ' ') + "+",
        Utf8ToCp1251("+  Фамилия: "),
        Utf8ToCp1251("+  Имя: "),
        Utf8ToCp1251("+  Класс: "),
        Utf8ToCp1251("+  Выполнялась работа из файла: "),
        Utf8ToCp1251("+  Выполнено заданий: "),
        Utf8ToCp1251("+  Из них выполнено правильно: "),
        Utf8ToCp1251("+  Рекомендуемая оценка: "),
    };
    return layout;
}

std::string FormatResultReport(const WorkRun& run, const StudentInfo& student) {
    const ResultReportLayout& labels = ReportLayout();
    const std::string& border = labels.border;
    const std::string& empty = labels.emptyBoxLine;
    std::string block;
    // Room for 960 bytes; a block with short values takes 11 * 62 + 2 = 684, and longer ones just
    // grow the string.
    block.reserve(16 * kBoxWidth);
    block += border + "\r\n" + empty + "\r\n";
    AppendValueLine(block, labels.surname, student.surname);
    AppendValueLine(block, labels.firstName, student.firstName);
    AppendValueLine(block, labels.classGroup, student.classGroup);
    AppendValueLine(block, labels.workFile, run.workFileName);
    AppendValueLine(block, labels.answered, std::to_string(run.answeredCount));
    AppendValueLine(block, labels.correct, std::to_string(run.correctCount));
    AppendValueLine(block, labels.grade,
                    std::to_string(GradeFor(run.definition, run.correctCount)));
    // The last CR LF is the empty twelfth line that separates this block from the next.
    block += empty + "\r\n" + border + "\r\n\r\n";
    return block;
}

SavedReport WriteResultReport(const WorkRun& run, const StudentInfo& student) {
    if (!run.workLoaded) {
        return {};
    }
    return AppendResultBlock(HostPathFromCp1251(run.definition.resultFileName),
                             FormatResultReport(run, student));
}

}  // namespace radix
