// Converting a report's values into the cells of the table and the CSV.
#include "core/results/result_cells.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <emmintrin.h>

#include "core/text/cp1251.h"
#include "core/text/csv.h"

namespace radix {
namespace {

// The UTF-8 of each Windows-1251 byte, taken once from the core's converter; an escaped
// control is four bytes, and no character of the code page takes more than three in UTF-8.
// Apart, so that converting a byte is three loads and a store, with no unpacking.
struct ByteTable {
    std::array<std::uint32_t, 256> code;  // the bytes in the order they are written
    std::array<std::uint8_t, 256> length;
    // The terminal's: the columns a byte takes beyond one (an escape takes four). The CSV's:
    // none, as a cell's columns are not counted.
    std::array<std::uint8_t, 256> extra;
};

// The code point of a single UTF-8 character of at most two bytes, or -1.
int CodePoint(const std::string& utf8) {
    if (utf8.size() == 1) {
        return static_cast<unsigned char>(utf8[0]);
    }
    if (utf8.size() == 2) {
        return (static_cast<unsigned char>(utf8[0]) & 0x1F) << 6 |
               (static_cast<unsigned char>(utf8[1]) & 0x3F);
    }
    return -1;
}

bool IsControl(int codePoint) {
    return (codePoint >= 0 && codePoint < 0x20) || (codePoint >= 0x7F && codePoint < 0xA0);
}

// Which controls a table shows escaped: the terminal's all of them; the CSV's all but TAB,
// which a spreadsheet reads as text and a terminal shows as blanks.
enum class Escaped { AllControls, ControlsButTab };

// The UTF-8 of each of the 256 bytes, split out of one conversion of them all: a conversion
// opens the converter, which costs more than the rest of making a table.
std::array<std::string, 256> ByteUtf8() {
    std::string all(256, '\0');
    for (int byte = 0; byte < 256; ++byte) {
        all[static_cast<std::size_t>(byte)] = static_cast<char>(byte);
    }
    const std::string utf8 = Cp1251ToUtf8(all);
    std::array<std::string, 256> codes;
    std::size_t at = 0;
    for (std::string& code : codes) {
        // Each byte gives one character, and the converter writes valid UTF-8.
        const auto lead = at < utf8.size() ? static_cast<unsigned char>(utf8[at]) : 0;
        const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        code = utf8.substr(std::min(at, utf8.size()), length);
        at += length;
    }
    if (at != utf8.size()) {
        // Not one character a byte after all: each converted on its own.
        for (int byte = 0; byte < 256; ++byte) {
            codes[static_cast<std::size_t>(byte)] =
                Cp1251ToUtf8(std::string(1, static_cast<char>(byte)));
        }
    }
    return codes;
}

ByteTable MakeTable(Escaped escapes) {
    static const std::array<std::string, 256> codes = ByteUtf8();
    ByteTable table;
    for (int byte = 0; byte < 256; ++byte) {
        std::string utf8 = codes[static_cast<std::size_t>(byte)];
        const bool escaped =
            IsControl(CodePoint(utf8)) && (escapes == Escaped::AllControls || byte != '\t');
        if (escaped) {
            char text[8];
            std::snprintf(text, sizeof text, "\\x%02X", CodePoint(utf8));
            utf8 = text;
        }
        const auto index = static_cast<std::size_t>(byte);
        const std::size_t length = std::min<std::size_t>(utf8.size(), 4);
        char bytes[4] = {};
        std::memcpy(bytes, utf8.data(), length);
        std::memcpy(&table.code[index], bytes, 4);
        table.length[index] = static_cast<std::uint8_t>(length);
        // An escape is four ASCII characters; any other byte gives one character.
        table.extra[index] = escapes == Escaped::AllControls && escaped ? 3 : 0;
    }
    return table;
}

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Whether the eight bytes are all printable ASCII (blank to "~"), the same in both code pages
// and never escaped: most of a file name is, and is copied eight bytes at a time.
bool AllPrintableAscii(std::uint64_t eight) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    // Bytes below 0x20, and bytes equal to 0x7F, set their high bit in these.
    const std::uint64_t belowBlank = (eight - 0x20 * kOnes) & ~eight;
    const std::uint64_t del = eight ^ (0x7F * kOnes);
    const std::uint64_t isDel = (del - kOnes) & ~del;
    return ((eight | belowBlank | isDel) & kHighBits) == 0;
}

// One byte through the table: four bytes stored whatever its length, the next byte's overwriting
// what is not its own, as the room for a text is four bytes a byte.
[[gnu::always_inline]] inline void WriteOne(const ByteTable& table, const unsigned char*& in,
                                            char*& at, std::size_t& extra) {
    const unsigned char byte = *in++;
    std::memcpy(at, &table.code[byte], 4);
    at += table.length[byte];
    extra += table.extra[byte];
}

// The room a row leaves after each text for WriteLetters, which stores 32 bytes whatever the
// text's length.
constexpr std::size_t kLettersSlack = 32;

// Whether a text's bytes may be read past its end, within its page: not where a sanitizer
// would take that for an error.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kReadPastText = false;
#elif defined(__has_feature)
constexpr bool kReadPastText =
    !__has_feature(address_sanitizer) && !__has_feature(thread_sanitizer);
#else
constexpr bool kReadPastText = true;
#endif

// The sixteen bytes from `in`, of which the first `count` are the text's. They are read in
// place when all sixteen lie in the page of the first, which is then mapped whole: the bytes
// past the text are read but never used. Else they are copied.
[[gnu::always_inline]] inline __m128i Load16(const unsigned char* in, std::size_t count) {
    constexpr std::uintptr_t kPage = 4096;
    if (kReadPastText && (reinterpret_cast<std::uintptr_t>(in) & (kPage - 1)) <= kPage - 16) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    }
    alignas(16) unsigned char copy[16] = {};
    std::memcpy(copy, in, count);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(copy));
}

// 0xFF for each of the first `count` of sixteen lanes, from 16 - count here.
constexpr std::array<unsigned char, 32> kFirstLanes = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// A text of one to sixteen Russian letters (А to я, Ё, ё), as most surnames and first names
// are, converted in one step of SSE2, which every x86-64 processor has: each letter is two
// bytes in UTF-8, computed rather than looked up. False, with nothing written, when a byte is
// not a letter. Stores 32 bytes: the room needs kLettersSlack past the text.
[[gnu::always_inline]] inline bool WriteLetters(const unsigned char* in, std::size_t count,
                                                char*& at) {
    const auto byte = [](unsigned value) { return _mm_set1_epi8(static_cast<char>(value)); };
    const __m128i bytes = Load16(in, count);
    const __m128i inText =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kFirstLanes.data() + 16 - count));
    const __m128i yo = _mm_cmpeq_epi8(bytes, byte(0xB8));
    const __m128i capitalYo = _mm_cmpeq_epi8(bytes, byte(0xA8));
    const __m128i letter = _mm_cmpeq_epi8(_mm_max_epu8(bytes, byte(0xC0)), bytes);
    const __m128i letters = _mm_or_si128(_mm_or_si128(letter, yo), capitalYo);
    if (_mm_movemask_epi8(_mm_or_si128(letters, _mm_xor_si128(inText, byte(0xFF)))) != 0xFFFF) {
        return false;
    }
    // А to п (0xC0 to 0xEF) are D0 90 to D0 BF, р to я D1 80 to D1 8F, Ё D0 81, ё D1 91.
    const __m128i upper = _mm_or_si128(_mm_cmpeq_epi8(_mm_max_epu8(bytes, byte(0xF0)), bytes), yo);
    const __m128i lead = _mm_add_epi8(byte(0xD0), _mm_and_si128(upper, byte(1)));
    __m128i trail = _mm_sub_epi8(_mm_sub_epi8(bytes, byte(0x30)), _mm_and_si128(upper, byte(0x40)));
    trail = _mm_add_epi8(trail, _mm_or_si128(_mm_and_si128(yo, byte(0x91 - (0xB8 - 0x70))),
                                             _mm_and_si128(capitalYo, byte(0x81 - (0xA8 - 0x30)))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_unpacklo_epi8(lead, trail));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16), _mm_unpackhi_epi8(lead, trail));
    at += 2 * count;
    return true;
}

// Writes the text through `table` at `at`; gives the end, and adds to `extra` what the table
// says of its bytes.
// `kLetters`: the room has kLettersSlack past the text, and a text of letters only goes in one
// step.
template <Escaped kEscapes, bool kLetters = false>
[[gnu::always_inline]] inline char* WriteThrough(const ByteTable& table, std::string_view cp1251,
                                                 char* at, std::size_t& extra) {
    const auto* in = reinterpret_cast<const unsigned char*>(cp1251.data());
    const auto* end = in + cp1251.size();
    if constexpr (kLetters) {
        // Only a text that begins with a letter may be letters alone: a class begins with its
        // year, a path with "/".
        if (cp1251.size() - 1 < 16 && *in >= 0xA8 && WriteLetters(in, cp1251.size(), at)) {
            return at;
        }
    }
    // Counted here and not through `extra`, which the bytes written might alias.
    std::size_t counted = 0;
    // Eight bytes at a time: copied as they are when all are printable ASCII, else each through
    // the table, without looking again at eight bytes from each of them.
    while (end - in >= 8) {
        std::uint64_t eight;
        std::memcpy(&eight, in, 8);
        if (AllPrintableAscii(eight)) {
            std::memcpy(at, in, 8);
            at += 8;
            in += 8;
            continue;
        }
        for (int byte = 0; byte < 8; ++byte) {
            WriteOne(table, in, at, counted);
        }
    }
    // A file name's extension, most often.
    if (end - in >= 4) {
        std::uint32_t four;
        std::memcpy(&four, in, 4);
        if (AllPrintableAscii(four | std::uint64_t{0x20202020} << 32)) {
            std::memcpy(at, in, 4);
            at += 4;
            in += 4;
        }
    }
    while (in != end) {
        WriteOne(table, in, at, counted);
    }
    extra += counted;
    return at;
}

const ByteTable& TerminalTable() {
    static const ByteTable table = MakeTable(Escaped::AllControls);
    return table;
}

const ByteTable& CsvTable() {
    static const ByteTable table = MakeTable(Escaped::ControlsButTab);
    return table;
}

// Each count below a hundred in two columns (" 0" to "99"): two bytes copied rather than
// digits divided out.
constexpr std::array<char, 200> kTwoColumns = [] {
    std::array<char, 200> columns{};
    for (std::size_t count = 0; count < 100; ++count) {
        columns[2 * count] = count < 10 ? ' ' : static_cast<char>('0' + count / 10);
        columns[2 * count + 1] = static_cast<char>('0' + count % 10);
    }
    return columns;
}();

// Makes room in `out` for `most` bytes more, and gives where they start; TrimTo then cuts
// `out` to what was written. One resize a row rather than several a value.
char* MakeRoom(std::string& out, std::size_t most) {
    const std::size_t start = out.size();
    out.resize(start + most);
    return out.data() + start;
}

void TrimTo(std::string& out, const char* end) {
    out.resize(static_cast<std::size_t>(end - out.data()));
}

}  // namespace

char* WriteTerminalText(std::string_view cp1251, char* at, std::size_t& columns) {
    std::size_t extra = 0;
    at = WriteThrough<Escaped::AllControls>(TerminalTable(), cp1251, at, extra);
    columns += cp1251.size() + extra;
    return at;
}

std::size_t AppendTerminalText(std::string_view cp1251, std::string& out) {
    std::size_t columns = 0;
    TrimTo(out,
           WriteTerminalText(cp1251, MakeRoom(out, kMostBytesPerByte * cp1251.size()), columns));
    return columns;
}

void AppendCsvText(std::string_view cp1251, std::string& out) {
    std::size_t marks = 0;
    TrimTo(out, WriteThrough<Escaped::ControlsButTab>(
                    CsvTable(), cp1251, MakeRoom(out, kMostBytesPerByte * cp1251.size()), marks));
}

const std::vector<std::string>& ResultHeader() {
    static const std::vector<std::string> header = {"Фамилия", "Имя",    "Класс", "Файл работы",
                                                    "Ответов", "Верных", "Оценка"};
    return header;
}

std::size_t MostCsvRowBytes(const ResultRecordView& record) {
    // Each text at its longest with its guard, its quotes, a quote more for each of its bytes
    // and its separator; the counts; CR LF; the letters' slack.
    std::size_t most = 3 * (kMostDigits + 1) + 1 + kLettersSlack;
    for (std::string_view text :
         {record.surname, record.firstName, record.classGroup, record.workFileName}) {
        most += 3 + (kMostBytesPerByte + 1) * text.size() + 1;
    }
    return most;
}

namespace {

// Whether the text holds the separator or a quote, sixteen bytes at a time.
bool HoldsSeparatorOrQuote(std::string_view cp1251, char separator) {
    const auto* in = reinterpret_cast<const unsigned char*>(cp1251.data());
    const auto* end = in + cp1251.size();
    const __m128i separators = _mm_set1_epi8(separator);
    const __m128i quotes = _mm_set1_epi8('"');
    auto holds = [&](__m128i bytes) {
        return _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, separators), _mm_cmpeq_epi8(bytes, quotes)));
    };
    for (; end - in >= 16; in += 16) {
        if (holds(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in))) != 0) {
            return true;
        }
    }
    const auto left = static_cast<std::size_t>(end - in);
    return left > 0 && (holds(Load16(in, left)) & ((1 << left) - 1)) != 0;
}

// A text of a CSV cell converted at `at`; `needsQuotes` is set when it holds the separator or
// a quote (CR and LF are controls, shown escaped).
[[gnu::always_inline]] inline char* WriteCsvText(const ByteTable& table, std::string_view cp1251,
                                                 char separator, char* at, bool& needsQuotes) {
    const auto* in = reinterpret_cast<const unsigned char*>(cp1251.data());
    // A text of letters alone, as most names are, holds no separator of ASCII.
    if (cp1251.size() - 1 < 16 && *in >= 0xA8 && WriteLetters(in, cp1251.size(), at)) {
        needsQuotes = static_cast<unsigned char>(separator) >= 0x80 &&
                      HoldsSeparatorOrQuote(cp1251, separator);
        return at;
    }
    needsQuotes = HoldsSeparatorOrQuote(cp1251, separator);
    std::size_t columns = 0;
    return WriteThrough<Escaped::ControlsButTab>(table, cp1251, at, columns);
}

}  // namespace

char* WriteCsvRow(const ResultRecordView& record, char separator, char* at) {
    const ByteTable& table = CsvTable();
    // Each cell written on its own, not in a loop: the compiler then keeps what each needs in
    // registers.
    const auto cell = [&](std::string_view text) {
        // The guard looks at the first character and the quoting at ASCII characters, which
        // are the same in both code pages.
        char* start = at;
        if (NeedsFormulaGuard(text)) {
            *at++ = '\'';
        }
        bool needsQuotes = false;
        at = WriteCsvText(table, text, separator, at, needsQuotes);
        if (needsQuotes) {
            const std::string quoted =
                CsvField({start, static_cast<std::size_t>(at - start)}, separator);
            at = std::copy(quoted.begin(), quoted.end(), start);
        }
        *at++ = separator;
    };
    cell(record.surname);
    cell(record.firstName);
    cell(record.classGroup);
    cell(record.workFileName);
    const std::int32_t counts[] = {record.answeredCount, record.correctCount, record.grade};
    for (std::int32_t number : counts) {
        const auto count = static_cast<std::uint32_t>(number);
        if (count < 100) {
            // One digit or two, from the table of two columns, whose blank the one digit drops.
            std::memcpy(at, kTwoColumns.data() + 2 * count + (count < 10), 2);
            at += count < 10 ? 1 : 2;
        } else {
            at = std::to_chars(at, at + kMostDigits, number).ptr;
        }
        *at++ = separator;
    }
    at[-1] = '\r';
    *at++ = '\n';
    return at;
}

namespace {

// Blanks are written sixteen at a time, up to fifteen past the count, into the slack the room
// of a row leaves: most gaps are a few bytes, where a call to memset costs more than the bytes.
constexpr std::size_t kBlanksSlack = 16;

[[gnu::always_inline]] inline char* Blanks(char* at, std::size_t count) {
    constexpr char kSixteen[kBlanksSlack + 1] = "                ";
    for (std::size_t done = 0; done < count; done += kBlanksSlack) {
        std::memcpy(at + done, kSixteen, kBlanksSlack);
    }
    return at + count;
}

// A count right-aligned in `width` columns. Most are below a hundred, written without a
// division loop; the digits go in place, as digits written aside and copied on in one load
// are read back before the processor has them, which stalls it.
[[gnu::always_inline]] inline char* RightAligned(std::int32_t count, std::size_t width, char* at) {
    if (static_cast<std::uint32_t>(count) < 100) {
        const auto value = static_cast<unsigned>(count);
        const std::size_t digits = value < 10 ? 1 : 2;
        if (digits < width) {
            at = Blanks(at, width - digits);
        }
        if (digits == 2) {
            *at++ = static_cast<char>('0' + value / 10);
        }
        *at++ = static_cast<char>('0' + value % 10);
        return at;
    }
    char digits[kMostDigits];
    const auto length =
        static_cast<std::size_t>(std::to_chars(digits, digits + kMostDigits, count).ptr - digits);
    if (length < width) {
        at = Blanks(at, width - length);
    }
    std::memcpy(at, digits, length);
    return at + length;
}

}  // namespace

namespace {

// Whether any of the first `count` of the sixteen bytes is below a blank or DEL.
[[gnu::always_inline]] inline bool HasAsciiControl(__m128i bytes, std::size_t count) {
    const __m128i belowBlank = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
    const __m128i del = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F));
    const __m128i inText =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kFirstLanes.data() + 16 - count));
    return _mm_movemask_epi8(_mm_and_si128(_mm_or_si128(belowBlank, del), inText)) != 0;
}

// Whether only ASCII controls take more than a column in `table`, as in the code page's, so
// that a text without them takes a column a byte.
bool OnlyAsciiControlsWiden(const ByteTable& table) {
    for (int byte = 0x20; byte < 0x100; ++byte) {
        if (byte != 0x7F && table.extra[static_cast<std::size_t>(byte)] != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::size_t TerminalColumns(std::string_view cp1251) {
    const ByteTable& table = TerminalTable();
    static const bool onlyAsciiControlsWiden = OnlyAsciiControlsWiden(table);
    std::size_t columns = cp1251.size();
    const auto* in = reinterpret_cast<const unsigned char*>(cp1251.data());
    const auto* end = in + cp1251.size();
    if (onlyAsciiControlsWiden) {
        // Nearly no text holds a control: sixteen bytes are looked at at once for one.
        while (end - in >= 16 &&
               !HasAsciiControl(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), 16)) {
            in += 16;
        }
        const auto left = static_cast<std::size_t>(end - in);
        if (left < 16 && (left == 0 || !HasAsciiControl(Load16(in, left), left))) {
            return columns;
        }
    }
    for (; in != end; ++in) {
        columns += table.extra[*in];
    }
    return columns;
}

std::size_t MostTableRowBytes(const ResultTableWidths& widths) {
    // The gaps, the texts' padding and the counts with theirs, and the slack of the blanks and
    // of the letters.
    std::size_t most = 2 * (widths.size() - 1) + 3 * kMostDigits + 1 + kBlanksSlack + kLettersSlack;
    for (std::size_t width : widths) {
        most += width;
    }
    return most;
}

std::size_t MostTableRowBytes(const ResultRecordView& record, const ResultTableWidths& widths) {
    return MostTableRowBytes(widths) + MostTextBytes(record);
}

namespace {

// The counts' part of a row, from the gap before the first count to the LF, when it takes at
// most kTailBytes and each count is below a hundred in a column of two or more, as nearly
// always: blanks stored at once and the digits put in their places, with no branch on how many
// digits a count has.
constexpr std::size_t kTailBytes = 2 * kBlanksSlack;

[[gnu::always_inline]] inline bool WriteShortCounts(const ResultRecordView& record,
                                                    const ResultTableWidths& widths, char*& at) {
    const std::size_t bytes = 3 * 2 + widths[4] + widths[5] + widths[6] + 1;
    const auto answered = static_cast<std::uint32_t>(record.answeredCount);
    const auto correct = static_cast<std::uint32_t>(record.correctCount);
    const auto grade = static_cast<std::uint32_t>(record.grade);
    // A count below zero is above a hundred here; a column narrower than two digits may be
    // pushed right by its count.
    if (bytes > kTailBytes || answered >= 100 || correct >= 100 || grade >= 100 ||
        std::min({widths[4], widths[5], widths[6]}) < 2) {
        return false;
    }
    Blanks(at, kTailBytes);
    std::size_t last = 0;  // where a count's last digit goes
    for (const auto& [count, width] :
         {std::pair{answered, widths[4]}, std::pair{correct, widths[5]},
          std::pair{grade, widths[6]}}) {
        last += 2 + width;
        std::memcpy(at + last - 2, kTwoColumns.data() + 2 * count, 2);
    }
    at[bytes - 1] = '\n';
    at += bytes;
    return true;
}

}  // namespace

char* WriteTableRow(const ResultRecordView& record, const ResultTableWidths& widths, char* at) {
    const ByteTable& table = TerminalTable();
    // Each column written on its own, not in a loop: the compiler then keeps what each needs in
    // registers.
    const auto text = [&](std::string_view cp1251, std::size_t width, std::size_t gap) {
        std::size_t extra = 0;
        at = WriteThrough<Escaped::AllControls, true>(table, cp1251, at, extra);
        const std::size_t columns = cp1251.size() + extra;
        // The padding, and the gap before the next text, in one.
        at = Blanks(at, (columns < width ? width - columns : 0) + gap);
    };
    text(record.surname, widths[0], 2);
    text(record.firstName, widths[1], 2);
    text(record.classGroup, widths[2], 2);
    text(record.workFileName, widths[3], 0);
    if (WriteShortCounts(record, widths, at)) {
        return at;
    }
    const std::int32_t counts[] = {record.answeredCount, record.correctCount, record.grade};
    for (std::size_t column = 4; column < widths.size(); ++column) {
        at = Blanks(at, 2);
        at = RightAligned(counts[column - 4], widths[column], at);
    }
    *at++ = '\n';
    return at;
}

void AppendCsvRow(const ResultRecordView& record, char separator, std::string& out) {
    TrimTo(out, WriteCsvRow(record, separator, MakeRoom(out, MostCsvRowBytes(record))));
}

}  // namespace radix
