#include "results_filter.h"

#include "results_model.h"
#include "text.h"

namespace radix::ui {

ResultsFilter::ResultsFilter(ResultsModel* model, QObject* parent)
    : QSortFilterProxyModel(parent), model_(model) {
    setSourceModel(model);
    setSortRole(ResultsModel::kSortKeyRole);
    // Reports appended while the window is open take their place in the sort at once.
    setDynamicSortFilter(true);
}

void ResultsFilter::SetFilter(std::optional<std::string> classGroup,
                              std::optional<std::string> workFileName) {
    classGroup_ = std::move(classGroup);
    work_ = std::move(workFileName);
    Refilter();
}

void ResultsFilter::SetSearch(const QString& text) {
    search_ = text.trimmed();
    Refilter();
}

// One layout change for the whole table, where a filter change would tell the view of every
// stretch of rows that comes or goes: thousands of signals on a large file. Selected rows that
// stay shown stay selected either way.
void ResultsFilter::Refilter() {
    invalidate();
}

int ResultsFilter::SourceRow(int row) const {
    return mapToSource(index(row, 0)).row();
}

bool ResultsFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    const ResultRecord& record = model_->record(sourceRow);
    if (classGroup_ && record.student.classGroup != *classGroup_) {
        return false;
    }
    if (work_ && record.workFileName != *work_) {
        return false;
    }
    if (search_.isEmpty()) {
        return true;
    }
    return FromCp1251(record.student.surname).contains(search_, Qt::CaseInsensitive) ||
           FromCp1251(record.student.firstName).contains(search_, Qt::CaseInsensitive);
}

bool ResultsFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    qint64 a = model_->SortKey(left.row(), left.column());
    qint64 b = model_->SortKey(right.row(), right.column());
    if (a != b) {
        return a < b;
    }
    // Equal keys keep the order of the files either way round, so equal rows never swap on
    // re-sorting; a descending sort asks with the two sides exchanged.
    return sortOrder() == Qt::AscendingOrder ? left.row() < right.row() : left.row() > right.row();
}

}  // namespace radix::ui
