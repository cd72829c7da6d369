// Reading result files back: a line splitter over a stream of bytes, and a parser that takes
// one line at a time, so nothing holds more than one block; a block of the report's own making
// that lies whole in the bytes at hand is taken in one go.
#include "result_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>

#include "cp1251.h"
#include "file_pieces.h"
#include "posix_file.h"
#include "result_report.h"
#include "result_stream.h"

namespace radix {
namespace {

constexpr int kLockWaitMilliseconds = 5000;
constexpr std::size_t kReadChunk = 64 * 1024;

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

// The text without the blanks it ends in; eight bytes at a time, since the box pads most
// values with dozens.
std::string_view WithoutTrailingBlanks(std::string_view text) {
    constexpr std::uint64_t kEightBlanks = 0x2020202020202020ULL;
    std::size_t length = text.size();
    while (length >= 8) {
        std::uint64_t eight;
        std::memcpy(&eight, text.data() + length - 8, 8);
        if (std::uint64_t others = eight ^ kEightBlanks; others != 0) {
            // Little-endian: the last byte is the highest, so the blanks at the end are the
            // zero bytes above the highest set bit.
            if constexpr (std::endian::native == std::endian::little) {
                return text.substr(0,
                                   length - static_cast<std::size_t>(std::countl_zero(others) / 8));
            }
            break;
        }
        length -= 8;
    }
    while (length > 0 && text[length - 1] == ' ') {
        --length;
    }
    return text.substr(0, length);
}

// Whether `bytes` begins with `prefix`, sixteen or eight bytes at a time, the last look
// overlapping the one before: the labels and box lines are a few dozen bytes, where a call to
// memcmp costs more than the comparing.
bool BeginsWith(std::string_view bytes, std::string_view prefix) {
    const std::size_t size = prefix.size();
    if (bytes.size() < size) {
        return false;
    }
    const char* have = bytes.data();
    const char* want = prefix.data();
#ifdef __SSE2__
    if (size >= 16) {
        auto same = [have, want](std::size_t at) {
            __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(have + at));
            __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(want + at));
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(left, right)));
        };
        unsigned all = 0xFFFF;
        for (std::size_t at = 0; at + 16 < size; at += 16) {
            all &= same(at);
        }
        return (all & same(size - 16)) == 0xFFFF;
    }
#endif
    if (size >= 8) {
        std::uint64_t differ = 0;
        auto eight = [](const char* at) {
            std::uint64_t value;
            std::memcpy(&value, at, 8);
            return value;
        };
        for (std::size_t at = 0; at + 8 < size; at += 8) {
            differ |= eight(have + at) ^ eight(want + at);
        }
        return (differ | (eight(have + size - 8) ^ eight(want + size - 8))) == 0;
    }
    return std::memcmp(have, want, size) == 0;
}

// Whether a line is the box-wide line `expected`.
bool IsBoxLine(std::string_view line, const std::string& expected) {
    return line.size() == expected.size() && BeginsWith(line, expected);
}

// Takes a result file's lines one at a time, in order, and gives each whole block and each
// skipped stretch to the visitor as soon as it is known.
class ResultTextParser {
public:
    explicit ResultTextParser(ResultFileViewVisitor& visitor)
        : visitor_(visitor), shape_(ReportLayout()), why_(Why()) {}

    // One line without its end; `tooLong` when it was longer than the reader keeps (its text
    // is then empty).
    void Line(std::string_view line, bool tooLong) {
        ++lineNumber_;
        switch (state_) {
            case State::Between:
                if (tooLong || !line.empty()) {
                    if (!tooLong && IsBoxLine(line, shape_.border)) {
                        StartBlock(lineNumber_);
                    } else {
                        // The search for the next block starts after this line.
                        BeginSkip(lineNumber_, tooLong ? why_.tooLong : why_.outsideBlock,
                                  lineNumber_);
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
            problem_ = {blockStart_, why_.endsInsideBlock, blockStart_, 0};
            state_ = State::Skipping;
        }
        if (state_ == State::Skipping) {
            EndSkip(lineNumber_);
        }
        state_ = State::Between;
    }

    // Whether the parser waits between blocks, where a whole block may be taken in one go.
    bool Between() const { return state_ == State::Between; }

    std::int64_t lines() const { return lineNumber_; }

    // Takes a whole block from the `available` bytes at `block` in one go, without going line
    // by line: gives the bytes it took, or 0, having passed nothing on, when the bytes do not
    // hold a whole good block (or one too long to be worth it), which the caller then gives
    // line by line. The checks are those of the line-by-line path, so both read a block alike.
    std::size_t WholeBlock(const char* block, std::size_t available) {
        constexpr std::size_t kLines = ResultReportLayout::kLineCount;
        constexpr std::size_t kWidth = ResultReportLayout::kBoxWidth;
        if (available < kWidth || !BeginsWith({block, available}, shape_.border)) {
            return 0;
        }
        std::size_t ends[kLines];
        if (!FindLineEnds(block, available, ends)) {
            return 0;
        }
        std::string_view lines[kLines];
        for (std::size_t index = 0, start = 0; index < kLines; start = ends[index++] + 1) {
            std::size_t length = ends[index] - start;
            if (length > 0 && block[start + length - 1] == '\r') {
                --length;
            }
            if (length > kLongestResultLine) {
                return 0;
            }
            lines[index] = {block + start, length};
        }
        const Reasons& why = why_;
        ResultRecordView view;
        if (!IsBoxLine(lines[0], shape_.border) || !IsBoxLine(lines[1], shape_.emptyBoxLine) ||
            ValueText(lines[2], why.surname, view.surname) != nullptr ||
            ValueText(lines[3], why.firstName, view.firstName) != nullptr ||
            ValueText(lines[4], why.classGroup, view.classGroup) != nullptr ||
            ValueText(lines[5], why.workFile, view.workFileName) != nullptr ||
            Number(lines[6], why.answered, view.answeredCount) != nullptr ||
            Number(lines[7], why.correct, view.correctCount) != nullptr ||
            Number(lines[8], why.grade, view.grade) != nullptr || view.grade < 1 ||
            view.grade > 5 || !IsBoxLine(lines[9], shape_.emptyBoxLine) ||
            !IsBoxLine(lines[10], shape_.border) || !lines[11].empty()) {
            return 0;
        }
        view.line = lineNumber_ + 1;
        lineNumber_ += static_cast<std::int64_t>(kLines);
        visitor_.OnRecord(view);
        return ends[kLines - 1] + 1;
    }

private:
    enum class State { Between, InBlock, Skipping };

    // The offsets of the first line feeds in the `available` bytes at `bytes`, one for each line
    // of a block, found 64 bytes at a time; false when the block is longer than a few kibibytes,
    // or is cut by the end of the bytes.
    static bool FindLineEnds(const char* bytes, std::size_t available,
                             std::size_t (&ends)[ResultReportLayout::kLineCount]) {
        constexpr std::size_t kLongestTaken = 4096;
        std::size_t found = 0;
#ifdef __SSE2__
        const __m128i lineFeed = _mm_set1_epi8('\n');
        for (std::size_t at = 0; at + 64 <= available && at < kLongestTaken; at += 64) {
            std::uint64_t mask = 0;
            for (std::size_t part = 0; part < 64; part += 16) {
                __m128i sixteen =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at + part));
                mask |= static_cast<std::uint64_t>(static_cast<unsigned>(
                            _mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, lineFeed))))
                        << part;
            }
            for (; mask != 0; mask &= mask - 1) {
                ends[found] = at + static_cast<std::size_t>(std::countr_zero(mask));
                if (++found == std::size(ends)) {
                    return true;
                }
            }
        }
        return false;
#else
        const std::size_t limit = std::min(available, kLongestTaken);
        for (std::size_t at = 0; found < std::size(ends); at = ends[found++] + 1) {
            const void* end = at < limit ? std::memchr(bytes + at, '\n', limit - at) : nullptr;
            if (end == nullptr) {
                return false;
            }
            ends[found] = static_cast<std::size_t>(static_cast<const char*>(end) - bytes);
        }
        return true;
#endif
    }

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
        if (!tooLong && IsBoxLine(line, shape_.border)) {
            pendingBorder_ = lineNumber_;
        }
    }

    void BlockLine(std::string_view line, bool tooLong) {
        const Reasons& why = why_;
        const std::string* failure = nullptr;
        if (tooLong) {
            failure = &why.tooLong;
        } else {
            switch (offset_) {
                case 1:
                case 9:
                    failure = IsBoxLine(line, shape_.emptyBoxLine) ? nullptr : &why.emptyBoxLine;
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
                    failure = IsBoxLine(line, shape_.border) ? nullptr : &why.border;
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
            visitor_.OnRecord(ViewOf(record_));
            state_ = State::Between;
        }
    }

    // The value of a labelled line: the blanks the report padded it with are taken off.
    const std::string* ValueText(std::string_view line, const Field& field,
                                 std::string_view& text) const {
        constexpr std::size_t kBoxWidth = ResultReportLayout::kBoxWidth;
        const std::string& label = field.label;
        if (!BeginsWith(line, label)) {
            return &field.missing;
        }
        if (line.size() < kBoxWidth) {
            return &why_.shorterThanBox;
        }
        if (!line.ends_with(" +")) {
            return &why_.noClosingPlus;
        }
        text = line.substr(label.size(), line.size() - label.size() - 2);
        if (line.size() == kBoxWidth) {
            // Padded to the box: a value's own trailing blanks cannot be told from the padding.
            text = WithoutTrailingBlanks(text);
        }
        return nullptr;
    }

    const std::string* Value(std::string_view line, const Field& field, std::string& value) const {
        std::string_view text;
        const std::string* failure = ValueText(line, field, text);
        if (failure == nullptr) {
            value.assign(text);
        }
        return failure;
    }

    // A count as std::to_string writes it: an optional minus and digits, in 32 bits.
    const std::string* Number(std::string_view line, const Field& field,
                              std::int32_t& number) const {
        std::string_view text;
        if (const std::string* failure = ValueText(line, field, text)) {
            return failure;
        }
        const char* end = text.data() + text.size();
        auto [stop, error] = std::from_chars(text.data(), end, number);
        if (text.empty() || error != std::errc{} || stop != end) {
            return &why_.notANumber;
        }
        return nullptr;
    }

    const std::string* Grade(std::string_view line) {
        std::int32_t number = 0;
        if (const std::string* failure = Number(line, why_.grade, number)) {
            return failure;
        }
        if (number < 1 || number > 5) {
            return &why_.gradeOutOfRange;
        }
        record_.grade = number;
        return nullptr;
    }

    ResultFileViewVisitor& visitor_;
    const ResultReportLayout& shape_;
    const Reasons& why_;
    State state_ = State::Between;
    std::int64_t lineNumber_ = 0;
    std::int64_t blockStart_ = 0;
    int offset_ = 0;                  // of the next line in the block
    std::int64_t pendingBorder_ = 0;  // a line of "+" met while skipping, or 0
    ResultRecord record_;             // reused, so that its texts keep their storage
    ResultFileProblem problem_;
};

// Whether the `count` bytes at `bytes` (at most 64, and 64 readable) hold a line feed.
bool HasLineFeed(const char* bytes, std::size_t count) {
#ifdef __SSE2__
    const __m128i lineFeed = _mm_set1_epi8('\n');
    std::uint64_t found = 0;
    for (std::size_t at = 0; at < 64; at += 16) {
        __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        found |= static_cast<std::uint64_t>(
                     static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, lineFeed))))
                 << at;
    }
    return (found & ((std::uint64_t{1} << count) - 1)) != 0;
#else
    return std::memchr(bytes, '\n', count) != nullptr;
#endif
}

// Cuts a stream of bytes into lines at LF, dropping the CR of a CR LF. A final line without LF
// counts. A line that runs past the longest kept is dropped as it comes, and only said to be
// too long.
class LineSplitter {
public:
    explicit LineSplitter(ResultTextParser& parser) : parser_(parser) {}

    // Flattened: the parser's handling of a line is inlined into the loop that finds it.
    [[gnu::flatten]] void Feed(std::string_view bytes) {
        if (!carried_.empty() || tooLong_) {
            // The end of the line the last piece cut.
            const void* found = std::memchr(bytes.data(), '\n', bytes.size());
            if (found == nullptr) {
                Keep(bytes);
                return;
            }
            std::size_t length =
                static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
            Keep(bytes.substr(0, length));
            EmitCarried();
            bytes.remove_prefix(length + 1);
        }
        const char* data = bytes.data();
        const std::size_t size = bytes.size();
        std::size_t lineStart = 0;
        // Nearly every line of a result file is the box's width and CR LF, or empty: try
        // those first, so that the common line costs one well-predicted test and not a search.
        constexpr std::size_t kBoxLine = ResultReportLayout::kBoxWidth + 2;
        while (size - lineStart >= kBoxLine + 2) {
            const char* line = data + lineStart;
            // Between blocks, a block of the report's own making is taken whole.
            if (std::size_t taken =
                    parser_.Between() ? parser_.WholeBlock(line, size - lineStart) : 0;
                taken > 0) {
                lineStart += taken;
            } else if (line[kBoxLine - 1] == '\n' && !HasLineFeed(line, kBoxLine - 1)) {
                Emit({line, kBoxLine - 1});
                lineStart += kBoxLine;
            } else if (line[0] == '\r' && line[1] == '\n') {
                Emit({line, 1});
                lineStart += 2;
            } else {
                const void* found = std::memchr(line, '\n', size - lineStart);
                if (found == nullptr) {
                    break;
                }
                std::size_t length =
                    static_cast<std::size_t>(static_cast<const char*>(found) - line);
                Emit({line, length});
                lineStart += length + 1;
            }
        }
        while (lineStart < size) {
            const void* found = std::memchr(data + lineStart, '\n', size - lineStart);
            if (found == nullptr) {
                break;
            }
            std::size_t length =
                static_cast<std::size_t>(static_cast<const char*>(found) - (data + lineStart));
            Emit({data + lineStart, length});
            lineStart += length + 1;
        }
        Keep(bytes.substr(lineStart));
    }

    // Bytes of NULs that are not read (a hole in a sparse file): they hold no line end, so
    // they only lengthen the line they fall in, past what is kept when there are enough.
    void PassOver(std::uint64_t nulBytes) {
        if (nulBytes > kLongestResultLine + 1) {
            tooLong_ = true;
            carried_.clear();
        } else {
            Keep(std::string(static_cast<std::size_t>(nulBytes), '\0'));
        }
    }

    void Finish() {
        if (!carried_.empty() || tooLong_) {
            EmitCarried();
        }
        parser_.Finish();
    }

    // Whether no line is open.
    bool AtLineStart() const { return carried_.empty() && !tooLong_; }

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

// Gives the blocks found to a visitor of whole records, their texts copied into strings that
// keep their storage from one block to the next.
class RecordCopier final : public ResultFileViewVisitor {
public:
    explicit RecordCopier(ResultFileVisitor& visitor) : visitor_(visitor) {}

    void OnRecord(const ResultRecordView& view) override {
        CopyRecord(view, record_);
        visitor_.OnRecord(record_);
    }
    void OnProblem(const ResultFileProblem& problem) override { visitor_.OnProblem(problem); }

private:
    ResultFileVisitor& visitor_;
    ResultRecord record_;
};

}  // namespace

ResultRecordView ViewOf(const ResultRecord& record) {
    return {record.student.surname,
            record.student.firstName,
            record.student.classGroup,
            record.workFileName,
            record.answeredCount,
            record.correctCount,
            record.grade,
            record.line};
}

void CopyRecord(const ResultRecordView& view, ResultRecord& record) {
    record.student.surname.assign(view.surname);
    record.student.firstName.assign(view.firstName);
    record.student.classGroup.assign(view.classGroup);
    record.workFileName.assign(view.workFileName);
    record.answeredCount = view.answeredCount;
    record.correctCount = view.correctCount;
    record.grade = view.grade;
    record.line = view.line;
}

struct ResultStreamParser::Parts {
    explicit Parts(ResultFileViewVisitor& visitor) : parser(visitor), splitter(parser) {}
    ResultTextParser parser;
    LineSplitter splitter;
};

ResultStreamParser::ResultStreamParser(ResultFileViewVisitor& visitor)
    : parts_(std::make_unique<Parts>(visitor)) {}

ResultStreamParser::~ResultStreamParser() = default;

void ResultStreamParser::Feed(std::string_view bytes) {
    parts_->splitter.Feed(bytes);
}

void ResultStreamParser::PassOver(std::uint64_t nulBytes) {
    parts_->splitter.PassOver(nulBytes);
}

void ResultStreamParser::Finish() {
    parts_->splitter.Finish();
}

bool ResultStreamParser::BetweenBlocks() const {
    return parts_->parser.Between() && parts_->splitter.AtLineStart();
}

std::int64_t ResultStreamParser::lines() const {
    return parts_->parser.lines();
}

void ParseResultText(std::string_view bytes, ResultFileViewVisitor& visitor) {
    ResultStreamParser parser(visitor);
    parser.Feed(bytes);
    parser.Finish();
}

void ParseResultText(std::string_view bytes, ResultFileVisitor& visitor) {
    RecordCopier copier(visitor);
    ParseResultText(bytes, copier);
}

void ParseResultTextInPieces(std::string_view bytes, std::size_t pieceSize,
                             ResultFileVisitor& visitor) {
    RecordCopier copier(visitor);
    ResultStreamParser parser(copier);
    while (!bytes.empty()) {
        std::size_t size = std::min(pieceSize, bytes.size());
        parser.Feed(bytes.substr(0, size));
        bytes.remove_prefix(size);
    }
    parser.Finish();
}

bool ReadResultFile(const HostPath& path, ResultFileVisitor& visitor, FileFailure& failure) {
    RecordCopier copier(visitor);
    return ReadResultFile(path, copier, failure);
}

bool OpenResultFile(const HostPath& path, UniqueFd& file, FileFailure& failure) {
    if (!OpenForReading(path, file, failure)) {
        return false;
    }
    int lockError = 0;
    switch (LockWholeFile(file.get(), F_RDLCK, kLockWaitMilliseconds, lockError)) {
        case LockOutcome::Locked:
        case LockOutcome::Unsupported:
            return true;
        case LockOutcome::TimedOut:
            failure = FileFailure::Refused(FileRefusal::LockTimedOut);
            return false;
        case LockOutcome::Failed:
            failure = FileFailure::System(lockError);
            return false;
    }
    return false;
}

bool ReadResultFile(const HostPath& path, ResultFileViewVisitor& visitor, FileFailure& failure) {
    UniqueFd file;
    return OpenResultFile(path, file, failure) && ReadOpenResultFile(file.get(), visitor, failure);
}

bool ReadOpenResultFile(int fd, ResultFileViewVisitor& visitor, FileFailure& failure) {
    ResultStreamParser parser(visitor);
    HoleSkipper holes(fd);
    // A file of more than a few pieces is read ahead on a second thread, which takes the
    // copying out of the page cache off the parsing's time; a pipe is read here, since its
    // reads may wait for a writer without end.
    std::optional<FileReadAhead> ahead;
    std::unique_ptr<char[]> buffer;
    if (struct stat info{}; ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                            info.st_size > off_t{4 * FileReadAhead::kPieceSize}) {
        try {
            ahead.emplace(fd, holes);
        } catch (const std::system_error&) {
            // No thread to be had: read here.
        }
    }
    if (!ahead) {
        buffer.reset(new char[kReadChunk]);
    }
    for (;;) {
        const FilePiece piece =
            ahead ? ahead->Next() : ReadFilePiece(fd, holes, buffer.get(), kReadChunk);
        if (piece.holeBefore > 0) {
            parser.PassOver(piece.holeBefore);
        }
        if (piece.size > 0) {
            parser.Feed({piece.bytes, piece.size});
        }
        if (piece.end) {
            if (piece.error != 0) {
                failure = FileFailure::System(piece.error);
                return false;
            }
            break;
        }
    }
    parser.Finish();
    return true;
}

}  // namespace radix
