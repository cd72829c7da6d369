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

}  // namespace

void ReportRows::Reserve(std::uint64_t bytes) {
    // Growing by doubling to a hundred thousand rows copies them over and over, into memory
    // new each time; room made once is only touched as it fills.
    rows_.reserve(rows_.size() +
                  static_cast<std::size_t>(bytes / ResultReportLayout::kSmallestBlockBytes));
}

int ReportRows::Intern(int column, std::string_view value) {
    Texts& texts = texts_[static_cast<size_t>(column)];
    std::uint64_t head = 0, tail = 0;
    // Whole loads that overlap, never a copy of a few bytes into the words: reading a word
    // just written a byte at a time stalls, and that was most of the time taken here.
    const char* bytes = value.data();
    const size_t size = value.size();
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
    const size_t slot =
        (((head * 31 + tail) ^ value.size()) * 0x9E3779B97F4A7C15ull) >> (64 - kRecentBits);
    Texts::Recent& recent = texts.recent[slot];
    if (recent.id >= 0 && recent.size == value.size() && recent.head == head &&
        recent.tail == tail &&
        (value.size() <= 2 * sizeof head ||
         *texts.values[static_cast<size_t>(recent.id)] == value)) {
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
    recent = {head, tail, value.size(), at->second};
    return at->second;
}

void ReportRows::Add(const ResultRecordView& report) {
    Row row;
    row.text = {Intern(0, report.surname), Intern(1, report.firstName),
                Intern(2, report.classGroup), Intern(3, report.workFileName)};
    row.answeredCount = report.answeredCount;
    row.correctCount = report.correctCount;
    row.packed = Row::Pack(report.line, file_, report.grade);
    const int number = static_cast<int>(rows_.size());
    rowsOfClass_[static_cast<size_t>(row.text[kClassColumn])].push_back(number);
    rowsOfWork_[static_cast<size_t>(row.text[kWorkColumn])].push_back(number);
    rows_.push_back(row);
    if (report.grade >= 1 && report.grade <= 5) {
        ++gradeCounts_[static_cast<size_t>(report.grade)];
    }
}

}  // namespace radix::ui
