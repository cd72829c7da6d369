/*
 * Holds the reports of several result files in one flat list of rows and gives views a number to
 * sort each cell by. AddFile comes first: the number it returns is stored in each row by
 * SetFileRecords and later finds the file's name and rank. When rows are added, the text columns
 * are ranked anew over the whole table, so SortKey only reads or computes numbers. Rows change
 * only between Qt's begin and end calls, which keeps attached views and proxies in step. Texts
 * stay in Windows-1251 and are converted for ranking and display.
 */
#include "results_model.h"

#include <QCollator>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "text.h"

namespace radix::ui {
namespace {

// In the order of the Column enum, which indexes it.
const QString kHeaders[ResultsModel::kColumnCount] = {
    QStringLiteral("Фамилия"), QStringLiteral("Имя"),       QStringLiteral("Класс"),
    QStringLiteral("Работа"),  QStringLiteral("Выполнено"), QStringLiteral("Правильно"),
    QStringLiteral("Процент"), QStringLiteral("Оценка"),    QStringLiteral("Файл результатов"),
};

// Gives a reference into the record, valid only as long as the record stays in place. The default
// stands for the work column, so callers pass text columns only.
const std::string& TextOf(const ResultRecord& record, int column) {
    switch (column) {
        case ResultsModel::kSurname:
            return record.student.surname;
        case ResultsModel::kFirstName:
            return record.student.firstName;
        case ResultsModel::kClass:
            return record.student.classGroup;
        default:
            return record.workFileName;
    }
}

QCollator RussianCollator() {
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// Ranks of distinct texts in Russian order, so that a sort compares numbers: comparing the
// texts themselves for every pair would be far too slow for a large class archive.
std::vector<int> RankInRussianOrder(const std::vector<QString>& texts) {
    // Sorts indices, then inverts them. For "9Б", "10А", "9А" numeric mode puts 9 before 10, so
    // the order is 2, 0, 1 and the ranks are 1, 2, 0. Texts the collator holds equal, such as
    // those differing only in case, fall back to plain comparison, so their order does not depend
    // on which came first.
    QCollator collator = RussianCollator();
    std::vector<int> order(texts.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = static_cast<int>(i);
    }
    std::vector<QCollatorSortKey> keys;
    keys.reserve(texts.size());
    for (const QString& text : texts) {
        keys.push_back(collator.sortKey(text));
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        int compared = keys[static_cast<size_t>(a)].compare(keys[static_cast<size_t>(b)]);
        return compared != 0 ? compared < 0
                             : texts[static_cast<size_t>(a)] < texts[static_cast<size_t>(b)];
    });
    std::vector<int> rank(texts.size());
    for (size_t position = 0; position < order.size(); ++position) {
        rank[static_cast<size_t>(order[position])] = static_cast<int>(position);
    }
    return rank;
}

}  // namespace

ResultsModel::ResultsModel(QObject* parent) : QAbstractTableModel(parent) {}

// File numbers are positions in `fileNames_`, and names are only ever appended, so a number stays
// valid. Ranks of earlier files may shift, but their order among themselves does not.
int ResultsModel::AddFile(const QString& name) {
    fileNames_.push_back(name);
    fileRanks_ = RankInRussianOrder(fileNames_);
    return fileCount() - 1;
}

int ResultsModel::RecordCount(int file) const {
    return static_cast<int>(std::count_if(rows_.begin(), rows_.end(),
                                          [file](const Row& row) { return row.file == file; }));
}

// Compares the file's present rows with the new list one by one, in order. A changed report or a
// shorter list breaks the match: all rows of the file then go and the whole list is added again.
// With nothing left to add it returns early, as an insertion of no rows would be an invalid range
// for beginInsertRows.
void ResultsModel::SetFileRecords(int file, std::vector<ResultRecord> records) {
    size_t kept = 0;
    bool prefix = true;
    for (const Row& row : rows_) {
        if (row.file != file) {
            continue;
        }
        if (kept >= records.size() || !(row.record == records[kept])) {
            prefix = false;
            break;
        }
        ++kept;
    }
    if (!prefix) {
        RemoveRowsOf(file);
        kept = 0;
    }
    if (kept == records.size()) {
        return;
    }
    int first = rowCount();
    int added = static_cast<int>(records.size() - kept);
    // The ranks come first: a sorting view places the new rows by them as they arrive.
    std::vector<Row> fresh;
    fresh.reserve(static_cast<size_t>(added));
    for (size_t index = kept; index < records.size(); ++index) {
        fresh.push_back({std::move(records[index]), file, {}});
    }
    beginInsertRows({}, first, first + added - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(fresh.begin()),
                 std::make_move_iterator(fresh.end()));
    RankTexts();
    endInsertRows();
}

// Goes from the end, so erasing never shifts rows still to be looked at, and removes each unbroken
// run in one step. For rows of files 0, 1, 1, 0, 1, removing file 1 takes row 4, then rows 1 to 2.
void ResultsModel::RemoveRowsOf(int file) {
    for (int end = rowCount(); end > 0;) {
        if (rows_[static_cast<size_t>(end - 1)].file != file) {
            --end;
            continue;
        }
        int begin = end - 1;
        while (begin > 0 && rows_[static_cast<size_t>(begin - 1)].file == file) {
            --begin;
        }
        beginRemoveRows({}, begin, end - 1);
        rows_.erase(rows_.begin() + begin, rows_.begin() + end);
        endRemoveRows();
        end = begin;
    }
}

// The new ranks keep the order of the old rows among themselves, so a view's sort stays valid.
void ResultsModel::RankTexts() {
    // `distinct` maps each text to its place in `texts`, and `rank` shares those places. Rows Б,
    // А, Б give the texts Б, А with ranks 1, 0, so the rows get 1, 0, 1.
    for (int column = 0; column < kTextColumnCount; ++column) {
        std::unordered_map<std::string, int> distinct;
        std::vector<QString> texts;
        for (const Row& row : rows_) {
            auto [at, inserted] =
                distinct.try_emplace(TextOf(row.record, column), static_cast<int>(texts.size()));
            if (inserted) {
                texts.push_back(FromCp1251(at->first));
            }
        }
        std::vector<int> rank = RankInRussianOrder(texts);
        for (Row& row : rows_) {
            row.rank[static_cast<size_t>(column)] =
                rank[static_cast<size_t>(distinct.at(TextOf(row.record, column)))];
        }
    }
}

int ResultsModel::PercentCorrect(const ResultRecord& record) {
    if (record.answeredCount <= 0) {
        return -1;
    }
    // Halves round up: 1 of 8 is 12.5 and gives 13.
    return static_cast<int>(std::lround(100.0 * record.correctCount / record.answeredCount));
}

qint64 ResultsModel::SortKey(int rowNumber, int column) const {
    const Row& row = rows_[static_cast<size_t>(rowNumber)];
    const ResultRecord& record = row.record;
    switch (column) {
        case kAnswered:
            return record.answeredCount;
        case kCorrect:
            return record.correctCount;
        // 2 of 3 and 67 of 100 both show 67, but their keys are 666666 and 670000. The product is
        // taken in 64 bits, since a 32-bit int would overflow from 2148 correct answers on.
        // Reports with no answers get -1 and sort below 0%.
        case kPercent:
            // Finer than the rounded percent shown, so 2 of 3 comes after 66 of 100.
            return record.answeredCount > 0
                       ? qint64{record.correctCount} * 1'000'000 / record.answeredCount
                       : -1;
        case kGrade:
            return record.grade;
        case kSourceFile:
            return fileRanks_[static_cast<size_t>(row.file)];
        // The rank array is indexed by the column itself, so the text columns must stay first in
        // the enum, `kTextColumnCount` of them.
        default:
            return row.rank[static_cast<size_t>(column)];
    }
}

int ResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ResultsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const Row& row = rows_[static_cast<size_t>(index.row())];
    const ResultRecord& record = row.record;
    int column = index.column();
    if (role == kSortKeyRole) {
        return SortKey(index.row(), column);
    }
    if (role == Qt::TextAlignmentRole) {
        // Relies on the number columns standing together in the enum, from kAnswered to kGrade.
        return column >= kAnswered && column <= kGrade ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                       : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) {
        return {};
    }
    switch (column) {
        case kAnswered:
            return QString::number(record.answeredCount);
        case kCorrect:
            return QString::number(record.correctCount);
        case kPercent: {
            int percent = PercentCorrect(record);
            return percent < 0 ? QStringLiteral("—") : QString::number(percent);
        }
        case kGrade:
            return QString::number(record.grade);
        case kSourceFile:
            // The name alone; the list of files and the tooltip give the folder.
            return role == Qt::ToolTipRole
                       ? fileNames_[static_cast<size_t>(row.file)]
                       : QFileInfo(fileNames_[static_cast<size_t>(row.file)]).fileName();
        default:
            return FromCp1251(TextOf(record, column));
    }
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || section < 0) {
        return {};
    }
    if (orientation == Qt::Vertical) {
        return section + 1;
    }
    return section < kColumnCount ? kHeaders[section] : QVariant();
}

}  // namespace radix::ui
