#include "text_table.h"

#include <algorithm>

namespace radix::tool {
namespace {

constexpr std::string_view kColumnGap = "  ";

void AppendRow(std::string& text, const std::vector<std::string>& cells,
               const std::vector<std::size_t>& widths, const std::vector<Align>& align,
               std::string_view indent) {
    std::string line(indent);
    for (std::size_t column = 0; column < widths.size(); ++column) {
        const std::string empty;
        const std::string& cell = column < cells.size() ? cells[column] : empty;
        std::size_t padding = widths[column] - DisplayWidth(cell);
        if (column > 0) {
            line += kColumnGap;
        }
        if (align[column] == Align::Right) {
            line.append(padding, ' ');
            line += cell;
        } else {
            line += cell;
            line.append(padding, ' ');
        }
    }
    // Trailing blanks only get in the way of copying and of diffs.
    line.erase(line.find_last_not_of(' ') + 1);
    text += line;
    text += '\n';
}

}  // namespace

std::size_t DisplayWidth(std::string_view utf8) {
    // Every byte but the continuation bytes (10xxxxxx) starts a code point.
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }));
}

std::string FormatTextTable(const std::vector<std::string>& header, const std::vector<Align>& align,
                            const std::vector<std::vector<std::string>>& rows,
                            std::string_view indent) {
    std::vector<std::size_t> widths(header.size());
    for (std::size_t column = 0; column < header.size(); ++column) {
        widths[column] = DisplayWidth(header[column]);
    }
    for (const auto& row : rows) {
        for (std::size_t column = 0; column < row.size() && column < widths.size(); ++column) {
            widths[column] = std::max(widths[column], DisplayWidth(row[column]));
        }
    }
    std::string text;
    AppendRow(text, header, widths, align, indent);
    for (const auto& row : rows) {
        AppendRow(text, row, widths, align, indent);
    }
    return text;
}

}  // namespace radix::tool
