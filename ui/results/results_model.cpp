#include "ui/results/results_model.h"

#include <QCollator>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cmath>

#include "ui/common/text.h"

namespace radix::ui {
namespace {

const QString kHeaders[ResultsModel::kColumnCount] = {
    QStringLiteral("Фамилия"), QStringLiteral("Имя"),       QStringLiteral("Класс"),
    QStringLiteral("Работа"),  QStringLiteral("Выполнено"), QStringLiteral("Правильно"),
    QStringLiteral("Процент"), QStringLiteral("Оценка"),    QStringLiteral("Файл результатов"),
};

QCollator RussianCollator() {
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// Ranks of distinct texts in Russian order, so that a sort compares numbers: comparing the
// texts themselves for every pair would be far too slow for a large class archive.
std::vector<int> RankInRussianOrder(const QCollator& collator, const std::vector<QString>& texts) {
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

// Windows-1251 to UTF-16 through a table made once from the core's converter, so the two
// always agree; converting each new name through the converter would cost far more.
QString ShownFromCp1251(const std::string& text) {
    static const std::array<QChar, 256> table = [] {
        std::array<QChar, 256> made{};
        for (int byte = 0; byte < 256; ++byte) {
            QString one = FromCp1251(std::string(1, static_cast<char>(byte)));
            made[static_cast<size_t>(byte)] = one.size() == 1 ? one[0] : QChar(u'?');
        }
        return made;
    }();
    QString shown(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    QChar* out = shown.data();
    for (char byte : text) {
        *out++ = table[static_cast<unsigned char>(byte)];
    }
    return shown;
}

}  // namespace

ResultsModel::ResultsModel(QObject* parent) : QAbstractTableModel(parent) {}

int ResultsModel::AddFile(const QString& name) {
    fileNames_.push_back(name);
    recordCounts_.push_back(0);
    fileRanks_ = RankInRussianOrder(collator(), fileNames_);
    ++ranksMade_;
    return fileCount() - 1;
}

void ResultsModel::CountRows(std::size_t begin, std::size_t end, int sign) {
    for (size_t row = begin; row < end; ++row) {
        const Row& at = rows_[row];
        recordCounts_[static_cast<size_t>(at.file())] += sign;
        if (at.grade() >= 1 && at.grade() <= 5) {
            gradeCounts_[static_cast<size_t>(at.grade())] += sign;
        }
    }
}

int ResultsModel::Intern(int column, const std::string& value) {
    Texts& texts = texts_[static_cast<size_t>(column)];
    auto at = texts.ids.find(value);
    if (at == texts.ids.end()) {
        at = texts.ids.emplace(value, static_cast<int>(texts.values.size())).first;
        texts.values.push_back(&at->first);
        texts.shown.push_back(ShownFromCp1251(at->first));
        if (column == kClass) {
            rowsOfClass_.emplace_back();
        } else if (column == kWork) {
            rowsOfWork_.emplace_back();
        }
        ranksStale_ = true;
    }
    return at->second;
}

void ResultsModel::StartReading(int file, std::uint64_t fileSize) {
    readingFile_ = file;
    read_.emplace(file);
    read_->Reserve(fileSize);
}

void ResultsModel::Read(const ResultRecordView& report) {
    read_->Add(report);
}

void ResultsModel::EndReading(bool complete) {
    std::optional<ReportRows> read;
    read.swap(read_);
    if (complete && read) {
        TakeReading(readingFile_, *read, true);
    }
    readingFile_ = -1;
}

void ResultsModel::TakeReading(int file, ReportRows& taken, bool fromStart) {
    // The reading's texts by the model's numbers: far fewer than its rows. A first reading
    // numbered them as the model does, and its rows are taken as they are.
    std::array<std::vector<int>, kTextColumnCount> ids;
    bool renumbered = false;
    for (int column = 0; column < kTextColumnCount; ++column) {
        std::vector<int>& id = ids[static_cast<size_t>(column)];
        for (const std::string* value : taken.texts(column)) {
            id.push_back(Intern(column, *value));
            renumbered = renumbered || id.back() != static_cast<int>(id.size() - 1);
        }
    }
    std::vector<Row> read = taken.TakeRows();
    // A pass over the rows only where they need it: a large file's rows are many megabytes.
    if (renumbered || taken.file() != file) {
        for (Row& row : read) {
            row.SetFile(file);
            if (renumbered) {
                for (size_t column = 0; column < kTextColumnCount; ++column) {
                    row.text[column] = ids[column][static_cast<size_t>(row.text[column])];
                }
            }
        }
    }
    size_t kept = 0;
    if (fromStart) {
        bool prefix = true;
        for (const Row& row : rows_) {
            if (row.file() != file) {
                continue;
            }
            if (kept >= read.size() || !(row == read[kept])) {
                prefix = false;
                break;
            }
            ++kept;
        }
        if (!prefix) {
            RemoveRowsOf(file);
            kept = 0;
        }
    }
    // The ranks come first: a sorting view places the new rows by them as they arrive. New
    // ranks keep the order of the old texts among themselves, so a view's sort stays valid.
    if (ranksStale_) {
        RankTexts();
    }
    if (kept == read.size()) {
        return;
    }
    const int first = rowCount();
    // The reading's index of its classes and works joins the model's, moved on by the rows
    // before; a reading partly shown already is indexed here.
    auto index = [&] {
        if (kept > 0) {
            IndexRows(static_cast<size_t>(first));
            return;
        }
        for (int column : {kClass, kWork}) {
            auto& into = column == kClass ? rowsOfClass_ : rowsOfWork_;
            const std::vector<int>& id = ids[static_cast<size_t>(column)];
            for (size_t from = 0; from < id.size(); ++from) {
                std::vector<int>& rows = taken.RowsWith(column, static_cast<int>(from));
                std::vector<int>& to = into[static_cast<size_t>(id[from])];
                if (to.empty() && first == 0) {
                    to = std::move(rows);
                    continue;
                }
                for (int row : rows) {
                    to.push_back(row + first);
                }
            }
        }
    };
    if (rows_.empty()) {
        // A first reading: one reset, which views and proxies take in far faster than the
        // insertion of the many rows of a large file, and which loses no selection or sort,
        // there being no rows.
        beginResetModel();
        rows_ = std::move(read);
        index();
        // Counted by the reading as it went.
        recordCounts_[static_cast<size_t>(file)] += static_cast<int>(rows_.size());
        for (size_t grade = 1; grade <= 5; ++grade) {
            gradeCounts_[grade] += taken.gradeCounts()[grade];
        }
        endResetModel();
        return;
    }
    int added = static_cast<int>(read.size() - kept);
    beginInsertRows({}, first, first + added - 1);
    rows_.insert(rows_.end(), read.begin() + static_cast<std::ptrdiff_t>(kept), read.end());
    index();
    CountRows(static_cast<size_t>(first), rows_.size(), 1);
    endInsertRows();
}

void ResultsModel::IndexRows(std::size_t from) {
    if (from == 0) {
        for (auto* index : {&rowsOfClass_, &rowsOfWork_}) {
            for (std::vector<int>& rows : *index) {
                rows.clear();
            }
        }
    }
    for (size_t row = from; row < rows_.size(); ++row) {
        const Row& at = rows_[row];
        rowsOfClass_[static_cast<size_t>(at.text[kClass])].push_back(static_cast<int>(row));
        rowsOfWork_[static_cast<size_t>(at.text[kWork])].push_back(static_cast<int>(row));
    }
}

const std::vector<int>& ResultsModel::RowsWith(int column, int id) const {
    const auto& index = column == kClass ? rowsOfClass_ : rowsOfWork_;
    return index[static_cast<size_t>(id)];
}

void ResultsModel::RemoveRowsOf(int file) {
    for (int end = rowCount(); end > 0;) {
        if (rows_[static_cast<size_t>(end - 1)].file() != file) {
            --end;
            continue;
        }
        int begin = end - 1;
        while (begin > 0 && rows_[static_cast<size_t>(begin - 1)].file() == file) {
            --begin;
        }
        beginRemoveRows({}, begin, end - 1);
        CountRows(static_cast<size_t>(begin), static_cast<size_t>(end), -1);
        rows_.erase(rows_.begin() + begin, rows_.begin() + end);
        IndexRows(0);
        endRemoveRows();
        mayHaveUnusedTexts_ = true;
        end = begin;
    }
}

// Made once a window: opening a collator costs as much as ranking a few thousand names.
const QCollator& ResultsModel::collator() {
    if (!collator_) {
        collator_ = RussianCollator();
    }
    return *collator_;
}

void ResultsModel::RankTexts() {
    for (Texts& texts : texts_) {
        texts.rank = RankInRussianOrder(collator(), texts.shown);
    }
    ranksStale_ = false;
    ++ranksMade_;
}

ResultRecord ResultsModel::record(int rowNumber) const {
    const Row& row = rows_[static_cast<size_t>(rowNumber)];
    ResultRecord record;
    record.student = {text(kSurname, row.text[kSurname]), text(kFirstName, row.text[kFirstName]),
                      text(kClass, row.text[kClass])};
    record.workFileName = text(kWork, row.text[kWork]);
    record.answeredCount = row.answeredCount;
    record.correctCount = row.correctCount;
    record.grade = row.grade();
    record.line = row.line();
    return record;
}

const std::string& ResultsModel::text(int column, int id) const {
    return *texts_[static_cast<size_t>(column)].values[static_cast<size_t>(id)];
}

const QString& ResultsModel::shownText(int column, int id) const {
    return texts_[static_cast<size_t>(column)].shown[static_cast<size_t>(id)];
}

int ResultsModel::TextIdOf(int column, const std::string& value) const {
    const Texts& texts = texts_[static_cast<size_t>(column)];
    auto found = texts.ids.find(value);
    return found == texts.ids.end() ? -1 : found->second;
}

int ResultsModel::textCount(int column) const {
    return static_cast<int>(texts_[static_cast<size_t>(column)].values.size());
}

std::vector<std::string> ResultsModel::TextsInUse(int column) const {
    const size_t count = static_cast<size_t>(textCount(column));
    // Going through a large file's rows takes longer than the rest: only done when a text may
    // have lost its rows.
    std::vector<char> used(count, mayHaveUnusedTexts_ ? 0 : 1);
    if (mayHaveUnusedTexts_) {
        for (const Row& row : rows_) {
            used[static_cast<size_t>(row.text[static_cast<size_t>(column)])] = 1;
        }
    }
    // The ranks already give the Russian order.
    std::vector<std::pair<int, int>> ranked;
    for (size_t id = 0; id < count; ++id) {
        if (used[id] != 0) {
            ranked.emplace_back(TextRank(column, static_cast<int>(id)), static_cast<int>(id));
        }
    }
    std::sort(ranked.begin(), ranked.end());
    std::vector<std::string> ordered;
    ordered.reserve(ranked.size());
    for (const auto& [rank, id] : ranked) {
        ordered.push_back(text(column, id));
    }
    return ordered;
}

int ResultsModel::TextRank(int column, int id) const {
    return texts_[static_cast<size_t>(column)].rank[static_cast<size_t>(id)];
}

int ResultsModel::PercentCorrect(std::int32_t answered, std::int32_t correct) {
    if (answered <= 0) {
        return -1;
    }
    return static_cast<int>(std::lround(100.0 * correct / answered));
}

qint64 ResultsModel::SortKey(int rowNumber, int column) const {
    const Row& row = rows_[static_cast<size_t>(rowNumber)];
    switch (column) {
        case kAnswered:
            return row.answeredCount;
        case kCorrect:
            return row.correctCount;
        case kPercent:
            // Finer than the rounded percent shown, so 2 of 3 comes after 66 of 100.
            return row.answeredCount > 0 ? qint64{row.correctCount} * 1'000'000 / row.answeredCount
                                         : -1;
        case kGrade:
            return row.grade();
        case kSourceFile:
            return fileRanks_[static_cast<size_t>(row.file())];
        default:
            return TextRank(column, row.text[static_cast<size_t>(column)]);
    }
}

// One loop for each kind of column: a sort of a large table takes the keys of all its rows.
void ResultsModel::AddSortKeys(int column, std::vector<std::int64_t>& keys) const {
    const size_t from = keys.size();
    keys.resize(rows_.size());
    if (column < kTextColumnCount) {
        const int* rank = texts_[static_cast<size_t>(column)].rank.data();
        for (size_t row = from; row < rows_.size(); ++row) {
            keys[row] = rank[rows_[row].text[static_cast<size_t>(column)]];
        }
        return;
    }
    for (size_t row = from; row < rows_.size(); ++row) {
        keys[row] = SortKey(static_cast<int>(row), column);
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
    int column = index.column();
    if (role == kSortKeyRole) {
        return SortKey(index.row(), column);
    }
    if (role == Qt::TextAlignmentRole) {
        return column >= kAnswered && column <= kGrade ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                       : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) {
        return {};
    }
    switch (column) {
        case kAnswered:
            return QString::number(row.answeredCount);
        case kCorrect:
            return QString::number(row.correctCount);
        case kPercent: {
            int percent = PercentCorrect(row.answeredCount, row.correctCount);
            return percent < 0 ? QStringLiteral("—") : QString::number(percent);
        }
        case kGrade:
            return QString::number(row.grade());
        case kSourceFile:
            // The name alone; the list of files and the tooltip give the folder.
            return role == Qt::ToolTipRole
                       ? fileNames_[static_cast<size_t>(row.file())]
                       : QFileInfo(fileNames_[static_cast<size_t>(row.file())]).fileName();
        default:
            return shownText(column, row.text[static_cast<size_t>(column)]);
    }
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0) {
        return {};
    }
    return section < kColumnCount ? kHeaders[section] : QVariant();
}

}  // namespace radix::ui
