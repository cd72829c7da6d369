// Plain text tables: whole, or written row by row.
#include "text_table.h"

#include <algorithm>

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
    // Every byte but the continuation bytes (10xxxxxx) starts a code point.
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }));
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

TextTableWriter::TextTableWriter(std::vector<std::string> header, std::vector<Align> align,
                                 std::ostream& out, std::size_t heldRows, std::size_t heldBytes)
    : header_(std::move(header)),
      align_(std::move(align)),
      out_(out),
      heldRows_(heldRows),
      heldBytes_(heldBytes),
      widths_(header_.size()) {
    WidenTo(widths_, header_);
}

void TextTableWriter::AddRow(const std::vector<std::string>& cells) {
    if (started_) {
        line_.clear();
        AppendRow(line_, cells, widths_, align_, "");
        out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
        return;
    }
    held_.push_back(cells);
    WidenTo(widths_, cells);
    for (const std::string& cell : cells) {
        heldSize_ += cell.size();
    }
    if (held_.size() >= heldRows_ || heldSize_ >= heldBytes_) {
        WriteHeld();
    }
}

void TextTableWriter::Finish() {
    if (!started_) {
        WriteHeld();
    }
}

void TextTableWriter::WriteHeld() {
    started_ = true;
    line_.clear();
    AppendRow(line_, header_, widths_, align_, "");
    for (const auto& row : held_) {
        AppendRow(line_, row, widths_, align_, "");
    }
    out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
    held_.clear();
    held_.shrink_to_fit();
    heldSize_ = 0;
}

}  // namespace radix::tool
