#pragma once

#include <QSortFilterProxyModel>
#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace radix::ui {

class ResultsModel;

/// The rows the teacher asked to see, in the order asked: by class, by work and by a text
/// found in the names; sorted by the model's sort keys.
class ResultsFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit ResultsFilter(ResultsModel* model, QObject* parent = nullptr);

    /// Windows-1251 values; none: every class, every work.
    void SetFilter(std::optional<std::string> classGroup, std::optional<std::string> workFileName);
    /// Rows whose surname or first name holds `text`, in any case; empty: every row.
    void SetSearch(const QString& text);

    const std::optional<std::string>& classGroup() const { return classGroup_; }
    const std::optional<std::string>& work() const { return work_; }
    const QString& search() const { return search_; }

    /// The source row shown at `row`.
    int SourceRow(int row) const;
    /// Whether the filter shows a source row; cheaper than going through the shown rows.
    bool Shows(int sourceRow) const { return filterAcceptsRow(sourceRow, {}); }
    /// Whether it shows every row: no class, work or search text chosen.
    bool ShowsEveryRow() const { return !classGroup_ && !work_ && search_.isEmpty(); }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    void Refilter();
    bool Found(int column, int id) const;

    ResultsModel* model_;
    std::optional<std::string> classGroup_;
    std::optional<std::string> work_;
    QString search_;
    /// Whether each name holds the search text: -1 not yet known. Names are far fewer than
    /// rows, so each is searched once.
    mutable std::vector<signed char> surnameFound_, firstNameFound_;
};

}  // namespace radix::ui
