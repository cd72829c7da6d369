// The result file's parser: a line splitter over a stream of bytes, and a parser that takes
// one line at a time, so nothing holds more than one block; a block of the report's own making
// that lies whole in the bytes at hand is taken in one go.
#include "core/results/result_parser.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <string>

#include "core/report/report_layout.h"
#include "core/text/cp1251.h"

namespace radix {
namespace {

constexpr std::size_t kBoxWidth = ResultReportLayout::kBoxWidth;
constexpr std::size_t kBlockLines = ResultReportLayout::kLineCount;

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

// The text without the blanks it ends in, eight bytes at a time: the box pads most values with
// dozens.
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

// WithoutTrailingBlanks for a value of eight bytes or more, without a branch that depends on
// the bytes: each eight of them, from the start and overlapping the end, gives the end of its
// last byte that is not a blank, and the greatest of these is the value's end. The values of a
// file differ in length from one block to the next, where the loop above guesses its exit
// wrong.
std::string_view WithoutTrailingBlanksBranchless(const char* text, std::size_t size) {
    constexpr std::uint64_t kEightBlanks = 0x2020202020202020ULL;
    if constexpr (std::endian::native != std::endian::little) {
        return WithoutTrailingBlanks({text, size});
    }
    std::size_t length = 0;
    auto look = [text, &length](std::size_t at) {
        std::uint64_t eight;
        std::memcpy(&eight, text + at, 8);
        const std::uint64_t others = eight ^ kEightBlanks;
        const std::size_t end = at + 8 - static_cast<std::size_t>(std::countl_zero(others) / 8);
        length = others != 0 && end > length ? end : length;
    };
    for (std::size_t at = 0; at + 8 < size; at += 8) {
        look(at);
    }
    look(size - 8);
    return {text, length};
}

// A count as std::to_string writes it: an optional minus and digits, in 32 bits.
bool Count(std::string_view text, std::int32_t& number) {
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, number);
    return !text.empty() && error == std::errc{} && stop == end;
}

// The most bytes of a short value: a block whose values are all short, as nearly every one's
// are, has blanks in the rest of their places, checked with the box's own bytes, and its
// values' ends are found in two words.
constexpr std::size_t kShortValue = 16;

// A short value without the blanks it is padded with.
std::string_view ShortValue(const char* text) {
    constexpr std::uint64_t kEightBlanks = 0x2020202020202020ULL;
    if constexpr (std::endian::native != std::endian::little) {
        return WithoutTrailingBlanks({text, kShortValue});
    }
    std::uint64_t low, high;
    std::memcpy(&low, text, 8);
    std::memcpy(&high, text + 8, 8);
    low ^= kEightBlanks;
    high ^= kEightBlanks;
    const std::size_t length = high != 0 ? 16 - static_cast<std::size_t>(std::countl_zero(high) / 8)
                               : low != 0 ? 8 - static_cast<std::size_t>(std::countl_zero(low) / 8)
                                          : 0;
    return {text, length};
}

// The most bytes of a short count: two, a count below a hundred.
constexpr std::size_t kShortCount = 2;

// Count for a short count: one digit and a blank, or two digits, read without a search.
bool ShortCount(const char* text, std::int32_t& number) {
    const unsigned first = static_cast<unsigned char>(text[0]) - '0';
    const unsigned second = static_cast<unsigned char>(text[1]) - '0';
    if (first < 10 && text[1] == ' ') {
        number = static_cast<std::int32_t>(first);
        return true;
    }
    if (first < 10 && second < 10) {
        number = static_cast<std::int32_t>(first * 10 + second);
        return true;
    }
    return Count(WithoutTrailingBlanks({text, kShortCount}), number);
}

bool BeginsWith(std::string_view bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() &&
           std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// Whether a line is the box-wide line `expected`.
bool IsBoxLine(std::string_view line, const std::string& expected) {
    return line.size() == kBoxWidth && std::memcmp(line.data(), expected.data(), kBoxWidth) == 0;
}

// Whether a line ends in the border that opens a block, with more before it: a torn block's
// last bytes, without their line end, joined to the next block's first line.
bool EndsInBorder(std::string_view line, const std::string& border) {
    return line.size() > kBoxWidth &&
           std::memcmp(line.data() + line.size() - kBoxWidth, border.data(), kBoxWidth) == 0;
}

// Thirty-two bytes in the compiler's generic vector type: one register where the processor has
// 32-byte vectors, two where it has 16-byte ones.
using Bytes32 = unsigned char __attribute__((vector_size(32)));

// Vectors are passed by reference: a function that returns one of 32 bytes would have another
// calling convention with AVX than without.
[[gnu::always_inline]] inline void Load32(Bytes32& bytes, const void* from) {
    std::memcpy(&bytes, from, sizeof bytes);
}

// Whether each of the `kSize` bytes at `bytes` is as expected where `fixed` is 0xFF, and differs
// where it is 0: byte-wise operations on 32 bytes at a time and no branches, kept in registers.
// The last 32 overlap the ones before rather than go byte by byte: looking at a byte twice
// changes nothing.
template <std::size_t kSize>
[[gnu::always_inline]] inline bool MatchesLinesHere(const char* bytes,
                                                    const unsigned char* expected,
                                                    const unsigned char* fixed) {
    static_assert(kSize >= 32);
    constexpr std::size_t kStep = 32;
    Bytes32 wrong = {};
    auto step = [&](std::size_t from) {
        Bytes32 here, expectedHere, fixedHere;
        Load32(here, bytes + from);
        Load32(expectedHere, expected + from);
        Load32(fixedHere, fixed + from);
        wrong |= reinterpret_cast<Bytes32>(here == expectedHere) ^ fixedHere;
    };
    for (std::size_t from = 0; from + kStep <= kSize; from += kStep) {
        step(from);
    }
    if constexpr (kSize % kStep != 0) {
        step(kSize - kStep);
    }
    std::uint64_t quarters[4];
    std::memcpy(quarters, &wrong, sizeof quarters);
    return (quarters[0] | quarters[1] | quarters[2] | quarters[3]) == 0;
}

template <std::size_t kSize>
[[gnu::target("avx2")]] bool MatchesLinesWide(const char* bytes, const unsigned char* expected,
                                              const unsigned char* fixed) {
    return MatchesLinesHere<kSize>(bytes, expected, fixed);
}

template <std::size_t kSize>
bool MatchesLinesNarrow(const char* bytes, const unsigned char* expected,
                        const unsigned char* fixed) {
    return MatchesLinesHere<kSize>(bytes, expected, fixed);
}

// Chosen once by a test of the processor, not by the loader: a function the loader resolves
// runs before the sanitizers are ready, and a ThreadSanitizer build would crash in it.
template <std::size_t kSize>
bool MatchesLines(const char* bytes, const unsigned char* expected, const unsigned char* fixed) {
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide ? MatchesLinesWide<kSize>(bytes, expected, fixed)
                : MatchesLinesNarrow<kSize>(bytes, expected, fixed);
}

// The bytes of a run of box-wide lines ended by CR LF as the report writes them, with what a
// line may hold in its value: a block whose values fit the box, but for the work file's, which
// is often longer, is these two runs around that line, and is checked against them in one
// pass each that the compiler makes wide, rather than line by line.
template <std::size_t kLines, std::size_t kBytes = kLines*(kBoxWidth + 2)>
struct BoxLines {
    // A byte of a value may be anything but LF: it is expected to be LF, and must differ.
    unsigned char expected[kBytes] = {};
    unsigned char fixed[kBytes] = {};  // 0xFF where the byte must be as expected, 0 in a value
    std::size_t labelSize[kLines] = {};

    // A line: the whole box line when `label` is all of it, else a labelled value line; with
    // `shortValue`, one whose value takes at most that many bytes, blanks after them.
    void Set(std::size_t line, const std::string& text, bool labelled, std::size_t shortValue = 0) {
        unsigned char* at = expected + line * (kBoxWidth + 2);
        unsigned char* mustBe = fixed + line * (kBoxWidth + 2);
        const std::string whole =
            labelled ? text + std::string(kBoxWidth - 2 - text.size(), '\n') + " +\r\n"
                     : text + "\r\n";
        std::memcpy(at, whole.data(), whole.size());
        std::memset(mustBe, 0xFF, whole.size());
        if (labelled) {
            std::memset(mustBe + text.size(), 0, kBoxWidth - 2 - text.size());
            labelSize[line] = text.size();
            if (shortValue > 0) {
                std::memset(at + text.size() + shortValue, ' ',
                            kBoxWidth - 2 - text.size() - shortValue);
                std::memset(mustBe + text.size() + shortValue, 0xFF,
                            kBoxWidth - 2 - text.size() - shortValue);
            }
        }
    }

    // Whether the bytes at `bytes` are such lines.
    bool Match(const char* bytes) const { return MatchesLines<kBytes>(bytes, expected, fixed); }

    // The value of line `line` of the run at `bytes`, without the blanks it is padded with.
    // `shortValues`: the run matched lines of short values.
    std::string_view Value(const char* bytes, std::size_t line, bool shortValues) const {
        return shortValues ? ShortValue(ValueStart(bytes, line))
                           : WithoutTrailingBlanksBranchless(ValueStart(bytes, line),
                                                             kBoxWidth - 2 - labelSize[line]);
    }

    // The count of line `line`.
    bool CountOf(const char* bytes, std::size_t line, bool shortValues,
                 std::int32_t& number) const {
        return shortValues ? ShortCount(ValueStart(bytes, line), number)
                           : Count(Value(bytes, line, false), number);
    }

    const char* ValueStart(const char* bytes, std::size_t line) const {
        return bytes + line * (kBoxWidth + 2) + labelSize[line];
    }
};

using HeadLines = BoxLines<5>;
using TailLines = BoxLines<6, 5 * (kBoxWidth + 2) + 2>;

// A block of the report's own making: its first five lines, its work file's line of any
// length, its last six (the empty one included); each run also with short values only.
struct BlockShape {
    HeadLines head, shortHead;
    TailLines tail, shortTail;
    std::string workLabel;

    BlockShape() {
        const ResultReportLayout& layout = ReportLayout();
        for (HeadLines* lines : {&head, &shortHead}) {
            const std::size_t value = lines == &shortHead ? kShortValue : 0;
            lines->Set(0, layout.border, false);
            lines->Set(1, layout.emptyBoxLine, false);
            lines->Set(2, layout.surname, true, value);
            lines->Set(3, layout.firstName, true, value);
            lines->Set(4, layout.classGroup, true, value);
        }
        workLabel = layout.workFile;
        for (TailLines* lines : {&tail, &shortTail}) {
            const std::size_t count = lines == &shortTail ? kShortCount : 0;
            lines->Set(0, layout.answered, true, count);
            lines->Set(1, layout.correct, true, count);
            lines->Set(2, layout.grade, true, count);
            lines->Set(3, layout.emptyBoxLine, false);
            lines->Set(4, layout.border, false);
            // The empty line after the box: CR LF alone, and nothing more of the run's last
            // line.
            std::memcpy(lines->expected + 5 * (kBoxWidth + 2), "\r\n", 2);
            std::memset(lines->fixed + 5 * (kBoxWidth + 2), 0xFF, 2);
        }
    }
};

const BlockShape& Shape() {
    static const BlockShape shape;
    return shape;
}

// Takes a result file's lines one at a time, in order, and gives each whole block and each
// skipped stretch to the visitor as soon as it is known.
class ResultTextParser {
public:
    explicit ResultTextParser(ResultFileVisitor& visitor)
        : visitor_(visitor), shape_(ReportLayout()), why_(Why()) {}

    // One line without its end; `tooLong` when it was longer than the reader keeps (its text
    // is then empty).
    void Line(std::string_view line, bool tooLong) {
        ++lineNumber_;
        switch (state_) {
            case State::Between:
                if (tooLong || !line.empty()) {
                    if (!tooLong &&
                        (IsBoxLine(line, shape_.border) || EndsInBorder(line, shape_.border))) {
                        // A fragment joined to a border is no whole line lost; the block it
                        // opens is read, or skipped from this line.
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
        if (std::size_t taken = ShapedBlock(block, available); taken > 0) {
            return taken;
        }
        if (available < kBoxWidth || std::memcmp(block, shape_.border.data(), kBoxWidth) != 0) {
            return 0;
        }
        std::string_view lines[kBlockLines];
        std::size_t taken = 0;
        for (std::string_view& line : lines) {
            std::size_t length = LineLength(block + taken, available - taken);
            if (length == kNoLineEnd) {
                return 0;
            }
            line = {block + taken, length};
            taken += length + 1;
            if (length > 0 && line.back() == '\r') {
                line.remove_suffix(1);
            }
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
        lineNumber_ += static_cast<std::int64_t>(kBlockLines);
        visitor_.OnRecord(view);
        return taken;
    }

private:
    enum class State { Between, InBlock, Skipping };

    // WholeBlock for a block in the shape of BlockShape, the one nearly every block has.
    std::size_t ShapedBlock(const char* block, std::size_t available) {
        const BlockShape& shape = blockShape_;
        constexpr std::size_t kHead = sizeof shape.head.expected;
        constexpr std::size_t kTail = sizeof shape.tail.expected;
        if (available <= kHead + kBoxWidth + 2 + kTail) {
            return 0;
        }
        const bool shortHead = shape.shortHead.Match(block);
        if (!shortHead && !shape.head.Match(block)) {
            return 0;
        }
        // The work file's line, with its CR: as long as it is.
        const char* work = block + kHead;
        const void* found =
            std::memchr(work, '\n', std::min(available - kHead - kTail, kLongestTakenLine));
        if (found == nullptr) {
            return 0;
        }
        const auto length = static_cast<std::size_t>(static_cast<const char*>(found) - work);
        const std::string& label = shape.workLabel;
        if (length < kBoxWidth + 1 || work[length - 1] != '\r' || work[length - 2] != '+' ||
            work[length - 3] != ' ' || std::memcmp(work, label.data(), label.size()) != 0) {
            return 0;
        }
        const char* tail = work + length + 1;
        const bool shortTail = shape.shortTail.Match(tail);
        if (!shortTail && !shape.tail.Match(tail)) {
            return 0;
        }
        ResultRecordView view;
        view.workFileName = {work + label.size(), length - 3 - label.size()};
        if (length - 1 == kBoxWidth) {
            view.workFileName = WithoutTrailingBlanks(view.workFileName);
        }
        if (!shape.tail.CountOf(tail, 0, shortTail, view.answeredCount) ||
            !shape.tail.CountOf(tail, 1, shortTail, view.correctCount) ||
            !shape.tail.CountOf(tail, 2, shortTail, view.grade) || view.grade < 1 ||
            view.grade > 5) {
            return 0;
        }
        view.surname = shape.head.Value(block, 2, shortHead);
        view.firstName = shape.head.Value(block, 3, shortHead);
        view.classGroup = shape.head.Value(block, 4, shortHead);
        view.line = lineNumber_ + 1;
        lineNumber_ += static_cast<std::int64_t>(kBlockLines);
        visitor_.OnRecord(view);
        return kHead + length + 1 + kTail;
    }

    static constexpr std::size_t kNoLineEnd = static_cast<std::size_t>(-1);
    // A block's lines longer than this go line by line: a few kibibytes are not worth taking
    // in one go.
    static constexpr std::size_t kLongestTakenLine = 1024;

    // The length of the line at `line`, its LF not counted, or kNoLineEnd when the LF is not
    // within the bytes or the line is long. Most lines of a block are the box's width and
    // CR LF: that is checked first, and the search looks only at the rest of the line.
    static std::size_t LineLength(const char* line, std::size_t available) {
        if (available > kBoxWidth + 1 && line[kBoxWidth + 1] == '\n' &&
            std::memchr(line, '\n', kBoxWidth + 1) == nullptr) {
            return kBoxWidth + 1;
        }
        const void* end = std::memchr(line, '\n', std::min(available, kLongestTakenLine));
        return end == nullptr ? kNoLineEnd
                              : static_cast<std::size_t>(static_cast<const char*>(end) - line);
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

    // Skipping goes on to a line ending in the 60 "+" that is followed by a line that is not
    // empty: one followed by an empty line, or by nothing, closes a block and is passed over.
    // A line with more before the "+" is a torn block's last bytes joined to the next block.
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
        if (!tooLong && (IsBoxLine(line, shape_.border) || EndsInBorder(line, shape_.border))) {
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
        if (++offset_ == static_cast<int>(kBlockLines)) {
            record_.line = blockStart_;
            visitor_.OnRecord(ViewOf(record_));
            state_ = State::Between;
        }
    }

    // The value of a labelled line: the blanks the report padded it with are taken off.
    const std::string* ValueText(std::string_view line, const Field& field,
                                 std::string_view& text) const {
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
        return Count(text, number) ? nullptr : &why_.notANumber;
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

    ResultFileVisitor& visitor_;
    const ResultReportLayout& shape_;
    const Reasons& why_;
    const BlockShape& blockShape_ = Shape();
    State state_ = State::Between;
    std::int64_t lineNumber_ = 0;
    std::int64_t blockStart_ = 0;
    int offset_ = 0;                  // of the next line in the block
    std::int64_t pendingBorder_ = 0;  // a line ending in "+" met while skipping, or 0
    ResultRecord record_;             // reused, so that its texts keep their storage
    ResultFileProblem problem_;
};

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
        while (lineStart < size) {
            const char* line = data + lineStart;
            // Between blocks, a block of the report's own making is taken whole.
            if (std::size_t taken =
                    parser_.Between() ? parser_.WholeBlock(line, size - lineStart) : 0;
                taken > 0) {
                lineStart += taken;
                continue;
            }
            const void* found = std::memchr(line, '\n', size - lineStart);
            if (found == nullptr) {
                break;
            }
            std::size_t length = static_cast<std::size_t>(static_cast<const char*>(found) - line);
            Emit({line, length});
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

}  // namespace

struct ResultStreamParser::Parts {
    explicit Parts(ResultFileVisitor& visitor) : parser(visitor), splitter(parser) {}
    ResultTextParser parser;
    LineSplitter splitter;
};

ResultStreamParser::ResultStreamParser(ResultFileVisitor& visitor)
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

}  // namespace radix
