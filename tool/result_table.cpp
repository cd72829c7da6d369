// The results table: each report converted and padded straight into the output, with no
// cells in between, since a result file may hold a hundred thousand of them.
#include "result_table.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "core/results/result_cells.h"
#include "text_table.h"

namespace radix::tool {
namespace {

constexpr std::size_t kFlushSize = 64 * 1024;

// The digits of a count; the columns they take are their number.
std::string_view Digits(std::int64_t number, char (&buffer)[24]) {
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return {buffer, static_cast<std::size_t>(result.ptr - buffer)};
}

std::string_view TextOf(const ResultRecordView& record, std::size_t column) {
    switch (column) {
        case 0:
            return record.surname;
        case 1:
            return record.firstName;
        case 2:
            return record.classGroup;
        default:
            return record.workFileName;
    }
}

std::int64_t CountOf(const ResultRecordView& record, std::size_t column) {
    switch (column) {
        case 4:
            return record.answeredCount;
        case 5:
            return record.correctCount;
        default:
            return record.grade;
    }
}

}  // namespace

ResultTable::ResultTable(std::ostream& out, std::size_t heldRows, std::size_t heldBytes)
    : out_(out),
      heldRows_(heldRows),
      // The held texts' ends are 32 bits.
      heldBytes_(std::min<std::size_t>(heldBytes, std::size_t{1} << 30)) {
    const std::vector<std::string>& header = ResultHeader();
    for (std::size_t column = 0; column < kColumns; ++column) {
        widths_[column] = DisplayWidth(header[column]);
    }
}

void ResultTable::Add(const ResultRecordView& record) {
    if (started_) {
        AppendRow(record);
        if (used_ >= kFlushSize) {
            Flush();
        }
        return;
    }
    if (held_.empty()) {
        held_.reserve(std::min<std::size_t>(heldRows_, 4096));
        heldTexts_.reserve(std::min<std::size_t>(heldBytes_, 1024 * 1024));
    }
    HeldReport& held = held_.emplace_back();
    held.answeredCount = record.answeredCount;
    held.correctCount = record.correctCount;
    held.grade = record.grade;
    char buffer[24];
    for (std::size_t column = 0; column < kColumns; ++column) {
        std::size_t width = 0;
        if (column < 4) {
            width = TerminalColumns(TextOf(record, column));
            heldTexts_ += TextOf(record, column);
            held.textEnds[column] = static_cast<std::uint32_t>(heldTexts_.size());
        } else {
            width = Digits(CountOf(record, column), buffer).size();
        }
        widths_[column] = std::max(widths_[column], width);
    }
    if (held_.size() >= heldRows_ || heldTexts_.size() >= heldBytes_) {
        WriteHeld();
    }
}

void ResultTable::Finish() {
    if (!started_) {
        WriteHeld();
    }
    Flush();
}

void ResultTable::WriteHeld() {
    started_ = true;
    mostRowBytes_ = MostTableRowBytes(widths_);
    const std::vector<std::string>& header = ResultHeader();
    std::string line;
    for (std::size_t column = 0; column < kColumns; ++column) {
        const std::size_t padding = widths_[column] - DisplayWidth(header[column]);
        if (column > 0) {
            line += "  ";
        }
        // The counts' headings stand over the right end of their column.
        if (column >= 4) {
            line.append(padding, ' ');
        }
        line += header[column];
        if (column < 4) {
            line.append(padding, ' ');
        }
    }
    line += '\n';
    std::copy(line.begin(), line.end(), Room(line.size()));
    used_ += line.size();
    const std::string_view texts(heldTexts_);
    std::size_t start = 0;
    for (const HeldReport& held : held_) {
        std::string_view text[4];
        for (std::size_t column = 0; column < 4; ++column) {
            text[column] = texts.substr(start, held.textEnds[column] - start);
            start = held.textEnds[column];
        }
        AppendRow({text[0], text[1], text[2], text[3], held.answeredCount, held.correctCount,
                   held.grade, 0});
    }
    held_.clear();
    held_.shrink_to_fit();
    heldTexts_.clear();
    heldTexts_.shrink_to_fit();
    Flush();
    // The widths are set from here on: rows may be written elsewhere.
    ready_.store(true, std::memory_order_release);
}

bool ResultTable::Ready() const {
    return ready_.load(std::memory_order_acquire);
}

std::size_t ResultTable::MostRowBytes(const ResultRecordView& record) const {
    return mostRowBytes_ + MostTextBytes(record);
}

char* ResultTable::WriteRow(const ResultRecordView& record, char* at) const {
    return WriteTableRow(record, widths_, at);
}

void ResultTable::AppendRow(const ResultRecordView& record) {
    // Room made once for the row at its longest, cut to what was written.
    used_ = static_cast<std::size_t>(WriteRow(record, Room(MostRowBytes(record))) - text_.data());
}

void ResultTable::AddRows(std::string_view rows) {
    Flush();
    out_.write(rows.data(), static_cast<std::streamsize>(rows.size()));
}

char* ResultTable::Room(std::size_t most) {
    // The buffer keeps its size, so that making room never clears bytes about to be written.
    if (used_ + most > text_.size()) {
        Flush();
        text_.resize(std::max(most, kFlushSize + 4096));
    }
    return text_.data() + used_;
}

void ResultTable::Flush() {
    out_.write(text_.data(), static_cast<std::streamsize>(used_));
    used_ = 0;
}

}  // namespace radix::tool
