#pragma once

#include <cstddef>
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

}  // namespace radix::tool
