// The cells of the table and the CSV, in the program's vectors and a byte at a time, against
// the core's converter taken a byte at a time, over texts where each step meets every other
// kind of byte.
#include "core/results/result_cells.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/text/cp1251.h"
#include "core/text/csv.h"

namespace radix {
namespace {

// The terminal form of one byte, from the converter: a control as \xHH of its code point.
std::string TerminalByteOf(char byte) {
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
    return utf8;
}

// The terminal form, one byte at a time; the CSV's form keeps TAB. Each byte's is taken from
// the converter once: the tables of cases below convert millions of bytes.
std::string TerminalByBytes(const std::string& cp1251, bool keepTab = false) {
    static const std::array<std::string, 256> bytes = [] {
        std::array<std::string, 256> each;
        for (int code = 0; code < 256; ++code) {
            each[static_cast<std::size_t>(code)] = TerminalByteOf(static_cast<char>(code));
        }
        return each;
    }();
    std::string out;
    for (char byte : cp1251) {
        out += keepTab && byte == '\t' ? std::string(1, byte)
                                       : bytes[static_cast<unsigned char>(byte)];
    }
    return out;
}

// Both ways the cells convert texts: the program's, in vectors where a text allows, and a byte
// at a time; each must give what the oracle above gives.
constexpr CellSteps kSteps[] = {CellSteps::Vectors, CellSteps::Bytes};

const char* NameOf(CellSteps steps) {
    return steps == CellSteps::Vectors ? "vectors" : "bytes";
}

// The table row and the CSV row of a report whose surname is `surname`, its other values
// short and plain: each row is the surname's cell and then these.
const std::string kTableRowEnd = "  a  b  c   1   2   3\n";

std::string CsvRowEnd(char separator) {
    std::string end;
    for (const char* value : {"a", "b", "c", "1", "2", "3"}) {
        end += separator;
        end += value;
    }
    return end + "\r\n";
}

std::string TableRowOf(std::string_view surname, CellSteps steps) {
    const ResultRecordView record{surname, "a", "b", "c", 1, 2, 3, 1};
    const ResultTableWidths widths = {0, 1, 1, 1, 2, 2, 2};
    std::string table(MostTableRowBytes(record, widths), '#');
    table.resize(static_cast<std::size_t>(WriteTableRow(record, widths, table.data(), steps) -
                                          table.data()));
    return table;
}

std::string CsvRowOf(std::string_view surname, char separator, CellSteps steps) {
    const ResultRecordView record{surname, "a", "b", "c", 1, 2, 3, 1};
    std::string csv(MostCsvRowBytes(record), '#');
    csv.resize(
        static_cast<std::size_t>(WriteCsvRow(record, separator, csv.data(), steps) - csv.data()));
    return csv;
}

// What the rows of a report of that surname must be, from the oracle and the CSV writer.
std::string ExpectedTableRow(const std::string& surname) {
    return TerminalByBytes(surname) + kTableRowEnd;
}

std::string ExpectedCsvRow(const std::string& surname, char separator) {
    const std::string cell =
        (NeedsFormulaGuard(surname) ? "'" : "") + TerminalByBytes(surname, true);
    return CsvField(cell, separator) + CsvRowEnd(separator);
}

std::size_t EscapesIn(const std::string& shown) {
    std::size_t count = 0;
    for (std::size_t found = shown.find("\\x"); found != std::string::npos;
         found = shown.find("\\x", found + 1)) {
        ++count;
    }
    return count;
}

// Each of the 256 bytes alone, and all of them in a row, as the converter gives it alone.
TEST(ResultCellsTest, EveryByteConvertsAsOnItsOwn) {
    for (CellSteps steps : kSteps) {
        SCOPED_TRACE(NameOf(steps));
        std::string all;
        for (int code = 0; code < 256; ++code) {
            const std::string byte(1, static_cast<char>(code));
            all += byte;
            std::string shown;
            AppendTerminalText(byte, shown, steps);
            EXPECT_EQ(shown, TerminalByBytes(byte)) << code;
            std::string csv;
            AppendCsvText(byte, csv, steps);
            EXPECT_EQ(csv, TerminalByBytes(byte, true)) << code;
        }
        std::string shown;
        AppendTerminalText(all, shown, steps);
        EXPECT_EQ(shown, TerminalByBytes(all));
        std::string csv;
        AppendCsvText(all, csv, steps);
        EXPECT_EQ(csv, TerminalByBytes(all, true));
    }
}

// Runs of one kind of text, of every length across the vectors' steps (of 4 and 8 bytes, and
// several of each), with one byte of another kind at every place: the texts, their columns and
// the rows of a report that holds them, in both ways, as the oracle gives them.
TEST(ResultCellsTest, TextsConvertAsByteByByteWhereverTheOddByteFalls) {
    struct Run {
        const char* name;
        std::string (*make)(std::size_t length);
    };
    const Run runs[] = {
        {"ASCII", [](std::size_t length) { return std::string(length, 'a'); }},
        // Every letter, "Ё" and "ё" among them, at some place.
        {"letters",
         [](std::size_t length) {
             std::string letters;
             for (std::size_t index = 0; index < length; ++index) {
                 letters += index % 11 == 5   ? '\xA8'
                            : index % 13 == 7 ? '\xB8'
                                              : static_cast<char>(0xC0 + (7 * index + 3) % 64);
             }
             return letters;
         }},
        {"path",
         [](std::size_t length) {
             const std::string path = Utf8ToCp1251("/home/учитель/works/урок 5.exm/");
             std::string text;
             while (text.size() < length) {
                 text += path;
             }
             return text.substr(0, length);
         }},
    };
    const char odd[] = {'\r', '\n', '+', '=',    '\t',   '\x1B', '\x7F', '\x1F', '\x00', ' ',   '~',
                        ',',  '"',  ';', '\x80', '\x98', '\xA8', '\xB8', '\xBF', '\xC0', '\xFF'};
    for (const Run& run : runs) {
        for (std::size_t length = 0; length <= 34; ++length) {
            const std::string plain = run.make(length);
            for (char byte : odd) {
                for (std::size_t at = 0; at <= length; ++at) {
                    const std::string text = plain.substr(0, at) + byte + plain.substr(at);
                    for (const std::string& converted : {plain, text}) {
                        const std::string shownByBytes = TerminalByBytes(converted);
                        const std::size_t columns = converted.size() + 3 * EscapesIn(shownByBytes);
                        EXPECT_EQ(TerminalColumns(converted), columns);
                        for (CellSteps steps : kSteps) {
                            SCOPED_TRACE(testing::Message()
                                         << run.name << ", length " << length << ", byte "
                                         << static_cast<int>(static_cast<unsigned char>(byte))
                                         << " at " << at << ", " << NameOf(steps));
                            std::string shown = "<";
                            EXPECT_EQ(AppendTerminalText(converted, shown, steps), columns);
                            EXPECT_EQ(shown, "<" + shownByBytes);
                            std::string csv = "<";
                            AppendCsvText(converted, csv, steps);
                            EXPECT_EQ(csv, "<" + TerminalByBytes(converted, true));
                            EXPECT_EQ(TableRowOf(converted, steps), ExpectedTableRow(converted));
                            for (char separator : {',', ';'}) {
                                EXPECT_EQ(CsvRowOf(converted, separator, steps),
                                          ExpectedCsvRow(converted, separator));
                            }
                        }
                    }
                }
            }
        }
    }
}

// Texts that end where readable memory ends, before a page that may not be read, with an odd
// byte last or without: the rows and the count of columns read no byte past them there, and
// give what they give elsewhere.
TEST(ResultCellsTest, TextsAtTheEndOfReadableMemoryConvert) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void* pages =
        ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(::mprotect(static_cast<char*>(pages) + page, page, PROT_NONE), 0);
    char* end = static_cast<char*>(pages) + page;
    for (std::size_t length = 1; length <= 34; ++length) {
        for (const char odd : {'\xE6', 'a', '\x1B'}) {
            for (const bool letters : {true, false}) {
                std::string text;
                for (std::size_t index = 0; index + 1 < length; ++index) {
                    text += letters ? static_cast<char>(0xC0 + 5 * index % 64) : 'a';
                }
                text += odd;
                char* start = end - length;
                std::memcpy(start, text.data(), length);
                const std::string_view atTheEnd(start, length);
                for (CellSteps steps : kSteps) {
                    SCOPED_TRACE(testing::Message()
                                 << length << ' ' << static_cast<int>(odd) << ' ' << NameOf(steps));
                    EXPECT_EQ(TableRowOf(atTheEnd, steps), ExpectedTableRow(text));
                    EXPECT_EQ(CsvRowOf(atTheEnd, ',', steps), ExpectedCsvRow(text, ','));
                }
                EXPECT_EQ(TerminalColumns(atTheEnd), length + 3 * (odd == '\x1B'));
            }
        }
    }
    ::munmap(pages, 2 * page);
}

// Bytes past a cell's text are not its own, whatever they hold: a separator there quotes
// nothing.
TEST(ResultCellsTest, CsvCellsEndWithTheirTexts) {
    for (std::size_t length = 0; length <= 34; ++length) {
        const std::string buffer = std::string(length, 'a') + std::string(32, ',');
        const ResultRecordView record{{buffer.data(), length}, "b", "c", "d", 1, 2, 3, 1};
        for (CellSteps steps : kSteps) {
            std::string row;
            AppendCsvRow(record, ',', row, steps);
            EXPECT_EQ(row, std::string(length, 'a') + ",b,c,d,1,2,3\r\n")
                << length << ' ' << NameOf(steps);
        }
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
                for (CellSteps steps : kSteps) {
                    std::string row(MostTableRowBytes(ViewOf(record), widths), '#');
                    row.resize(static_cast<std::size_t>(
                        WriteTableRow(ViewOf(record), widths, row.data(), steps) - row.data()));
                    EXPECT_EQ(row, "Ёж   \\x1B   7  w   " + padded(count, width) + "  " +
                                       padded(5, correctWidth) + "  " + padded(count, width) + "\n")
                        << count << ' ' << width << ' ' << correctWidth << ' ' << NameOf(steps);
                }
            }
        }
    }
    EXPECT_EQ(TerminalColumns("\x1B"), 4u);
}

}  // namespace
}  // namespace radix
