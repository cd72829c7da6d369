// Converting a report's values into the cells of the table and the CSV: each byte of a text
// through a table of its UTF-8, and, in the compiler's vectors, names of Russian letters a few
// letters at a time and runs of printable ASCII, most of a file name, eight bytes at a time.
#include "core/results/result_cells.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/text/cp1251.h"
#include "core/text/csv.h"

namespace radix {
namespace {

// The UTF-8 of each Windows-1251 byte, taken once from the core's converter; an escaped
// control is four bytes, and no character of the code page takes more than three in UTF-8.
// Each in one word, so that a byte's conversion is one load: its bytes in the low 32 bits, in
// the order they are written, then their count, then the columns they take on a terminal
// (four for an escape, else one).
using ByteTable = std::array<std::uint64_t, 256>;

std::uint32_t CodeOf(std::uint64_t entry) {
    return static_cast<std::uint32_t>(entry);
}
std::size_t LengthOf(std::uint64_t entry) {
    return entry >> 32 & 0xFF;
}
std::size_t ColumnsOf(std::uint64_t entry) {
    return entry >> 40;
}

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
        std::uint32_t code;
        std::memcpy(&code, bytes, 4);
        table[index] = code | std::uint64_t{length} << 32 | std::uint64_t{escaped ? 4u : 1u} << 40;
    }
    return table;
}

const ByteTable& TerminalTable() {
    static const ByteTable table = MakeTable(Escaped::AllControls);
    return table;
}

const ByteTable& CsvTable() {
    static const ByteTable table = MakeTable(Escaped::ControlsButTab);
    return table;
}

// Bytes in the compiler's vectors, which GCC and Clang give on every target: SSE2 on x86-64,
// NEON on ARM, plain registers where there is neither. Each is loaded from the text's own
// bytes only, never past them.
using Eight = unsigned char __attribute__((vector_size(8)));
using Four = unsigned char __attribute__((vector_size(4)));
// Bytes widened, one to a 16-bit lane, which then takes its letter's two bytes of UTF-8.
using EightWide = std::uint16_t __attribute__((vector_size(16)));
using FourWide = std::uint16_t __attribute__((vector_size(8)));

// Whether any lane of a comparison's result is set.
template <typename Lanes>
bool AnySet(const Lanes& lanes) {
    std::uint64_t halves[(sizeof lanes + 7) / 8] = {};
    std::memcpy(halves, &lanes, sizeof lanes);
    std::uint64_t any = 0;
    for (std::uint64_t half : halves) {
        any |= half;
    }
    return any != 0;
}

// Writes the Russian letters (А to я, Ё, ё) at `in`, as many as `Bytes` holds, as their UTF-8
// at `at`, two bytes each; false when a byte is not one. Inlined, as Convert is: called, either
// makes a row a tenth slower (bench/result_rows_bench.cpp).
template <typename Bytes, typename Wide>
[[gnu::always_inline]] inline bool WriteLetterStep(const unsigned char* in, char* at) {
    Bytes bytes;
    std::memcpy(&bytes, in, sizeof bytes);
    const Wide wide = __builtin_convertvector(bytes, Wide);
    const Wide yo = std::bit_cast<Wide>(wide == 0xB8);
    const Wide capitalYo = std::bit_cast<Wide>(wide == 0xA8);
    if (AnySet(~(std::bit_cast<Wide>(wide >= 0xC0) | yo | capitalYo))) {
        return false;
    }
    // А to п (C0 to EF) are D0 90 to D0 BF, р to я (F0 to FF) D1 80 to D1 8F, Ё D0 81, ё D1 91.
    const Wide second = std::bit_cast<Wide>(wide >= 0xF0) | yo;
    const Wide lead = 0xD0 + (second & 1);
    const Wide trail = wide - 0x30 - (second & 0x40) + (yo & (0x91 - (0xB8 - 0x70))) +
                       (capitalYo & (0x81 - (0xA8 - 0x30)));
    const Wide utf8 =
        std::endian::native == std::endian::little ? lead | trail << 8 : lead << 8 | trail;
    std::memcpy(at, &utf8, sizeof utf8);
    return true;
}

// A text of four Russian letters or more, as most surnames and first names are, written in
// steps of eight letters or four, the last step going over some of the one before rather than
// past the text. False when a byte is not a letter; what was written is then written over.
bool WriteLetters(const unsigned char* in, std::size_t count, char* at) {
    if (count >= 8) {
        for (std::size_t done = 0; done < count; done += 8) {
            const std::size_t from = std::min(done, count - 8);
            if (!WriteLetterStep<Eight, EightWide>(in + from, at + 2 * from)) {
                return false;
            }
        }
        return true;
    }
    return count >= 4 && WriteLetterStep<Four, FourWide>(in, at) &&
           WriteLetterStep<Four, FourWide>(in + count - 4, at + 2 * (count - 4));
}

// A text's conversion: its bytes through a table, and what the cells need to know of it.
struct Conversion {
    std::size_t columns = 0;  // on a terminal
    bool quoted = false;      // it holds the separator or a quote, so its CSV cell is quoted
};

// Writes `cp1251` through `table` at `at`, which has room for kMostBytesPerByte bytes a byte,
// and gives the end. In steps of Vectors, a text of Russian letters alone goes in steps of
// several letters, and runs of eight printable ASCII bytes (blank to "~"), the same in both
// code pages and never escaped, are copied as they are; else each byte goes through the table,
// the form those steps must equal. `kCsvCell`: whether a byte is the separator or a quote is
// noted too.
template <CellSteps kSteps, bool kCsvCell>
[[gnu::always_inline]] inline char* Convert(const ByteTable& table, std::string_view cp1251,
                                            char separator, char* at, Conversion& conversion) {
    const auto* in = reinterpret_cast<const unsigned char*>(cp1251.data());
    const auto* end = in + cp1251.size();
    const auto separatorByte = static_cast<unsigned char>(separator);
    // A class begins with its year and a path with "/"; a separator of ASCII is no letter.
    if (kSteps == CellSteps::Vectors && cp1251.size() >= 4 && *in >= 0xA8 &&
        (!kCsvCell || separatorByte < 0x80) && WriteLetters(in, cp1251.size(), at)) {
        conversion.columns += cp1251.size();
        return at + 2 * cp1251.size();
    }
    // Counted here and not through `conversion`, which the bytes written might alias.
    std::size_t columns = 0;
    bool quoted = false;
    // Four bytes stored whatever a byte's length, the next byte's overwriting what is not its
    // own: the room is four bytes a byte.
    const auto throughTable = [&](const unsigned char* until) {
        for (; in != until; ++in) {
            const std::uint64_t entry = table[*in];
            const std::uint32_t code = CodeOf(entry);
            std::memcpy(at, &code, 4);
            at += LengthOf(entry);
            columns += ColumnsOf(entry);
            if constexpr (kCsvCell) {
                quoted |= *in == separatorByte || *in == '"';
            }
        }
    };
    if constexpr (kSteps == CellSteps::Vectors) {
        for (; end - in >= 8;) {
            Eight bytes;
            std::memcpy(&bytes, in, 8);
            // Below a blank and from DEL on, a byte less 0x20 is above 0x5E.
            if (AnySet(bytes - 0x20 > 0x5E)) {
                throughTable(in + 8);
                continue;
            }
            if constexpr (kCsvCell) {
                quoted |= AnySet((bytes == separatorByte) | (bytes == '"'));
            }
            std::memcpy(at, in, 8);
            at += 8;
            in += 8;
            columns += 8;
        }
    }
    throughTable(end);
    conversion.columns += columns;
    conversion.quoted |= quoted;
    return at;
}

template <CellSteps kSteps>
char* WriteTerminalText(std::string_view cp1251, char* at, std::size_t& columns) {
    Conversion conversion;
    at = Convert<kSteps, false>(TerminalTable(), cp1251, 0, at, conversion);
    columns += conversion.columns;
    return at;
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

template <CellSteps kSteps>
char* WriteCsvRow(const ResultRecordView& record, char separator, char* at) {
    const ByteTable& table = CsvTable();
    for (std::string_view text :
         {record.surname, record.firstName, record.classGroup, record.workFileName}) {
        // The guard looks at the first character and the quoting at ASCII characters, which
        // are the same in both code pages.
        char* start = at;
        if (NeedsFormulaGuard(text)) {
            *at++ = '\'';
        }
        Conversion conversion;
        at = Convert<kSteps, true>(table, text, separator, at, conversion);
        if (conversion.quoted) {
            const std::string quoted =
                CsvField({start, static_cast<std::size_t>(at - start)}, separator);
            at = std::copy(quoted.begin(), quoted.end(), start);
        }
        *at++ = separator;
    }
    for (std::int32_t count : {record.answeredCount, record.correctCount, record.grade}) {
        const auto value = static_cast<std::uint32_t>(count);
        if (value < 100) {
            // One digit or two, from the table of two columns, whose blank the one digit drops.
            std::memcpy(at, kTwoColumns.data() + 2 * value + (value < 10), 2);
            at += value < 10 ? 1 : 2;
        } else {
            at = std::to_chars(at, at + kMostDigits, count).ptr;
        }
        *at++ = separator;
    }
    at[-1] = '\r';
    *at++ = '\n';
    return at;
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

// The characters std::to_chars writes for `count`.
std::size_t DigitsOf(std::int32_t count) {
    std::size_t digits = count < 0 ? 2 : 1;
    for (auto magnitude = count < 0 ? 0u - static_cast<std::uint32_t>(count)
                                    : static_cast<std::uint32_t>(count);
         magnitude >= 10; magnitude /= 10) {
        ++digits;
    }
    return digits;
}

template <CellSteps kSteps>
char* WriteTableRow(const ResultRecordView& record, const ResultTableWidths& widths, char* at) {
    const ByteTable& table = TerminalTable();
    const std::string_view texts[] = {record.surname, record.firstName, record.classGroup,
                                      record.workFileName};
    for (std::size_t column = 0; column < 4; ++column) {
        Conversion conversion;
        at = Convert<kSteps, false>(table, texts[column], 0, at, conversion);
        // The padding, and the gap before the next column, in one.
        at = Blanks(
            at,
            (conversion.columns < widths[column] ? widths[column] - conversion.columns : 0) + 2);
    }
    const std::int32_t counts[] = {record.answeredCount, record.correctCount, record.grade};
    for (std::size_t column = 4; column < widths.size(); ++column) {
        const std::int32_t count = counts[column - 4];
        const auto value = static_cast<std::uint32_t>(count);
        // The counts stand on the right; the gap after the work file is already written.
        const std::size_t gap = column > 4 ? 2 : 0;
        if (value < 100 && widths[column] >= 2) {
            // As nearly always: two columns from the table, with no branch on the digits.
            at = Blanks(at, gap + widths[column] - 2);
            std::memcpy(at, kTwoColumns.data() + 2 * value, 2);
            at += 2;
            continue;
        }
        const std::size_t digits = DigitsOf(count);
        at = Blanks(at, gap + (digits < widths[column] ? widths[column] - digits : 0));
        at = std::to_chars(at, at + digits, count).ptr;
    }
    *at++ = '\n';
    return at;
}

}  // namespace

char* WriteTerminalText(std::string_view cp1251, char* at, std::size_t& columns, CellSteps steps) {
    return steps == CellSteps::Vectors ? WriteTerminalText<CellSteps::Vectors>(cp1251, at, columns)
                                       : WriteTerminalText<CellSteps::Bytes>(cp1251, at, columns);
}

std::size_t AppendTerminalText(std::string_view cp1251, std::string& out, CellSteps steps) {
    std::size_t columns = 0;
    TrimTo(out, WriteTerminalText(cp1251, MakeRoom(out, kMostBytesPerByte * cp1251.size()), columns,
                                  steps));
    return columns;
}

void AppendCsvText(std::string_view cp1251, std::string& out, CellSteps steps) {
    Conversion conversion;
    char* at = MakeRoom(out, kMostBytesPerByte * cp1251.size());
    TrimTo(out, steps == CellSteps::Vectors
                    ? Convert<CellSteps::Vectors, false>(CsvTable(), cp1251, 0, at, conversion)
                    : Convert<CellSteps::Bytes, false>(CsvTable(), cp1251, 0, at, conversion));
}

std::size_t TerminalColumns(std::string_view cp1251) {
    const ByteTable& table = TerminalTable();
    std::size_t columns = 0;
    for (char byte : cp1251) {
        columns += ColumnsOf(table[static_cast<unsigned char>(byte)]);
    }
    return columns;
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

char* WriteCsvRow(const ResultRecordView& record, char separator, char* at, CellSteps steps) {
    return steps == CellSteps::Vectors ? WriteCsvRow<CellSteps::Vectors>(record, separator, at)
                                       : WriteCsvRow<CellSteps::Bytes>(record, separator, at);
}

void AppendCsvRow(const ResultRecordView& record, char separator, std::string& out,
                  CellSteps steps) {
    TrimTo(out, WriteCsvRow(record, separator, MakeRoom(out, MostCsvRowBytes(record)), steps));
}

std::size_t MostTableRowBytes(const ResultTableWidths& widths) {
    // The gaps, the texts' padding and the counts with theirs, and the slack of the blanks.
    std::size_t most = 2 * (widths.size() - 1) + 3 * kMostDigits + 1 + kBlanksSlack;
    for (std::size_t width : widths) {
        most += width;
    }
    return most;
}

std::size_t MostTableRowBytes(const ResultRecordView& record, const ResultTableWidths& widths) {
    return MostTableRowBytes(widths) + MostTextBytes(record);
}

char* WriteTableRow(const ResultRecordView& record, const ResultTableWidths& widths, char* at,
                    CellSteps steps) {
    return steps == CellSteps::Vectors ? WriteTableRow<CellSteps::Vectors>(record, widths, at)
                                       : WriteTableRow<CellSteps::Bytes>(record, widths, at);
}

}  // namespace radix
