#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <array>
#include <vector>

#include "core/result_file.h"

namespace radix::ui {

/// The reports of a teacher's result files as table rows, one row a report.
class ResultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        kSurname,
        kFirstName,
        kClass,
        kWork,
        kAnswered,
        kCorrect,
        kPercent,
        kGrade,
        kSourceFile,
        kColumnCount
    };
    /// A number that orders the rows by a column: Russian order for texts, value for numbers.
    static constexpr int kSortKeyRole = Qt::UserRole + 1;

    explicit ResultsModel(QObject* parent = nullptr);

    /// A new result file, shown under `name`; gives its number.
    int AddFile(const QString& name);
    int fileCount() const { return static_cast<int>(fileNames_.size()); }
    const QString& fileName(int file) const { return fileNames_[static_cast<size_t>(file)]; }

    /// The reports of `file` as they are now. When its rows so far begin the new list, only
    /// the new reports are added, so views keep their sort, filter and selection.
    void SetFileRecords(int file, std::vector<ResultRecord> records);
    int RecordCount(int file) const;

    const ResultRecord& record(int row) const { return rows_[static_cast<size_t>(row)].record; }
    int fileOf(int row) const { return rows_[static_cast<size_t>(row)].file; }
    /// What `kSortKeyRole` gives, without a QVariant: a sort asks for it millions of times.
    qint64 SortKey(int row, int column) const;
    /// The percent of correct answers, rounded; -1 when nothing was answered.
    static int PercentCorrect(const ResultRecord& record);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    static constexpr int kTextColumnCount = 4;
    struct Row {
        ResultRecord record;
        int file = 0;
        std::array<int, kTextColumnCount> rank{};  ///< Russian order of the texts
    };
    void RemoveRowsOf(int file);
    void RankTexts();

    std::vector<Row> rows_;
    std::vector<QString> fileNames_;
    std::vector<int> fileRanks_;
};

}  // namespace radix::ui
