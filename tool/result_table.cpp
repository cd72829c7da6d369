// The results table: each report converted and padded straight into the output, with no
// cells in between, since a result file may hold a hundred thousand of them.
#include "result_table.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "core/result_cells.h"
#include "text_table.h"

namespace radix::tool {
namespace {

constexpr std::size_t kFlushSize = 64 * 1024;

// The digits of a count; the columns they take are their number.
std::string_view Digits(std::int64_t number, char (&buffer)[24]) {
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return {buffer, static_cast<std::size_t>(result.ptr - buffer)};
}

// The characters of a count, its minus included.
std::size_t DigitCount(std::int64_t number) {
    std::size_t count = number < 0 ? 2 : 1;
    for (std::uint64_t rest = number < 0 ? 0 - static_cast<std::uint64_t>(number)
                                         : static_cast<std::uint64_t>(number);
         rest >= 10; rest /= 10) {
        ++count;
    }
    return count;
}

// Blanks are written sixteen at a time, up to fifteen past the count, into the slack the room
// of a row leaves: most gaps are a few bytes, where a call to memset costs more than the bytes.
constexpr std::size_t kBlanksSlack = 16;

char* Blanks(char* at, std::size_t count) {
    constexpr char kSixteen[kBlanksSlack + 1] = "                ";
    for (std::size_t done = 0; done < count; done += kBlanksSlack) {
        std::memcpy(at + done, kSixteen, kBlanksSlack);
    }
    return at + count;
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
    : out_(out), heldRows_(heldRows), heldBytes_(heldBytes) {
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
    CopyRecord(record, held_.emplace_back());
    char buffer[24];
    for (std::size_t column = 0; column < kColumns; ++column) {
        std::size_t width = 0;
        if (column < 4) {
            scratch_.clear();
            width = AppendTerminalText(TextOf(record, column), scratch_);
            heldSize_ += TextOf(record, column).size();
        } else {
            width = Digits(CountOf(record, column), buffer).size();
        }
        widths_[column] = std::max(widths_[column], width);
    }
    if (held_.size() >= heldRows_ || heldSize_ >= heldBytes_) {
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
    for (const ResultRecord& record : held_) {
        AppendRow(ViewOf(record));
    }
    held_.clear();
    held_.shrink_to_fit();
    Flush();
    // The widths are set from here on: rows may be written elsewhere.
    ready_.store(true, std::memory_order_release);
}

bool ResultTable::Ready() const {
    return ready_.load(std::memory_order_acquire);
}

std::size_t ResultTable::MostRowBytes(const ResultRecordView& record) const {
    // The row at its longest: the gaps, the texts, their padding and the counts with theirs.
    std::size_t most = 2 * (kColumns - 1) + 3 * kMostDigits + 1 + kBlanksSlack;
    for (std::size_t column = 0; column < kColumns; ++column) {
        most += widths_[column];
        if (column < 4) {
            most += kMostBytesPerByte * TextOf(record, column).size();
        }
    }
    return most;
}

char* ResultTable::WriteRow(const ResultRecordView& record, char* at) const {
    for (std::size_t column = 0; column < 4; ++column) {
        if (column > 0) {
            at = Blanks(at, 2);
        }
        std::size_t width = 0;
        at = WriteTerminalText(TextOf(record, column), at, width);
        if (width < widths_[column]) {
            at = Blanks(at, widths_[column] - width);
        }
    }
    for (std::size_t column = 4; column < kColumns; ++column) {
        const std::int64_t count = CountOf(record, column);
        const std::size_t digits = DigitCount(count);
        at = Blanks(at, 2);
        if (digits < widths_[column]) {
            at = Blanks(at, widths_[column] - digits);
        }
        // Written in place: digits written aside and then copied on in one load are read back
        // before the processor has them, which stalls it.
        at = std::to_chars(at, at + kMostDigits, count).ptr;
    }
    *at++ = '\n';
    return at;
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
