// Converting a report's values into the cells of the table and the CSV.
#include "result_cells.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/cp1251.h"
#include "csv.h"

namespace radix::tool {
namespace {

// The UTF-8 of each Windows-1251 byte, taken once from the core's converter; an escaped
// control is four bytes, and no character of the code page takes more than three in UTF-8.
struct ByteTable {
    struct Code {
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

ByteTable MakeTable(bool escapeControls) {
    ByteTable table;
    for (int byte = 0; byte < 256; ++byte) {
        std::string utf8 = Cp1251ToUtf8(std::string(1, static_cast<char>(byte)));
        const bool escaped = escapeControls && IsControl(CodePoint(utf8));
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

std::size_t AppendThrough(const ByteTable& table, std::string_view cp1251, std::string& out) {
    const std::size_t start = out.size();
    out.resize(start + 4 * cp1251.size());
    char* at = out.data() + start;
    std::size_t columns = 0;
    for (char byte : cp1251) {
        const ByteTable::Code& code = table.code[static_cast<unsigned char>(byte)];
        std::memcpy(at, code.bytes, 4);
        at += code.length;
        columns += code.columns;
    }
    out.resize(static_cast<std::size_t>(at - out.data()));
    return columns;
}

}  // namespace

std::size_t AppendTerminalText(std::string_view cp1251, std::string& out) {
    static const ByteTable table = MakeTable(true);
    return AppendThrough(table, cp1251, out);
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

void AppendCsvRow(const ResultRecord& record, char separator, std::string& out) {
    const std::string* texts[] = {&record.student.surname, &record.student.firstName,
                                  &record.student.classGroup, &record.workFileName};
    std::string field;
    for (const std::string* text : texts) {
        // The guard looks at the first character and the quoting at ASCII characters, which
        // are the same in both code pages.
        if (!NeedsQuotes(*text, separator)) {
            if (NeedsFormulaGuard(*text)) {
                out += '\'';
            }
            AppendUtf8Text(*text, out);
        } else {
            field.assign(NeedsFormulaGuard(*text) ? "'" : "");
            AppendUtf8Text(*text, field);
            AppendCsvField(out, field, separator);
        }
        out += separator;
    }
    char digits[24];
    for (std::int64_t number : {std::int64_t{record.answeredCount},
                                std::int64_t{record.correctCount}, std::int64_t{record.grade}}) {
        auto result = std::to_chars(digits, digits + sizeof digits, number);
        out.append(digits, result.ptr);
        out += separator;
    }
    out.back() = '\r';
    out += '\n';
}

}  // namespace radix::tool
