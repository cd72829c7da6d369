#pragma once

#include <QAbstractProxyModel>
#include <QString>
#include <QThreadPool>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace radix::ui {

class ResultsModel;

/// The rows the teacher asked to see, in the order asked: by class, by work and by a text
/// found in the names; sorted by the model's sort keys. The class and the work are found
/// through the model's index of their rows; a sort compares the numbers kept per row. On a
/// large table both are worked out on the filter's own pool, and the view changes once they
/// are done.
class ResultsFilter : public QAbstractProxyModel {
    Q_OBJECT
public:
    explicit ResultsFilter(ResultsModel* model, QObject* parent = nullptr);
    ~ResultsFilter() override;

    /// Windows-1251 values; none: every class, every work.
    void SetFilter(std::optional<std::string> classGroup, std::optional<std::string> workFileName);
    /// Rows whose surname or first name holds `text`, in any case; empty: every row.
    void SetSearch(const QString& text);

    const std::optional<std::string>& classGroup() const { return classGroup_; }
    const std::optional<std::string>& work() const { return work_; }
    const QString& search() const { return search_; }
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }

    /// The source row shown at `row`.
    int SourceRow(int row) const { return inOrder_ ? row : shown_[static_cast<size_t>(row)]; }
    /// Whether the filter shows a source row; cheaper than going through the shown rows.
    bool Shows(int sourceRow) const {
        return inOrder_ ? sourceRow < inOrderRows_
                        : static_cast<size_t>(sourceRow) < position_.size() &&
                              position_[static_cast<size_t>(sourceRow)] >= 0;
    }
    /// Whether it shows every row of the model.
    bool ShowsEveryRow() const;
    /// Whether a sort or filter is being worked out off the interface thread.
    bool busy() const { return pending_ != 0; }
    /// Tables of at least `rows` rows are sorted and filtered off the interface thread.
    void SetRowsForThread(int rows) { rowsForThread_ = rows; }

    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;

signals:
    /// A sort or filter worked out off the interface thread is now shown.
    void Settled();

private:
    struct Order;
    void Forget();
    void Recompute();
    void Apply(Order order);
    void RowsAppended(int first, int last);
    void RefreshKeys();
    std::shared_ptr<const std::vector<int>> Candidates(int rows) const;
    bool Accepts(int sourceRow) const;
    bool Found(int column, int id) const;
    bool ShownBefore(int a, int b) const;

    ResultsModel* model_;
    std::optional<std::string> classGroup_;
    std::optional<std::string> work_;
    QString search_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    int PositionOf(int sourceRow) const {
        return inOrder_ ? sourceRow : position_[static_cast<size_t>(sourceRow)];
    }
    int ShownCount() const { return inOrder_ ? inOrderRows_ : static_cast<int>(shown_.size()); }
    /// The source rows covered by the order shown, from the first.
    int CoveredRows() const { return inOrder_ ? inOrderRows_ : static_cast<int>(position_.size()); }

    /// The source rows shown, in order, and where each source row is shown (-1: not). With
    /// neither filter nor sort, the first `inOrderRows_` rows as they are, without the lists:
    /// on a large file they would be megabytes that say nothing.
    std::vector<int> shown_;
    std::vector<int> position_;
    bool inOrder_ = false;
    int inOrderRows_ = 0;
    /// The sort key of each row by the column sorted by, from the model's ranks of the texts.
    std::shared_ptr<std::vector<std::int64_t>> keys_;
    int keysColumn_ = -1;
    std::uint64_t keysRanks_ = 0;
    /// Whether each name holds the search text: -1 not yet known. Names are far fewer than
    /// rows, so each is searched once.
    mutable std::vector<signed char> surnameFound_, firstNameFound_;
    int rowsForThread_ = 50'000;
    std::uint64_t generation_ = 0;
    std::uint64_t pending_ = 0;  ///< the generation being worked out off it; 0: none
    QThreadPool pool_;
};

}  // namespace radix::ui
