#pragma once

#include <QAbstractTableModel>
#include <QCollator>
#include <QString>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/results/result_file.h"
#include "ui/results/report_rows.h"

namespace radix::ui {

/// The reports of a teacher's result files as table rows, one row a report. Each distinct
/// text is kept once, so a year of a school's reports takes a small part of its file's size.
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
    static constexpr int kTextColumnCount = 4;  ///< the columns before kAnswered
    /// A number that orders the rows by a column: Russian order for texts, value for numbers.
    static constexpr int kSortKeyRole = Qt::UserRole + 1;

    explicit ResultsModel(QObject* parent = nullptr);

    /// A new result file, shown under `name`; gives its number.
    int AddFile(const QString& name);
    int fileCount() const { return static_cast<int>(fileNames_.size()); }
    const QString& fileName(int file) const { return fileNames_[static_cast<size_t>(file)]; }
    int RecordCount(int file) const { return recordCounts_[static_cast<size_t>(file)]; }
    /// The number of rows of each grade, 1 to 5; other grades at 0.
    const std::array<int, 6>& gradeCounts() const { return gradeCounts_; }

    /// A reading of `file` from its start: each report goes to Read, then EndReading puts
    /// them in the table. When the file's rows so far begin the reports read, only the new
    /// ones are added, so views keep their sort, filter and selection; otherwise the file's
    /// rows are replaced. A reading that did not complete changes nothing. `fileSize`, the
    /// file's size when known, lets room for all its reports be made at once.
    void StartReading(int file, std::uint64_t fileSize = 0);
    void Read(const ResultRecordView& report);
    void EndReading(bool complete);
    /// The reports of a reading of `file` made elsewhere: from the file's start, taken in
    /// as EndReading takes them; otherwise the reports after those of the file shown.
    void TakeReading(int file, ReportRows& read, bool fromStart);

    /// The rows whose class (`kClass`) or work (`kWork`) has the text `id`, in order.
    const std::vector<int>& RowsWith(int column, int id) const;

    /// The report of a row, its texts as the file has them.
    ResultRecord record(int row) const;
    int grade(int row) const { return rows_[static_cast<size_t>(row)].grade(); }
    int fileOf(int row) const { return rows_[static_cast<size_t>(row)].file(); }
    /// The number of a row's text in a text column; equal texts have equal numbers.
    int textId(int row, int column) const {
        return rows_[static_cast<size_t>(row)].text[static_cast<size_t>(column)];
    }
    /// The texts of a text column by number, Windows-1251 and as shown.
    const std::string& text(int column, int id) const;
    const QString& shownText(int column, int id) const;
    /// The number of a text, or -1 when no report has it.
    int TextIdOf(int column, const std::string& text) const;
    int textCount(int column) const;
    /// The texts of a text column that some row has, in Russian order.
    std::vector<std::string> TextsInUse(int column) const;
    /// The place of a text in Russian order among the texts of its column.
    int TextRank(int column, int id) const;

    /// Counts the times the texts or files were ranked anew, which changes sort keys.
    std::uint64_t ranksMade() const { return ranksMade_; }
    /// What `kSortKeyRole` gives, without a QVariant: a sort asks for it millions of times.
    qint64 SortKey(int row, int column) const;
    /// The sort keys by `column` of the rows from `keys.size()` on, added to `keys`.
    void AddSortKeys(int column, std::vector<std::int64_t>& keys) const;
    /// The percent of correct answers, rounded; -1 when nothing was answered.
    static int PercentCorrect(std::int32_t answered, std::int32_t correct);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    using Row = ReportRows::Row;
    // Looks texts up by view.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    struct Texts {
        std::unordered_map<std::string, int, TextHash, std::equal_to<>> ids;
        std::vector<const std::string*> values;  ///< into `ids`, whose keys never move
        std::vector<QString> shown;
        std::vector<int> rank;
    };
    int Intern(int column, const std::string& value);
    void RemoveRowsOf(int file);
    void IndexRows(std::size_t from);
    void CountRows(std::size_t begin, std::size_t end, int sign);
    void RankTexts();
    const QCollator& collator();

    std::vector<Row> rows_;
    std::array<Texts, kTextColumnCount> texts_;
    bool ranksStale_ = false;
    std::uint64_t ranksMade_ = 0;
    /// Whether a text may be in no row any more: rows were removed, or a reading cut short
    /// numbered texts of rows that never came. Otherwise every text is some row's.
    bool mayHaveUnusedTexts_ = false;
    std::optional<QCollator> collator_;
    std::vector<QString> fileNames_;
    std::vector<int> fileRanks_;
    // Kept as rows come and go: the window shows them at each report appended.
    std::vector<int> recordCounts_;
    std::array<int, 6> gradeCounts_{};
    /// By text number, the rows of each class and of each work.
    std::vector<std::vector<int>> rowsOfClass_, rowsOfWork_;
    int readingFile_ = -1;
    std::optional<ReportRows> read_;
};

}  // namespace radix::ui
