#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result_file.h"

// The cells of a report's row, as the table and the CSV show them.
namespace radix::tool {

/// Windows-1251 text as UTF-8 for a terminal: a control character (C0, DEL or C1) is shown as
/// "\xHH" with its code, so a value typed by a student cannot drive the teacher's terminal.
/// Appends to `out`.
void AppendTerminalText(std::string_view cp1251, std::string& out);

/// Windows-1251 text as UTF-8, the same as Cp1251ToUtf8 but from a table, for the many short
/// values of a result file. Appends to `out`.
void AppendUtf8Text(std::string_view cp1251, std::string& out);

/// The header of the results table and CSV.
const std::vector<std::string>& ResultHeader();

/// Surname, first name, class, work file, answered, correct and grade for the table, controls
/// escaped. Fills `cells`, reusing its strings.
void TableCells(const ResultRecord& record, std::vector<std::string>& cells);

/// The same cells for a CSV: texts guarded against being taken for formulas.
void CsvCells(const ResultRecord& record, std::vector<std::string>& cells);

}  // namespace radix::tool
