// A record's texts seen without copies, and copied back.
#include "core/results/result_record.h"

namespace radix {

// Converts between a record that owns its strings and a view that borrows them: a view lasts only
// while the record's strings stay unchanged, a copied record outlives the view.
ResultRecordView ViewOf(const ResultRecord& record) {
    // Filled by position, in the member order of ResultRecordView; the two counts share a type, so
    // swapping them would still compile.
    return {record.student.surname,
            record.student.firstName,
            record.student.classGroup,
            record.workFileName,
            record.answeredCount,
            record.correctCount,
            record.grade,
            record.line};
}

void CopyRecord(const ResultRecordView& view, ResultRecord& record) {
    // An empty text empties the string, so a reused record keeps none of its earlier text here.
    record.student.surname.assign(view.surname);
    record.student.firstName.assign(view.firstName);
    record.student.classGroup.assign(view.classGroup);
    record.workFileName.assign(view.workFileName);
    record.answeredCount = view.answeredCount;
    record.correctCount = view.correctCount;
    record.grade = view.grade;
    record.line = view.line;
}

}  // namespace radix
