// Converting a report's values into the cells of the table and the CSV.
#include "core/result_cells.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/cp1251.h"
#include "core/csv.h"

namespace radix {
namespace {

// The UTF-8 of each Windows-1251 byte, taken once from the core's converter; an escaped
// control is four bytes, and no character of the code page takes more than three in UTF-8.
struct ByteTable {
    // Eight bytes, so that one load fetches an entry.
    struct alignas(8) Code {
        char bytes[4];
        std::uint8_t length;
        std::uint8_t columns;
    };
    std::array<Code, 256> code;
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

ByteTable MakeTable(Escaped escapes) {
    ByteTable table;
    for (int byte = 0; byte < 256; ++byte) {
        std::string utf8 = Cp1251ToUtf8(std::string(1, static_cast<char>(byte)));
        const bool escaped =
            IsControl(CodePoint(utf8)) && (escapes == Escaped::AllControls || byte != '\t');
        if (escaped) {
            char text[8];
            std::snprintf(text, sizeof text, "\\x%02X", CodePoint(utf8));
            utf8 = text;
        }
        ByteTable::Code& code = table.code[static_cast<std::size_t>(byte)];
        code = {};
        code.length = static_cast<std::uint8_t>(std::min<std::size_t>(utf8.size(), 4));
        std::memcpy(code.bytes, utf8.data(), code.length);
        // An escape is four ASCII characters; any other byte gives one character.
        code.columns = escaped ? 4 : 1;
    }
    return table;
}

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
// The letters' shortcut below puts bytes in the order a little-endian load gives them.
constexpr bool kLittleEndian = std::endian::native == std::endian::little;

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

// The four bytes of a 32-bit value spread to every other byte: 0xDDCCBBAA gives
// 0x00DD00CC00BB00AA.
std::uint64_t Spread(std::uint64_t four) {
    four = (four | four << 16) & 0x0000FFFF0000FFFFULL;
    return (four | four << 8) & 0x00FF00FF00FF00FFULL;
}

// Whether each of the bytes is a Russian letter of "А" to "я" (0xC0 to 0xFF), whose UTF-8 is
// two bytes worked out from it: D0 and the byte less 0x30, or D1 and less 0x70 from "р"
// (0xF0) on. Most of a name is such letters, written here four or eight at a time.
bool AllLetters(std::uint64_t bytes, std::uint64_t highBits) {
    return (bytes & bytes << 1 & highBits) == highBits;
}

// Writes the UTF-8 of the eight (or, with the high half 0, four) letters in `bytes`.
char* WriteLetters(std::uint64_t bytes, std::size_t count, char* at) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    // One in each byte from "р" on: its four high bits set.
    const std::uint64_t fromEr = (bytes & bytes << 1 & bytes << 2 & bytes << 3 & kHighBits) >> 7;
    const std::uint64_t lead = 0xD0 * kOnes + fromEr;
    const std::uint64_t trail = bytes - 0x30 * kOnes - (fromEr << 6);
    const std::uint64_t low = Spread(lead & 0xFFFFFFFF) | Spread(trail & 0xFFFFFFFF) << 8;
    std::memcpy(at, &low, 8);
    if (count == 8) {
        const std::uint64_t high = Spread(lead >> 32) | Spread(trail >> 32) << 8;
        std::memcpy(at + 8, &high, 8);
    }
    return at + 2 * count;
}

char* WriteThrough(const ByteTable& table, std::string_view cp1251, char* at,
                   std::size_t& columns) {
    const char* in = cp1251.data();
    const char* end = in + cp1251.size();
    // Counted here and not through `columns`, which the bytes written might alias.
    std::size_t counted = 0;
    auto one = [&table, &in, &at, &counted] {
        const ByteTable::Code& code = table.code[static_cast<unsigned char>(*in++)];
        std::memcpy(at, code.bytes, 4);
        at += code.length;
        counted += code.columns;
    };
    // Eight bytes at a time: copied as they are when all are printable ASCII, else each through
    // the table, without looking again at eight bytes from each of them.
    while (end - in >= 8) {
        std::uint64_t eight;
        std::memcpy(&eight, in, 8);
        if (AllPrintableAscii(eight)) {
            std::memcpy(at, in, 8);
            at += 8;
            in += 8;
            counted += 8;
            continue;
        }
        if (kLittleEndian && AllLetters(eight, kHighBits)) {
            at = WriteLetters(eight, 8, at);
            in += 8;
            counted += 8;
            continue;
        }
        for (int byte = 0; byte < 8; ++byte) {
            one();
        }
    }
    if (end - in >= 4) {
        std::uint32_t four;
        std::memcpy(&four, in, 4);
        if (kLittleEndian && AllLetters(four, kHighBits & 0xFFFFFFFF)) {
            at = WriteLetters(four, 4, at);
            in += 4;
            counted += 4;
        }
    }
    while (in != end) {
        one();
    }
    columns += counted;
    return at;
}

// Not zero when any of the eight bytes is `byte`.
std::uint64_t FindsByte(std::uint64_t eight, char byte) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    const std::uint64_t same = eight ^ (kOnes * static_cast<unsigned char>(byte));
    return (same - kOnes) & ~same & kHighBits;
}

const ByteTable& TerminalTable() {
    static const ByteTable table = MakeTable(Escaped::AllControls);
    return table;
}

const ByteTable& CsvTable() {
    static const ByteTable table = MakeTable(Escaped::ControlsButTab);
    return table;
}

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
    return WriteThrough(TerminalTable(), cp1251, at, columns);
}

std::size_t AppendTerminalText(std::string_view cp1251, std::string& out) {
    std::size_t columns = 0;
    TrimTo(out,
           WriteTerminalText(cp1251, MakeRoom(out, kMostBytesPerByte * cp1251.size()), columns));
    return columns;
}

void AppendCsvText(std::string_view cp1251, std::string& out) {
    std::size_t columns = 0;
    TrimTo(out, WriteThrough(CsvTable(), cp1251, MakeRoom(out, kMostBytesPerByte * cp1251.size()),
                             columns));
}

const std::vector<std::string>& ResultHeader() {
    static const std::vector<std::string> header = {"Фамилия", "Имя",    "Класс", "Файл работы",
                                                    "Ответов", "Верных", "Оценка"};
    return header;
}

std::size_t MostCsvRowBytes(const ResultRecordView& record) {
    // Each text at its longest with its guard, its quotes, a quote more for each of its bytes
    // and its separator; the counts; CR LF.
    std::size_t most = 3 * (kMostDigits + 1) + 1;
    for (std::string_view text :
         {record.surname, record.firstName, record.classGroup, record.workFileName}) {
        most += 3 + (kMostBytesPerByte + 1) * text.size() + 1;
    }
    return most;
}

namespace {

// A text of a CSV cell converted at `at`; `needsQuotes` is set when it holds the separator or
// a quote (CR and LF are controls, shown escaped). Found while converting, eight bytes at a
// time, since nearly no text needs quotes.
char* WriteCsvText(std::string_view cp1251, char separator, char* at, bool& needsQuotes) {
    const ByteTable& table = CsvTable();
    const char* in = cp1251.data();
    const char* end = in + cp1251.size();
    bool special = false;
    auto one = [&table, &in, &at, &special, separator] {
        special |= (*in == separator) | (*in == '"');
        const ByteTable::Code& code = table.code[static_cast<unsigned char>(*in++)];
        std::memcpy(at, code.bytes, 4);
        at += code.length;
    };
    while (end - in >= 8) {
        std::uint64_t eight;
        std::memcpy(&eight, in, 8);
        if (AllPrintableAscii(eight)) {
            special |= (FindsByte(eight, separator) | FindsByte(eight, '"')) != 0;
            std::memcpy(at, in, 8);
            at += 8;
            in += 8;
            continue;
        }
        if (kLittleEndian && AllLetters(eight, kHighBits)) {
            at = WriteLetters(eight, 8, at);
            in += 8;
            continue;
        }
        for (int byte = 0; byte < 8; ++byte) {
            one();
        }
    }
    if (end - in >= 4) {
        std::uint32_t four;
        std::memcpy(&four, in, 4);
        if (kLittleEndian && AllLetters(four, kHighBits & 0xFFFFFFFF)) {
            at = WriteLetters(four, 4, at);
            in += 4;
        }
    }
    while (in != end) {
        one();
    }
    needsQuotes = special;
    return at;
}

}  // namespace

char* WriteCsvRow(const ResultRecordView& record, char separator, char* at) {
    for (std::string_view text :
         {record.surname, record.firstName, record.classGroup, record.workFileName}) {
        // The guard looks at the first character and the quoting at ASCII characters, which
        // are the same in both code pages.
        char* start = at;
        if (NeedsFormulaGuard(text)) {
            *at++ = '\'';
        }
        bool needsQuotes = false;
        at = WriteCsvText(text, separator, at, needsQuotes);
        if (needsQuotes) {
            const std::string quoted =
                CsvField({start, static_cast<std::size_t>(at - start)}, separator);
            at = std::copy(quoted.begin(), quoted.end(), start);
        }
        *at++ = separator;
    }
    for (std::int32_t number : {record.answeredCount, record.correctCount, record.grade}) {
        at = std::to_chars(at, at + kMostDigits, number).ptr;
        *at++ = separator;
    }
    at[-1] = '\r';
    *at++ = '\n';
    return at;
}

void AppendCsvRow(const ResultRecordView& record, char separator, std::string& out) {
    TrimTo(out, WriteCsvRow(record, separator, MakeRoom(out, MostCsvRowBytes(record))));
}

}  // namespace radix
