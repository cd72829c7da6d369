// Plain text tables for a terminal.
#include "text_table.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace radix::tool {
namespace {

constexpr std::string_view kColumnGap = "  ";

void WidenTo(std::vector<std::size_t>& widths, const std::vector<std::string>& row) {
    for (std::size_t column = 0; column < row.size() && column < widths.size(); ++column) {
        widths[column] = std::max(widths[column], DisplayWidth(row[column]));
    }
}

// Appends one row, ended by "\n", to `text`.
void AppendRow(std::string& text, const std::vector<std::string>& cells,
               const std::vector<std::size_t>& widths, const std::vector<Align>& align,
               std::string_view indent) {
    const std::size_t start = text.size();
    text += indent;
    for (std::size_t column = 0; column < widths.size(); ++column) {
        const std::string empty;
        const std::string& cell = column < cells.size() ? cells[column] : empty;
        std::size_t width = DisplayWidth(cell);
        std::size_t padding = widths[column] > width ? widths[column] - width : 0;
        if (column > 0) {
            text += kColumnGap;
        }
        if (align[column] == Align::Right) {
            text.append(padding, ' ');
            text += cell;
        } else {
            text += cell;
            text.append(padding, ' ');
        }
    }
    // Trailing blanks only get in the way of copying and of diffs.
    std::size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos || end < start ? start : end + 1);
    text += '\n';
}

}  // namespace

std::size_t DisplayWidth(std::string_view utf8) {
    // Every byte but the continuation bytes (10xxxxxx) starts a code point. Eight bytes at a
    // time: shifted left by one, each byte's bit 6 lands on its bit 7, so a byte's bit 7
    // survives below exactly when it is 1 and bit 6 is 0.
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    std::size_t width = utf8.size();
    std::size_t at = 0;
    for (; at + 8 <= utf8.size(); at += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, utf8.data() + at, 8);
        // One bit 7 per continuation byte: add them up by multiplying into the top byte.
        std::uint64_t continuations = (eight & ~(eight << 1) & kHighBits) >> 7;
        width -= static_cast<std::size_t>((continuations * 0x0101010101010101ULL) >> 56);
    }
    for (; at < utf8.size(); ++at) {
        width -= (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80;
    }
    return width;
}

std::string FormatTextTable(const std::vector<std::string>& header, const std::vector<Align>& align,
                            const std::vector<std::vector<std::string>>& rows,
                            std::string_view indent) {
    std::vector<std::size_t> widths(header.size());
    WidenTo(widths, header);
    for (const auto& row : rows) {
        WidenTo(widths, row);
    }
    std::string text;
    AppendRow(text, header, widths, align, indent);
    for (const auto& row : rows) {
        AppendRow(text, row, widths, align, indent);
    }
    return text;
}

}  // namespace radix::tool
