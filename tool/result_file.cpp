#include "result_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>

#include "core/cp1251.h"
#include "core/posix_file.h"
#include "core/result_report.h"

namespace radix::tool {
namespace {

constexpr std::size_t kBoxWidth = ResultReportLayout::kBoxWidth;
constexpr std::size_t kBlockLineCount = ResultReportLayout::kLineCount;

using BlockShape = ResultReportLayout;

const BlockShape& Shape() {
    return ReportLayout();
}

// Lines end at LF; the CR of a CR LF is dropped with it. A final line without LF counts.
std::vector<std::string_view> SplitLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    while (!bytes.empty()) {
        std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
    }
    return lines;
}

struct BlockFailure {
    std::size_t index = 0;  // of the line found wrong
    int line = 0;           // the line to report
    std::string reason;
};

class BlockReader {
public:
    BlockReader(const std::vector<std::string_view>& lines, std::size_t start)
        : lines_(lines), start_(start) {}

    std::optional<ResultRecord> Read() {
        const BlockShape& shape = Shape();
        ResultRecord record;
        record.line = static_cast<int>(start_ + 1);
        bool whole = Exact(0, shape.border, "expected a line of 60 \"+\"") &&
                     Exact(1, shape.emptyBoxLine, "expected the empty line of the box") &&
                     Value(2, shape.surname, record.student.surname) &&
                     Value(3, shape.firstName, record.student.firstName) &&
                     Value(4, shape.classGroup, record.student.classGroup) &&
                     Value(5, shape.workFile, record.workFileName) &&
                     Number(6, shape.answered, record.answeredCount) &&
                     Number(7, shape.correct, record.correctCount) && Grade(8, record.grade) &&
                     Exact(9, shape.emptyBoxLine, "expected the empty line of the box") &&
                     Exact(10, shape.border, "expected a line of 60 \"+\"") &&
                     Exact(11, "", "expected an empty line after the box");
        if (!whole) {
            return std::nullopt;
        }
        return record;
    }

    const BlockFailure& failure() const { return failure_; }

private:
    // The line at `offset` in the block, or nothing (and the failure set) past the file's end.
    std::optional<std::string_view> At(std::size_t offset) {
        if (start_ + offset >= lines_.size()) {
            failure_ = {lines_.size(), static_cast<int>(start_ + 1),
                        "the file ends inside this block"};
            return std::nullopt;
        }
        return lines_[start_ + offset];
    }

    bool Fail(std::size_t offset, std::string reason) {
        failure_ = {start_ + offset, static_cast<int>(start_ + offset + 1), std::move(reason)};
        return false;
    }

    bool Exact(std::size_t offset, std::string_view expected, const char* reason) {
        std::optional<std::string_view> line = At(offset);
        if (!line) {
            return false;
        }
        return *line == expected || Fail(offset, reason);
    }

    // The value of a labelled line: the blanks the report padded it with are taken off.
    bool Value(std::size_t offset, const std::string& label, std::string& value) {
        std::optional<std::string_view> line = At(offset);
        if (!line) {
            return false;
        }
        if (!line->starts_with(label)) {
            return Fail(offset, "expected a line starting \"" + Cp1251ToUtf8(label) + "\"");
        }
        if (line->size() < kBoxWidth) {
            return Fail(offset, "the line is shorter than the box");
        }
        if (!line->ends_with(" +")) {
            return Fail(offset, "the line does not end with \" +\"");
        }
        std::string_view text = line->substr(label.size(), line->size() - label.size() - 2);
        if (line->size() == kBoxWidth) {
            // Padded to the box: a value's own trailing blanks cannot be told from the padding.
            text = text.substr(0, text.find_last_not_of(' ') + 1);
        }
        value.assign(text);
        return true;
    }

    // A count as std::to_string writes it: an optional minus and digits, in 32 bits.
    bool Number(std::size_t offset, const std::string& label, std::int32_t& number) {
        std::string text;
        if (!Value(offset, label, text)) {
            return false;
        }
        const char* end = text.data() + text.size();
        auto [stop, error] = std::from_chars(text.data(), end, number);
        if (text.empty() || error != std::errc{} || stop != end) {
            return Fail(offset, "not a number");
        }
        return true;
    }

    bool Grade(std::size_t offset, int& grade) {
        std::int32_t number = 0;
        if (!Number(offset, Shape().grade, number)) {
            return false;
        }
        if (number < 1 || number > 5) {
            return Fail(offset, "the grade is not 1 to 5");
        }
        grade = number;
        return true;
    }

    const std::vector<std::string_view>& lines_;
    std::size_t start_;
    BlockFailure failure_;
};

// Where reading goes on after a damaged block: the next line of 60 "+" that opens a block.
// One followed by an empty line, or by nothing, closes a block and is passed over.
std::size_t NextBlockStart(const std::vector<std::string_view>& lines, std::size_t from) {
    const std::string& border = Shape().border;
    for (std::size_t index = from; index < lines.size(); ++index) {
        if (lines[index] == border && index + 1 < lines.size() && !lines[index + 1].empty()) {
            return index;
        }
    }
    return lines.size();
}

}  // namespace

ResultFileContents ParseResultText(std::string_view bytes) {
    const std::vector<std::string_view> lines = SplitLines(bytes);
    ResultFileContents contents;
    std::size_t index = 0;
    while (index < lines.size()) {
        // Blank lines between blocks carry nothing and harm nothing.
        if (lines[index].empty()) {
            ++index;
            continue;
        }
        BlockFailure failure;
        if (lines[index] == Shape().border) {
            BlockReader reader(lines, index);
            if (std::optional<ResultRecord> record = reader.Read()) {
                contents.records.push_back(std::move(*record));
                index += kBlockLineCount;
                continue;
            }
            failure = reader.failure();
        } else {
            failure = {index, static_cast<int>(index + 1), "not part of a report block"};
        }
        std::size_t next = NextBlockStart(lines, std::max(failure.index, index + 1));
        contents.problems.push_back({failure.line, std::move(failure.reason),
                                     static_cast<int>(index + 1), static_cast<int>(next)});
        index = next;
    }
    return contents;
}

bool ReadResultFile(const std::string& osName, ResultFileContents& contents, std::string& error) {
    // Blocking open: a pipe such as <(ssh host cat result.dat) is worth waiting for.
    UniqueFd file(::open(osName.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
        error = "cannot open: " + SystemErrorText(errno);
        return false;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        error = "cannot open: " + SystemErrorText(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        error = "cannot open: " + SystemErrorText(EISDIR);
        return false;
    }
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got > 0) {
            bytes.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            error = "cannot read: " + SystemErrorText(errno);
            return false;
        }
    }
    contents = ParseResultText(bytes);
    return true;
}

}  // namespace radix::tool
