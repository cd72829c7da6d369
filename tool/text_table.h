#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// Plain text tables for a terminal.
namespace radix::tool {

/// The columns UTF-8 text takes on a terminal: one per code point, so a Cyrillic letter (two
/// bytes) is one column.
std::size_t DisplayWidth(std::string_view utf8);

enum class Align { Left, Right };

/// A table of UTF-8 cells under a header, every column as wide as its widest cell, columns two
/// blanks apart, each row ended by "\n". Nothing trails the last cell of a left-aligned last
/// column. `align` holds one entry per column; a row may not have more cells than the header.
std::string FormatTextTable(const std::vector<std::string>& header, const std::vector<Align>& align,
                            const std::vector<std::vector<std::string>>& rows,
                            std::string_view indent = "");

/// Writes a table as its rows come, in bounded memory. The columns take the widths of the
/// header and of the first rows, held back until `heldRows` rows or `heldBytes` bytes of cells
/// have come; a wider cell after them pushes the rest of its row to the right.
class TextTableWriter {
public:
    TextTableWriter(std::vector<std::string> header, std::vector<Align> align, std::ostream& out,
                    std::size_t heldRows = 4096, std::size_t heldBytes = 1024 * 1024);

    void AddRow(const std::vector<std::string>& cells);
    /// Writes what is still held, the header at least.
    void Finish();

private:
    void WriteHeld();

    std::vector<std::string> header_;
    std::vector<Align> align_;
    std::ostream& out_;
    std::size_t heldRows_;
    std::size_t heldBytes_;
    std::vector<std::vector<std::string>> held_;
    std::size_t heldSize_ = 0;
    std::vector<std::size_t> widths_;
    bool started_ = false;  // the header and the held rows are out
    std::string line_;
};

}  // namespace radix::tool
