#include "results_csv.h"

#include "core/cp1251.h"
#include "tool/csv.h"

namespace radix::ui {

std::string ResultsCsv(const std::vector<ResultRecord>& rows) {
    std::string csv = tool::CsvRecord(
        {"Surname", "First name", "Class", "Work file", "Answered", "Correct", "Grade"});
    for (const ResultRecord& record : rows) {
        csv += tool::CsvRecord(
            {Cp1251ToUtf8(record.student.surname), Cp1251ToUtf8(record.student.firstName),
             Cp1251ToUtf8(record.student.classGroup), Cp1251ToUtf8(record.workFileName),
             std::to_string(record.answeredCount), std::to_string(record.correctCount),
             std::to_string(record.grade)});
    }
    return csv;
}

}  // namespace radix::ui
