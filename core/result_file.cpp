// Reading result files back: a line splitter over a stream of bytes, and a parser that takes
// one line at a time, so nothing holds more than one block.
#include "result_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>

#include "cp1251.h"
#include "posix_file.h"
#include "result_report.h"

namespace radix {
namespace {

constexpr int kLockWaitMilliseconds = 5000;
constexpr std::size_t kReadChunk = 256 * 1024;

// A labelled line of the box, and the reason given when a line lacks the label.
struct Field {
    std::string label;
    std::string missing;
};

// The reasons a stretch of lines was skipped, in Windows-1251.
struct Reasons {
    std::string border = Utf8ToCp1251("ожидалась строка из 60 знаков «+»");
    std::string emptyBoxLine = Utf8ToCp1251("ожидалась пустая строка рамки");
    std::string shorterThanBox = Utf8ToCp1251("строка короче рамки");
    std::string noClosingPlus = Utf8ToCp1251("строка не оканчивается на « +»");
    std::string notANumber = Utf8ToCp1251("не число");
    std::string gradeOutOfRange = Utf8ToCp1251("оценка не от 1 до 5");
    std::string emptyAfterBox = Utf8ToCp1251("ожидалась пустая строка после рамки");
    std::string outsideBlock = Utf8ToCp1251("строка вне блока отчёта");
    std::string endsInsideBlock = Utf8ToCp1251("файл обрывается внутри блока");
    std::string tooLong =
        Utf8ToCp1251("строка длиннее " + std::to_string(kLongestResultLine) + " байт");

    Field surname = Labelled(ReportLayout().surname);
    Field firstName = Labelled(ReportLayout().firstName);
    Field classGroup = Labelled(ReportLayout().classGroup);
    Field workFile = Labelled(ReportLayout().workFile);
    Field answered = Labelled(ReportLayout().answered);
    Field correct = Labelled(ReportLayout().correct);
    Field grade = Labelled(ReportLayout().grade);

    static Field Labelled(const std::string& label) {
        return {label,
                Utf8ToCp1251("ожидалась строка, начинающаяся с «") + label + Utf8ToCp1251("»")};
    }
};

const Reasons& Why() {
    static const Reasons reasons;
    return reasons;
}

// Takes a result file's lines one at a time, in order, and gives each whole block and each
// skipped stretch to the visitor as soon as it is known.
class ResultTextParser {
public:
    explicit ResultTextParser(ResultFileVisitor& visitor)
        : visitor_(visitor), shape_(ReportLayout()) {}

    // One line without its end; `tooLong` when it was longer than the reader keeps (its text
    // is then empty).
    void Line(std::string_view line, bool tooLong) {
        ++lineNumber_;
        switch (state_) {
            case State::Between:
                if (tooLong || !line.empty()) {
                    if (!tooLong && line == shape_.border) {
                        StartBlock(lineNumber_);
                    } else {
                        // The search for the next block starts after this line.
                        BeginSkip(lineNumber_, Why().outsideBlock, lineNumber_);
                    }
                }
                break;
            case State::InBlock:
                BlockLine(line, tooLong);
                break;
            case State::Skipping:
                SkipLine(line, tooLong);
                break;
        }
    }

    void Finish() {
        if (state_ == State::InBlock) {
            problem_ = {blockStart_, Why().endsInsideBlock, blockStart_, 0};
            state_ = State::Skipping;
        }
        if (state_ == State::Skipping) {
            EndSkip(lineNumber_);
        }
        state_ = State::Between;
    }

private:
    enum class State { Between, InBlock, Skipping };

    void StartBlock(std::int64_t line) {
        state_ = State::InBlock;
        blockStart_ = line;
        offset_ = 1;
    }

    void BeginSkip(std::int64_t line, const std::string& reason, std::int64_t firstSkipped) {
        problem_.line = line;
        problem_.reason = reason;
        problem_.firstSkipped = firstSkipped;
        state_ = State::Skipping;
        pendingBorder_ = 0;
    }

    void EndSkip(std::int64_t lastSkipped) {
        problem_.lastSkipped = lastSkipped;
        visitor_.OnProblem(problem_);
        state_ = State::Between;
    }

    // Skipping goes on to a line of 60 "+" that is followed by a line that is not empty: one
    // followed by an empty line, or by nothing, closes a block and is passed over.
    void SkipLine(std::string_view line, bool tooLong) {
        if (pendingBorder_ != 0) {
            std::int64_t border = pendingBorder_;
            pendingBorder_ = 0;
            if (tooLong || !line.empty()) {
                EndSkip(border - 1);
                StartBlock(border);
                BlockLine(line, tooLong);
                return;
            }
        }
        if (!tooLong && line == shape_.border) {
            pendingBorder_ = lineNumber_;
        }
    }

    void BlockLine(std::string_view line, bool tooLong) {
        const Reasons& why = Why();
        const std::string* failure = nullptr;
        if (tooLong) {
            failure = &why.tooLong;
        } else {
            switch (offset_) {
                case 1:
                case 9:
                    failure = line == shape_.emptyBoxLine ? nullptr : &why.emptyBoxLine;
                    break;
                case 2:
                    failure = Value(line, why.surname, record_.student.surname);
                    break;
                case 3:
                    failure = Value(line, why.firstName, record_.student.firstName);
                    break;
                case 4:
                    failure = Value(line, why.classGroup, record_.student.classGroup);
                    break;
                case 5:
                    failure = Value(line, why.workFile, record_.workFileName);
                    break;
                case 6:
                    failure = Number(line, why.answered, record_.answeredCount);
                    break;
                case 7:
                    failure = Number(line, why.correct, record_.correctCount);
                    break;
                case 8:
                    failure = Grade(line);
                    break;
                case 10:
                    failure = line == shape_.border ? nullptr : &why.border;
                    break;
                default:
                    failure = line.empty() ? nullptr : &why.emptyAfterBox;
                    break;
            }
        }
        if (failure != nullptr) {
            // The search for the next block starts at the line found wrong.
            BeginSkip(lineNumber_, *failure, blockStart_);
            SkipLine(line, tooLong);
            return;
        }
        if (++offset_ == static_cast<int>(ResultReportLayout::kLineCount)) {
            record_.line = blockStart_;
            visitor_.OnRecord(record_);
            state_ = State::Between;
        }
    }

    // The value of a labelled line: the blanks the report padded it with are taken off.
    static const std::string* ValueText(std::string_view line, const Field& field,
                                        std::string_view& text) {
        constexpr std::size_t kBoxWidth = ResultReportLayout::kBoxWidth;
        const std::string& label = field.label;
        if (!line.starts_with(label)) {
            return &field.missing;
        }
        if (line.size() < kBoxWidth) {
            return &Why().shorterThanBox;
        }
        if (!line.ends_with(" +")) {
            return &Why().noClosingPlus;
        }
        text = line.substr(label.size(), line.size() - label.size() - 2);
        if (line.size() == kBoxWidth) {
            // Padded to the box: a value's own trailing blanks cannot be told from the padding.
            text = text.substr(0, text.find_last_not_of(' ') + 1);
        }
        return nullptr;
    }

    static const std::string* Value(std::string_view line, const Field& field, std::string& value) {
        std::string_view text;
        const std::string* failure = ValueText(line, field, text);
        if (failure == nullptr) {
            value.assign(text);
        }
        return failure;
    }

    // A count as std::to_string writes it: an optional minus and digits, in 32 bits.
    static const std::string* Number(std::string_view line, const Field& field,
                                     std::int32_t& number) {
        std::string_view text;
        if (const std::string* failure = ValueText(line, field, text)) {
            return failure;
        }
        const char* end = text.data() + text.size();
        auto [stop, error] = std::from_chars(text.data(), end, number);
        if (text.empty() || error != std::errc{} || stop != end) {
            return &Why().notANumber;
        }
        return nullptr;
    }

    const std::string* Grade(std::string_view line) {
        std::int32_t number = 0;
        if (const std::string* failure = Number(line, Why().grade, number)) {
            return failure;
        }
        if (number < 1 || number > 5) {
            return &Why().gradeOutOfRange;
        }
        record_.grade = number;
        return nullptr;
    }

    ResultFileVisitor& visitor_;
    const ResultReportLayout& shape_;
    State state_ = State::Between;
    std::int64_t lineNumber_ = 0;
    std::int64_t blockStart_ = 0;
    int offset_ = 0;                  // of the next line in the block
    std::int64_t pendingBorder_ = 0;  // a line of "+" met while skipping, or 0
    ResultRecord record_;             // reused, so that its texts keep their storage
    ResultFileProblem problem_;
};

// Cuts a stream of bytes into lines at LF, dropping the CR of a CR LF. A final line without LF
// counts. A line that runs past the longest kept is dropped as it comes, and only said to be
// too long.
class LineSplitter {
public:
    explicit LineSplitter(ResultTextParser& parser) : parser_(parser) {}

    void Feed(std::string_view bytes) {
        while (!bytes.empty()) {
            const void* found = std::memchr(bytes.data(), '\n', bytes.size());
            if (found == nullptr) {
                Keep(bytes);
                return;
            }
            std::size_t length =
                static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
            std::string_view piece = bytes.substr(0, length);
            bytes.remove_prefix(length + 1);
            if (carried_.empty() && !tooLong_) {
                Emit(piece);
            } else {
                Keep(piece);
                EmitCarried();
            }
        }
    }

    void Finish() {
        if (!carried_.empty() || tooLong_) {
            EmitCarried();
        }
        parser_.Finish();
    }

    // True while the line being read is already too long: what follows up to its end is
    // passed over unseen.
    bool InsideLongLine() const { return tooLong_; }

private:
    void Keep(std::string_view piece) {
        if (tooLong_) {
            return;
        }
        // One byte more than the longest line, for the CR of its CR LF.
        if (carried_.size() + piece.size() > kLongestResultLine + 1) {
            tooLong_ = true;
            carried_.clear();
            return;
        }
        carried_.append(piece);
    }

    void EmitCarried() {
        if (tooLong_) {
            parser_.Line({}, true);
        } else {
            Emit(carried_);
        }
        carried_.clear();
        tooLong_ = false;
    }

    void Emit(std::string_view line) {
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.size() > kLongestResultLine) {
            parser_.Line({}, true);
        } else {
            parser_.Line(line, false);
        }
    }

    ResultTextParser& parser_;
    std::string carried_;  // the start of a line cut by the end of a chunk
    bool tooLong_ = false;
};

// Opens without waiting for a writer (a FIFO nobody writes to must not hang the reader), then
// reads blocking.
bool OpenForReading(const HostPath& path, UniqueFd& file, FileFailure& failure) {
    if (path.bytes().find('\0') != std::string::npos) {
        failure = FileFailure::Refused(FileRefusal::NulInName);
        return false;
    }
    file = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.valid()) {
        failure = FileFailure::System(errno);
        return false;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        failure = FileFailure::System(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        failure = FileFailure::System(EISDIR);
        return false;
    }
    // A device such as /dev/zero never ends; a pipe is worth reading, as from <(ssh host cat).
    if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode)) {
        failure = FileFailure::Refused(FileRefusal::NotARegularFile);
        return false;
    }
    int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        failure = FileFailure::System(errno);
        return false;
    }
    return true;
}

}  // namespace

void ParseResultText(std::string_view bytes, ResultFileVisitor& visitor) {
    ResultTextParser parser(visitor);
    LineSplitter splitter(parser);
    splitter.Feed(bytes);
    splitter.Finish();
}

void ParseResultTextInPieces(std::string_view bytes, std::size_t pieceSize,
                             ResultFileVisitor& visitor) {
    ResultTextParser parser(visitor);
    LineSplitter splitter(parser);
    while (!bytes.empty()) {
        std::size_t size = std::min(pieceSize, bytes.size());
        splitter.Feed(bytes.substr(0, size));
        bytes.remove_prefix(size);
    }
    splitter.Finish();
}

bool ReadResultFile(const HostPath& path, ResultFileVisitor& visitor, FileFailure& failure) {
    UniqueFd file;
    if (!OpenForReading(path, file, failure)) {
        return false;
    }
    int lockError = 0;
    switch (LockWholeFile(file.get(), F_RDLCK, kLockWaitMilliseconds, lockError)) {
        case LockOutcome::Locked:
        case LockOutcome::Unsupported:
            break;
        case LockOutcome::TimedOut:
            failure = FileFailure::Refused(FileRefusal::LockTimedOut);
            return false;
        case LockOutcome::Failed:
            failure = FileFailure::System(lockError);
            return false;
    }
    ResultTextParser parser(visitor);
    LineSplitter splitter(parser);
    std::unique_ptr<char[]> buffer(new char[kReadChunk]);
    for (;;) {
        ssize_t got = ::read(file.get(), buffer.get(), kReadChunk);
        if (got > 0) {
            splitter.Feed({buffer.get(), static_cast<std::size_t>(got)});
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            failure = FileFailure::System(errno);
            return false;
        }
    }
    splitter.Finish();
    return true;
}

}  // namespace radix
