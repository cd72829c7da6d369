// The rows shown of the results window's table, their order, and their working out off the
// interface thread.
#include "ui/results/results_filter.h"

#include <algorithm>
#include <limits>

#include "ui/common/async_task.h"
#include "ui/results/results_model.h"

namespace radix::ui {

// What a sort and filter of the rows gives: the rows shown in order, and where each is.
struct ResultsFilter::Order {
    std::uint64_t generation = 0;
    int rows = 0;          ///< the source rows it covers, from the first
    bool inOrder = false;  ///< every one of them, as they are; no lists
    std::vector<int> shown;
    std::vector<int> position;
};

namespace {

using Keys = std::vector<std::int64_t>;

// Puts `candidates` in order: by `keys` (none: as they are), equal keys in the order of the
// files either way round, so that equal rows never swap when sorted again. The keys and rows
// go in one number each where they fit, so the sort compares plain integers.
void SortRows(std::vector<int>& rows, const Keys* keys, bool descending) {
    if (keys == nullptr || rows.size() < 2) {
        return;
    }
    std::int64_t least = std::numeric_limits<std::int64_t>::max();
    std::int64_t most = std::numeric_limits<std::int64_t>::min();
    for (int row : rows) {
        std::int64_t key = (*keys)[static_cast<size_t>(row)];
        least = std::min(least, key);
        most = std::max(most, key);
    }
    auto keyOf = [&](int row) {
        std::int64_t key = (*keys)[static_cast<size_t>(row)];
        return static_cast<std::uint64_t>(descending ? most - key : key - least);
    };
    if (static_cast<std::uint64_t>(most - least) <= std::numeric_limits<std::uint32_t>::max()) {
        std::vector<std::uint64_t> packed(rows.size());
        for (size_t at = 0; at < rows.size(); ++at) {
            packed[at] = keyOf(rows[at]) << 32 | static_cast<std::uint32_t>(rows[at]);
        }
        std::sort(packed.begin(), packed.end());
        for (size_t at = 0; at < rows.size(); ++at) {
            rows[at] = static_cast<int>(packed[at] & 0xFFFFFFFFu);
        }
        return;
    }
    std::sort(rows.begin(), rows.end(), [&](int a, int b) {
        std::uint64_t ka = keyOf(a), kb = keyOf(b);
        return ka != kb ? ka < kb : a < b;
    });
}

// The rows in both of two lists in ascending order.
std::vector<int> BothOf(const std::vector<int>& a, const std::vector<int>& b) {
    std::vector<int> both;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
    return both;
}

}  // namespace

ResultsFilter::ResultsFilter(ResultsModel* model, QObject* parent)
    : QAbstractProxyModel(parent), model_(model) {
    // One at a time: a newer order makes those before it moot.
    pool_.setMaxThreadCount(1);
    QAbstractProxyModel::setSourceModel(model);
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { Forget(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        endResetModel();
        Recompute();
    });
    // The model removes rows only when a file was replaced: the table is made anew.
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { Forget(); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
        endResetModel();
        Recompute();
    });
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { RowsAppended(first, last); });
}

ResultsFilter::~ResultsFilter() {
    pool_.clear();
    pool_.waitForDone();
}

// Rows going or all made anew: what was worked out for the rows before, keys included, is
// of other rows now.
void ResultsFilter::Forget() {
    ++generation_;
    pending_ = 0;
    keys_.reset();
    beginResetModel();
    shown_.clear();
    position_.clear();
    inOrder_ = false;
    inOrderRows_ = 0;
}

void ResultsFilter::SetFilter(std::optional<std::string> classGroup,
                              std::optional<std::string> workFileName) {
    classGroup_ = std::move(classGroup);
    work_ = std::move(workFileName);
    Recompute();
}

void ResultsFilter::SetSearch(const QString& text) {
    search_ = text.trimmed();
    surnameFound_.clear();
    firstNameFound_.clear();
    Recompute();
}

void ResultsFilter::sort(int column, Qt::SortOrder order) {
    sortColumn_ = column;
    sortOrder_ = order;
    Recompute();
}

bool ResultsFilter::ShowsEveryRow() const {
    return !classGroup_ && !work_ && search_.isEmpty() && pending_ == 0 &&
           ShownCount() == model_->rowCount();
}

// The keys are made again when the model ranked its texts anew: the ranks of texts already
// there change as others come between them.
void ResultsFilter::RefreshKeys() {
    if (sortColumn_ < 0) {
        keys_.reset();
        return;
    }
    const int rows = model_->rowCount();
    bool fresh = keys_ && keysColumn_ == sortColumn_ && keysRanks_ == model_->ranksMade();
    if (fresh && static_cast<int>(keys_->size()) == rows) {
        return;
    }
    // A thread still reading the keys keeps them: these are new ones.
    if (!fresh || keys_.use_count() > 1) {
        keys_ = fresh ? std::make_shared<Keys>(*keys_) : std::make_shared<Keys>();
    }
    model_->AddSortKeys(sortColumn_, *keys_);
    keysColumn_ = sortColumn_;
    keysRanks_ = model_->ranksMade();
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

bool ResultsFilter::Accepts(int sourceRow) const {
    if (classGroup_ &&
        model_->text(ResultsModel::kClass, model_->textId(sourceRow, ResultsModel::kClass)) !=
            *classGroup_) {
        return false;
    }
    if (work_ && model_->text(ResultsModel::kWork,
                              model_->textId(sourceRow, ResultsModel::kWork)) != *work_) {
        return false;
    }
    return search_.isEmpty() ||
           Found(ResultsModel::kSurname, model_->textId(sourceRow, ResultsModel::kSurname)) ||
           Found(ResultsModel::kFirstName, model_->textId(sourceRow, ResultsModel::kFirstName));
}

// The rows the filter lets through, in the model's order: those of the class and the work from
// the model's index, then the names searched, each looked at once.
std::shared_ptr<const std::vector<int>> ResultsFilter::Candidates(int rows) const {
    static const std::vector<int> kNone;
    auto indexed = [&](int column, const std::optional<std::string>& text) -> const auto& {
        int id = model_->TextIdOf(column, *text);
        return id < 0 ? kNone : model_->RowsWith(column, id);
    };
    std::vector<int> candidates;
    if (classGroup_ && work_) {
        candidates =
            BothOf(indexed(ResultsModel::kClass, classGroup_), indexed(ResultsModel::kWork, work_));
    } else if (classGroup_ || work_) {
        candidates = classGroup_ ? indexed(ResultsModel::kClass, classGroup_)
                                 : indexed(ResultsModel::kWork, work_);
    } else {
        candidates.resize(static_cast<size_t>(rows));
        for (int row = 0; row < rows; ++row) {
            candidates[static_cast<size_t>(row)] = row;
        }
    }
    if (!search_.isEmpty()) {
        std::erase_if(candidates, [&](int row) {
            return !Found(ResultsModel::kSurname, model_->textId(row, ResultsModel::kSurname)) &&
                   !Found(ResultsModel::kFirstName, model_->textId(row, ResultsModel::kFirstName));
        });
    }
    return std::make_shared<const std::vector<int>>(std::move(candidates));
}

void ResultsFilter::Recompute() {
    const std::uint64_t generation = ++generation_;
    const int rows = model_->rowCount();
    RefreshKeys();
    if (!keys_ && !classGroup_ && !work_ && search_.isEmpty()) {
        pending_ = 0;
        Order order;
        order.generation = generation;
        order.rows = rows;
        order.inOrder = true;
        Apply(std::move(order));
        return;
    }
    std::shared_ptr<const Keys> keys = keys_;
    std::shared_ptr<const std::vector<int>> candidates = Candidates(rows);
    const bool descending = sortOrder_ == Qt::DescendingOrder;
    // Copies and shared state only: the filter may be gone by the time it has run.
    auto work = [generation, rows, keys, candidates, descending] {
        auto order = std::make_shared<Order>();
        order->generation = generation;
        order->rows = rows;
        order->shown = *candidates;
        SortRows(order->shown, keys.get(), descending);
        order->position.assign(static_cast<size_t>(rows), -1);
        for (size_t at = 0; at < order->shown.size(); ++at) {
            order->position[static_cast<size_t>(order->shown[at])] = static_cast<int>(at);
        }
        return order;
    };
    // Without a sort what is left is one pass, quicker done here than handed over.
    if (rows < rowsForThread_ || !keys) {
        pending_ = 0;
        Apply(std::move(*work()));
        return;
    }
    pending_ = generation;
    RunThenCallback(&pool_, work, this,
                    [this](const std::shared_ptr<Order>& order) { Apply(std::move(*order)); });
}

// One layout change for the whole table, where telling the view of every stretch of rows that
// comes or goes would be thousands of signals on a large file. Selected rows that stay shown
// stay selected.
void ResultsFilter::Apply(Order order) {
    if (order.generation != generation_) {
        return;  // asked for again meanwhile
    }
    const bool fromThread = pending_ != 0;
    pending_ = 0;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before) {
        int source = SourceRow(old.row());
        int now = source >= order.rows ? -1
                  : order.inOrder      ? source
                                       : order.position[static_cast<size_t>(source)];
        after.push_back(now < 0 ? QModelIndex() : createIndex(now, old.column()));
    }
    shown_ = std::move(order.shown);
    position_ = std::move(order.position);
    inOrder_ = order.inOrder;
    inOrderRows_ = order.inOrder ? order.rows : 0;
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    if (model_->rowCount() > order.rows) {
        RowsAppended(order.rows, model_->rowCount() - 1);
    }
    if (fromThread) {
        emit Settled();
    }
}

bool ResultsFilter::ShownBefore(int a, int b) const {
    if (keys_) {
        std::int64_t ka = (*keys_)[static_cast<size_t>(a)];
        std::int64_t kb = (*keys_)[static_cast<size_t>(b)];
        if (ka != kb) {
            return sortOrder_ == Qt::DescendingOrder ? ka > kb : ka < kb;
        }
    }
    return a < b;
}

// Reports appended while the window is open take their place in the sort at once; many at
// once, as a second file opened, are sorted with the rest.
void ResultsFilter::RowsAppended(int first, int last) {
    constexpr int kFewRows = 256;
    if (pending_ != 0 || CoveredRows() != first) {
        return;  // the order being worked out takes them in when done
    }
    if (inOrder_) {
        // Neither filtered nor sorted: they come last, as they are.
        beginInsertRows({}, first, last);
        inOrderRows_ = last + 1;
        endInsertRows();
        return;
    }
    if (last - first + 1 > kFewRows) {
        Recompute();
        return;
    }
    RefreshKeys();
    position_.resize(static_cast<size_t>(last + 1), -1);
    for (int row = first; row <= last; ++row) {
        if (!Accepts(row)) {
            continue;
        }
        auto at = std::lower_bound(shown_.begin(), shown_.end(), row, [this](int shown, int added) {
            return ShownBefore(shown, added);
        });
        int place = static_cast<int>(at - shown_.begin());
        beginInsertRows({}, place, place);
        shown_.insert(at, row);
        for (size_t after = static_cast<size_t>(place); after < shown_.size(); ++after) {
            position_[static_cast<size_t>(shown_[after])] = static_cast<int>(after);
        }
        endInsertRows();
    }
}

QModelIndex ResultsFilter::mapToSource(const QModelIndex& proxyIndex) const {
    if (!proxyIndex.isValid() || proxyIndex.row() >= ShownCount()) {
        return {};
    }
    return model_->index(SourceRow(proxyIndex.row()), proxyIndex.column());
}

QModelIndex ResultsFilter::mapFromSource(const QModelIndex& sourceIndex) const {
    if (!sourceIndex.isValid() || !Shows(sourceIndex.row())) {
        return {};
    }
    return createIndex(PositionOf(sourceIndex.row()), sourceIndex.column());
}

QModelIndex ResultsFilter::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) {
        return {};
    }
    return createIndex(row, column);
}

QModelIndex ResultsFilter::parent(const QModelIndex&) const {
    return {};
}

int ResultsFilter::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ShownCount();
}

// The rows shown, not the model's: a filter may show none of them.
bool ResultsFilter::hasChildren(const QModelIndex& parent) const {
    return !parent.isValid() && ShownCount() > 0;
}

int ResultsFilter::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : model_->columnCount();
}

}  // namespace radix::ui
