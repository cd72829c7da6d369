// Converting a report's values into the cells of the table and the CSV.
#include "result_cells.h"

#include <array>
#include <cstdio>

#include "core/cp1251.h"
#include "csv.h"

namespace radix::tool {
namespace {

// The UTF-8 of each Windows-1251 byte, taken once from the core's converter.
struct ByteTable {
    std::array<std::string, 256> text;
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

ByteTable MakeTable(bool escapeControls) {
    ByteTable table;
    for (int byte = 0; byte < 256; ++byte) {
        std::string utf8 = Cp1251ToUtf8(std::string(1, static_cast<char>(byte)));
        int codePoint = CodePoint(utf8);
        if (escapeControls && IsControl(codePoint)) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", codePoint);
            utf8 = escaped;
        }
        table.text[static_cast<std::size_t>(byte)] = std::move(utf8);
    }
    return table;
}

void AppendThrough(const ByteTable& table, std::string_view cp1251, std::string& out) {
    for (char byte : cp1251) {
        out += table.text[static_cast<unsigned char>(byte)];
    }
}

void AssignNumber(std::int64_t number, std::string& cell) {
    char digits[24];
    int length = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(number));
    cell.assign(digits, static_cast<std::size_t>(length));
}

void NumberCells(const ResultRecord& record, std::vector<std::string>& cells) {
    AssignNumber(record.answeredCount, cells[4]);
    AssignNumber(record.correctCount, cells[5]);
    AssignNumber(record.grade, cells[6]);
}

}  // namespace

void AppendTerminalText(std::string_view cp1251, std::string& out) {
    static const ByteTable table = MakeTable(true);
    AppendThrough(table, cp1251, out);
}

void AppendUtf8Text(std::string_view cp1251, std::string& out) {
    static const ByteTable table = MakeTable(false);
    AppendThrough(table, cp1251, out);
}

const std::vector<std::string>& ResultHeader() {
    static const std::vector<std::string> header = {"Фамилия", "Имя",    "Класс", "Файл работы",
                                                    "Ответов", "Верных", "Оценка"};
    return header;
}

void TableCells(const ResultRecord& record, std::vector<std::string>& cells) {
    cells.resize(7);
    const std::string* texts[] = {&record.student.surname, &record.student.firstName,
                                  &record.student.classGroup, &record.workFileName};
    for (std::size_t index = 0; index < std::size(texts); ++index) {
        cells[index].clear();
        AppendTerminalText(*texts[index], cells[index]);
    }
    NumberCells(record, cells);
}

void CsvCells(const ResultRecord& record, std::vector<std::string>& cells) {
    cells.resize(7);
    const std::string* texts[] = {&record.student.surname, &record.student.firstName,
                                  &record.student.classGroup, &record.workFileName};
    std::string utf8;
    for (std::size_t index = 0; index < std::size(texts); ++index) {
        utf8.clear();
        AppendUtf8Text(*texts[index], utf8);
        cells[index] = GuardedCsvText(utf8);
    }
    NumberCells(record, cells);
}

}  // namespace radix::tool
