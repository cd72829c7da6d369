// The reports of one reading, their texts numbered as they come.
#include "ui/results/report_rows.h"

#include <algorithm>
#include <cstring>

#include "core/report/report_layout.h"

namespace radix::ui {
namespace {

template <typename Word>
Word Load(const char* at) {
    Word word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// A report as the workers write it: its texts by their numbers in its batch, each text
// written once before the first report that has it.
struct WrittenRow {
    std::array<std::int32_t, ReportRows::kTextColumns> text;
    std::int32_t answeredCount, correctCount, grade;
    std::int64_t line;
};
constexpr char kRowTag = 0, kTextTag = 1;
constexpr std::size_t kTextHead = 1 + 1 + sizeof(std::uint32_t);

struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// A text's length and two words of its first and last bytes, which hold every byte of a
// text of up to 16. Whole loads that overlap, never a copy of a few bytes into the words:
// reading a word just written a byte at a time stalls.
struct TextWords {
    std::uint64_t head = 0, tail = 0;
    std::size_t size = 0;

    explicit TextWords(std::string_view value) : size(value.size()) {
        const char* bytes = value.data();
        if (size >= 8) {
            head = Load<std::uint64_t>(bytes);
            tail = Load<std::uint64_t>(bytes + size - 8);
        } else if (size >= 4) {
            head = Load<std::uint32_t>(bytes) | std::uint64_t{Load<std::uint32_t>(bytes + size - 4)}
                                                    << 32;
        } else if (size > 0) {
            // The first, middle and last bytes are every byte of a text this short.
            head = std::uint64_t{static_cast<unsigned char>(bytes[0])} |
                   std::uint64_t{static_cast<unsigned char>(bytes[size / 2])} << 8 |
                   std::uint64_t{static_cast<unsigned char>(bytes[size - 1])} << 16;
        }
    }
    bool Whole() const { return size <= 2 * sizeof head; }
    template <int kBits>
    std::size_t Slot() const {
        return (((head * 31 + tail) ^ size) * 0x9E3779B97F4A7C15ull) >> (64 - kBits);
    }
    bool operator==(const TextWords&) const = default;
};

// The texts of the batch being written on this thread, numbered as they come. A thread
// writes one batch at a time, of one reading.
struct BatchTexts {
    static constexpr int kRecentBits = 6;
    struct Column {
        std::unordered_map<std::string, int, TextHash, std::equal_to<>> ids;
        std::vector<const std::string*> values;  // into `ids`, whose keys never move
        // Texts met lately, as ReportRows keeps them.
        struct Recent {
            TextWords words{std::string_view()};
            int id = -1;
        };
        std::array<Recent, 1 << kRecentBits> recent;
    };
    std::array<Column, ReportRows::kTextColumns> columns;
};
thread_local BatchTexts batchTexts;

class BatchNumberingFormat final : public ResultRowFormat {
public:
    bool Ready() const override { return true; }
    std::size_t MostRowBytes(const ResultRecordView& record) const override {
        return 1 + sizeof(WrittenRow) + 4 * kTextHead + record.surname.size() +
               record.firstName.size() + record.classGroup.size() + record.workFileName.size();
    }
    void BeginBatch() const override {
        for (BatchTexts::Column& column : batchTexts.columns) {
            column.ids.clear();
            column.values.clear();
            column.recent.fill({});
        }
    }
    char* WriteRow(const ResultRecordView& record, char* at) const override {
        BatchTexts& texts = batchTexts;
        WrittenRow row{};
        const std::string_view values[] = {record.surname, record.firstName, record.classGroup,
                                           record.workFileName};
        for (size_t index = 0; index < row.text.size(); ++index) {
            BatchTexts::Column& column = texts.columns[index];
            const std::string_view text = values[index];
            const TextWords words(text);
            BatchTexts::Column::Recent& recent =
                column.recent[words.Slot<BatchTexts::kRecentBits>()];
            if (recent.id >= 0 && recent.words == words &&
                (words.Whole() || *column.values[static_cast<size_t>(recent.id)] == text)) {
                row.text[index] = recent.id;
                continue;
            }
            auto found = column.ids.find(text);
            if (found == column.ids.end()) {
                found = column.ids.emplace(std::string(text), static_cast<int>(column.ids.size()))
                            .first;
                column.values.push_back(&found->first);
                *at++ = kTextTag;
                *at++ = static_cast<char>(index);
                const auto size = static_cast<std::uint32_t>(text.size());
                std::memcpy(at, &size, sizeof size);
                at += sizeof size;
                std::memcpy(at, text.data(), text.size());
                at += text.size();
            }
            recent = {words, found->second};
            row.text[index] = found->second;
        }
        row.answeredCount = record.answeredCount;
        row.correctCount = record.correctCount;
        row.grade = record.grade;
        row.line = record.line;
        *at++ = kRowTag;
        std::memcpy(at, &row, sizeof row);
        return at + sizeof row;
    }
};

}  // namespace

void ReportRows::Reserve(std::uint64_t bytes) {
    // Growing by doubling to a hundred thousand rows copies them over and over, into memory
    // new each time; room made once is only touched as it fills.
    rows_.reserve(rows_.size() +
                  static_cast<std::size_t>(bytes / ResultReportLayout::kSmallestBlockBytes));
}

int ReportRows::Intern(int column, std::string_view value) {
    Texts& texts = texts_[static_cast<size_t>(column)];
    const TextWords words(value);
    Texts::Recent& recent = texts.recent[words.Slot<kRecentBits>()];
    if (recent.id >= 0 && recent.size == words.size && recent.head == words.head &&
        recent.tail == words.tail &&
        (words.Whole() || *texts.values[static_cast<size_t>(recent.id)] == value)) {
        return recent.id;
    }
    auto at = texts.ids.find(value);
    if (at == texts.ids.end()) {
        at = texts.ids.emplace(std::string(value), static_cast<int>(texts.values.size())).first;
        texts.values.push_back(&at->first);
        if (column == kClassColumn) {
            rowsOfClass_.emplace_back();
        } else if (column == kWorkColumn) {
            rowsOfWork_.emplace_back();
        }
    }
    recent = {words.head, words.tail, words.size, at->second};
    return at->second;
}

void ReportRows::AddRow(const std::array<int, kTextColumns>& text, std::int32_t answeredCount,
                        std::int32_t correctCount, int grade, std::int64_t line) {
    Row row;
    row.text = text;
    row.answeredCount = answeredCount;
    row.correctCount = correctCount;
    row.packed = Row::Pack(line, file_, grade);
    const int number = static_cast<int>(rows_.size());
    rowsOfClass_[static_cast<size_t>(row.text[kClassColumn])].push_back(number);
    rowsOfWork_[static_cast<size_t>(row.text[kWorkColumn])].push_back(number);
    rows_.push_back(row);
    if (grade >= 1 && grade <= 5) {
        ++gradeCounts_[static_cast<size_t>(grade)];
    }
}

void ReportRows::Add(const ResultRecordView& report) {
    AddRow({Intern(0, report.surname), Intern(1, report.firstName), Intern(2, report.classGroup),
            Intern(3, report.workFileName)},
           report.answeredCount, report.correctCount, report.grade, report.line);
}

std::int64_t ReportRows::AddRows(std::string_view rows, std::int64_t lineOffset, bool batchBegins) {
    if (batchBegins) {
        for (std::vector<int>& texts : batchTexts_) {
            texts.clear();
        }
    }
    const char* at = rows.data();
    const char* const end = at + rows.size();
    std::int64_t line = 0;
    while (at < end) {
        const char tag = *at++;
        if (tag == kTextTag) {
            const int column = static_cast<unsigned char>(*at++);
            const auto size = Load<std::uint32_t>(at);
            at += sizeof size;
            batchTexts_[static_cast<size_t>(column)].push_back(
                Intern(column, std::string_view(at, size)));
            at += size;
            continue;
        }
        const auto written = Load<WrittenRow>(at);
        at += sizeof written;
        std::array<int, kTextColumns> text;
        for (size_t column = 0; column < text.size(); ++column) {
            text[column] = batchTexts_[column][static_cast<size_t>(written.text[column])];
        }
        line = written.line + lineOffset;
        AddRow(text, written.answeredCount, written.correctCount, written.grade, line);
    }
    return line;
}

const ResultRowFormat& ReportRows::RowFormat() {
    static const BatchNumberingFormat format;
    return format;
}

}  // namespace radix::ui
