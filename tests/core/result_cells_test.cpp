// The cells of the table and the CSV against a byte at a time through the core's converter,
// over texts where the eight-byte copying of printable ASCII meets every other kind of byte.
#include "core/results/result_cells.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "core/text/cp1251.h"
#include "core/text/csv.h"

namespace radix {
namespace {

// The terminal form, one byte at a time: controls as \xHH of their code point; the CSV's
// form keeps TAB.
std::string TerminalByBytes(const std::string& cp1251, bool keepTab = false) {
    std::string out;
    for (char byte : cp1251) {
        if (keepTab && byte == '\t') {
            out += byte;
            continue;
        }
        std::string utf8 = Cp1251ToUtf8(std::string(1, byte));
        const unsigned char first = static_cast<unsigned char>(utf8[0]);
        int codePoint = utf8.size() == 1 ? first
                        : utf8.size() == 2
                            ? (first & 0x1F) << 6 | (static_cast<unsigned char>(utf8[1]) & 0x3F)
                            : -1;
        if ((codePoint >= 0 && codePoint < 0x20) || (codePoint >= 0x7F && codePoint < 0xA0)) {
            char text[8];
            std::snprintf(text, sizeof text, "\\x%02X", codePoint);
            utf8 = text;
        }
        out += utf8;
    }
    return out;
}

// The table row and the CSV row of a report whose surname is `surname`, its other values
// short and plain: each row is the surname's cell and then these.
const std::string kTableRowEnd = "  a  b  c   1   2   3\n";
const std::string kCsvRowEnd = ";a;b;c;1;2;3\r\n";

std::pair<std::string, std::string> RowsOf(std::string_view surname) {
    const ResultRecordView record{surname, "a", "b", "c", 1, 2, 3, 1};
    const ResultTableWidths widths = {0, 1, 1, 1, 2, 2, 2};
    std::string table(MostTableRowBytes(record, widths), '#');
    table.resize(
        static_cast<std::size_t>(WriteTableRow(record, widths, table.data()) - table.data()));
    std::string csv(MostCsvRowBytes(record), '#');
    csv.resize(static_cast<std::size_t>(WriteCsvRow(record, ';', csv.data()) - csv.data()));
    return {table, csv};
}

// Each of the 256 bytes alone, and all of them in a row, as the converter gives it alone.
TEST(ResultCellsTest, EveryByteConvertsAsOnItsOwn) {
    std::string all;
    for (int code = 0; code < 256; ++code) {
        const std::string byte(1, static_cast<char>(code));
        all += byte;
        std::string shown;
        AppendTerminalText(byte, shown);
        EXPECT_EQ(shown, TerminalByBytes(byte)) << code;
        std::string csv;
        AppendCsvText(byte, csv);
        EXPECT_EQ(csv, TerminalByBytes(byte, true)) << code;
    }
    std::string shown;
    AppendTerminalText(all, shown);
    EXPECT_EQ(shown, TerminalByBytes(all));
}

// ASCII runs of every length up to two of the widest steps, with one byte of each kind at
// every place: converted, and their columns counted.
TEST(ResultCellsTest, TextsConvertAsByteByByteWhereverTheOddByteFalls) {
    const char odd[] = {'\x1B', '\x7F', '\x1F', '\t',   ' ',   '~',
                        '\x80', '\x98', '\xC0', '\xFF', '\x00'};
    for (std::size_t length = 0; length <= 33; ++length) {
        for (char byte : odd) {
            for (std::size_t at = 0; at <= length; ++at) {
                std::string text(length, 'a');
                text.insert(at, 1, byte);
                std::string shown = "<";
                std::size_t columns = AppendTerminalText(text, shown);
                EXPECT_EQ(shown, "<" + TerminalByBytes(text)) << length << ' ' << at;
                std::size_t escapes = TerminalByBytes(text).find("\\x") != std::string::npos;
                EXPECT_EQ(columns, text.size() + 3 * escapes) << length << ' ' << at;
                EXPECT_EQ(TerminalColumns(text), columns) << length << ' ' << at;
                std::string csv = "<";
                AppendCsvText(text, csv);
                EXPECT_EQ(csv, "<" + TerminalByBytes(text, true)) << length << ' ' << at;
            }
        }
    }
}

// Runs of Russian letters, taken four and eight at a time, of every length up to two words and
// from every letter on, with a byte that is not one ("ё", "Ё", ASCII, a control, the bytes
// next to the letters' range) at every place.
TEST(ResultCellsTest, LettersConvertAsByteByByteWhereverTheOddByteFalls) {
    const char odd[] = {'\xB8', '\xA8', '\xBF', 'a', '\x1B', '\x7F', '\x00'};
    for (int first = 0xC0; first <= 0xFF; first += 3) {
        for (std::size_t length = 0; length <= 17; ++length) {
            std::string letters;
            for (std::size_t index = 0; index < length; ++index) {
                letters += static_cast<char>(0xC0 + (first - 0xC0 + 7 * index) % 64);
            }
            for (char byte : odd) {
                for (std::size_t at = 0; at <= length; ++at) {
                    for (const std::string& text :
                         {letters, letters.substr(0, at) + byte + letters.substr(at)}) {
                        std::string shown = "<";
                        std::size_t columns = AppendTerminalText(text, shown);
                        EXPECT_EQ(shown, "<" + TerminalByBytes(text)) << first << ' ' << at;
                        const bool escaped = TerminalByBytes(text).find("\\x") != std::string::npos;
                        EXPECT_EQ(columns, text.size() + 3 * escaped);
                        EXPECT_EQ(TerminalColumns(text), columns);
                        std::string csv = "<";
                        AppendCsvText(text, csv);
                        EXPECT_EQ(csv, "<" + TerminalByBytes(text, true)) << first << ' ' << at;
                        // The rows take a text of letters alone in one step.
                        EXPECT_EQ(RowsOf(text), std::pair(TerminalByBytes(text) + kTableRowEnd,
                                                          TerminalByBytes(text, true) + kCsvRowEnd))
                            << first << ' ' << at;
                    }
                }
            }
        }
    }
}

// Letters that end where readable memory ends, before a page that may not be read, with an
// odd byte or without: the rows and the count of columns read no byte past them there, and
// give what they give elsewhere.
TEST(ResultCellsTest, LettersAtTheEndOfReadableMemoryConvert) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void* pages =
        ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(::mprotect(static_cast<char*>(pages) + page, page, PROT_NONE), 0);
    char* end = static_cast<char*>(pages) + page;
    for (std::size_t length = 1; length <= 17; ++length) {
        for (const char odd : {'\xE6', 'a', '\x1B'}) {
            std::string text;
            for (std::size_t index = 0; index < length; ++index) {
                text += static_cast<char>(index + 1 == length ? odd : 0xC0 + 5 * index % 64);
            }
            char* start = end - length;
            std::memcpy(start, text.data(), length);
            EXPECT_EQ(RowsOf({start, length}), std::pair(TerminalByBytes(text) + kTableRowEnd,
                                                         TerminalByBytes(text, true) + kCsvRowEnd))
                << length << ' ' << static_cast<int>(odd);
            EXPECT_EQ(TerminalColumns({start, length}), length + 3 * (odd == '\x1B'));
        }
    }
    ::munmap(pages, 2 * page);
}

// Whether a cell needs quotes is looked for sixteen bytes at a time: a separator or a quote
// anywhere among ASCII and Cyrillic letters quotes it as the CSV writer does, and the other
// separator does not.
TEST(ResultCellsTest, CsvCellsQuotedWhereverTheSeparatorOrQuoteFalls) {
    for (std::size_t length = 0; length <= 33; ++length) {
        for (char special : {',', '"', ';'}) {
            for (std::size_t at = 0; at <= length; ++at) {
                std::string text = length % 2 == 0 ? std::string(length, 'a')
                                                   : std::string(length, '\xC6');  // "Ж"
                text.insert(at, 1, special);
                ResultRecord record;
                record.student.surname = text;
                std::string converted;
                AppendCsvText(text, converted);
                for (char separator : {',', ';'}) {
                    std::string row;
                    AppendCsvRow(ViewOf(record), separator, row);
                    EXPECT_EQ(row.substr(0, row.find(std::string(2, separator))),
                              CsvField(converted, separator))
                        << length << ' ' << special << ' ' << at << ' ' << separator;
                }
            }
        }
        // Bytes past a cell's text are not its own, whatever they hold.
        const std::string buffer = std::string(length, 'a') + std::string(32, ',');
        const ResultRecordView record{{buffer.data(), length}, "b", "c", "d", 1, 2, 3, 1};
        std::string row;
        AppendCsvRow(record, ',', row);
        EXPECT_EQ(row, std::string(length, 'a') + ",b,c,d,1,2,3\r\n") << length;
    }
}

// A row whose fields need no quotes is written in one piece, one that does field by field:
// both come out as the CSV writer's own records.
TEST(ResultCellsTest, CsvRowsPlainAndQuoted) {
    ResultRecord record;
    record.student = {Utf8ToCp1251("Ёжиков"), "=1+1", "7a"};
    record.workFileName = "/home/teacher/works/lesson 12.exm";
    record.answeredCount = -2147483647 - 1;
    record.correctCount = 2147483647;
    record.grade = 5;
    std::string row = "x";
    AppendCsvRow(ViewOf(record), ';', row);
    EXPECT_EQ(row,
              "xЁжиков;'=1+1;7a;/home/teacher/works/lesson 12.exm;-2147483648;2147483647;5\r\n");
    record.workFileName = "a;b";
    row.clear();
    AppendCsvRow(ViewOf(record), ';', row);
    EXPECT_EQ(row, "Ёжиков;'=1+1;7a;\"a;b\";-2147483648;2147483647;5\r\n");
}

// A student's value that would drive the teacher's terminal (a clipboard write by OSC 52, DEL,
// any C0 control) is shown escaped in the CSV as in the table, quoted or not; TAB stays.
TEST(ResultCellsTest, CsvCellsShowControlsEscaped) {
    ResultRecord record;
    record.student = {"\x1B]52;c;SGk=\x07", Utf8ToCp1251("Ан\tна"), "7\x7F"};
    record.workFileName = "w.exm";
    record.grade = 5;
    const std::string plain = "\\x1B]52;c;SGk=\\x07,Ан\tна,7\\x7F,w.exm,0,0,5\r\n";
    std::string row;
    AppendCsvRow(ViewOf(record), ',', row);
    EXPECT_EQ(row, plain);
    record.workFileName = "a,\x01";
    row.clear();
    AppendCsvRow(ViewOf(record), ',', row);
    EXPECT_EQ(row, "\\x1B]52;c;SGk=\\x07,Ан\tна,7\\x7F,\"a,\\x01\",0,0,5\r\n");
}

// A table row's counts stand right in their columns, one digit or two written without a
// division and longer ones as std::to_string gives them; a count wider than its column pushes
// the rest of the row right. Texts are padded by the columns they take, escapes four.
TEST(ResultCellsTest, TableRowsPadTextsAndCountsToTheirColumns) {
    const std::int32_t counts[] = {0,   7,     9,  10,  42,         99,
                                   100, 12345, -1, -10, 2147483647, -2147483647 - 1};
    const std::size_t widthsOfCounts[] = {1, 2, 3, 6, 12};
    auto padded = [](std::int32_t count, std::size_t width) {
        const std::string digits = std::to_string(count);
        return std::string(width > digits.size() ? width - digits.size() : 0, ' ') + digits;
    };
    for (std::int32_t count : counts) {
        for (std::size_t width : widthsOfCounts) {
            for (std::size_t correctWidth : widthsOfCounts) {
                ResultRecord record;
                record.student = {Utf8ToCp1251("Ёж"), "\x1B", "7"};
                record.workFileName = "w";
                record.answeredCount = count;
                record.correctCount = 5;
                record.grade = count;
                const ResultTableWidths widths = {3, 5, 1, 2, width, correctWidth, width};
                std::string row(MostTableRowBytes(ViewOf(record), widths), '#');
                row.resize(static_cast<std::size_t>(
                    WriteTableRow(ViewOf(record), widths, row.data()) - row.data()));
                EXPECT_EQ(row, "Ёж   \\x1B   7  w   " + padded(count, width) + "  " +
                                   padded(5, correctWidth) + "  " + padded(count, width) + "\n")
                    << count << ' ' << width << ' ' << correctWidth;
            }
        }
    }
    EXPECT_EQ(TerminalColumns("\x1B"), 4u);
}

}  // namespace
}  // namespace radix
