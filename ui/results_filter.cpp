#include "results_filter.h"

#include "results_model.h"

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
    surnameFound_.clear();
    firstNameFound_.clear();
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

bool ResultsFilter::Found(int column, int id) const {
    std::vector<signed char>& found =
        column == ResultsModel::kSurname ? surnameFound_ : firstNameFound_;
    if (found.size() <= static_cast<size_t>(id)) {
        found.resize(static_cast<size_t>(model_->textCount(column)), -1);
    }
    signed char& known = found[static_cast<size_t>(id)];
    if (known < 0) {
        known = model_->shownText(column, id).contains(search_, Qt::CaseInsensitive) ? 1 : 0;
    }
    return known == 1;
}

bool ResultsFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (classGroup_ &&
        model_->text(ResultsModel::kClass, model_->textId(sourceRow, ResultsModel::kClass)) !=
            *classGroup_) {
        return false;
    }
    if (work_ && model_->text(ResultsModel::kWork,
                              model_->textId(sourceRow, ResultsModel::kWork)) != *work_) {
        return false;
    }
    if (search_.isEmpty()) {
        return true;
    }
    return Found(ResultsModel::kSurname, model_->textId(sourceRow, ResultsModel::kSurname)) ||
           Found(ResultsModel::kFirstName, model_->textId(sourceRow, ResultsModel::kFirstName));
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
