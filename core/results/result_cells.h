#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/results/result_file.h"

// A report's values as the table and the CSV show them.
namespace radix {

/// The most bytes one Windows-1251 byte takes in the forms below: an escaped control is four.
inline constexpr std::size_t kMostBytesPerByte = 4;
/// The most characters a 32-bit count takes: "-2147483648".
inline constexpr std::size_t kMostDigits = 11;

/// How the texts of cells are converted: in vectors of several bytes where the text allows, as
/// the program does, or one byte at a time, the plain form that the other must equal; tests
/// set the two side by side.
enum class CellSteps { Vectors, Bytes };

/// As AppendTerminalText, but written at `at`, which has room for kMostBytesPerByte bytes for
/// each byte of `cp1251`; gives the end of what was written and adds its columns to `columns`.
char* WriteTerminalText(std::string_view cp1251, char* at, std::size_t& columns,
                        CellSteps steps = CellSteps::Vectors);

/// Windows-1251 text as UTF-8 for a terminal: a control character (C0, DEL or C1) is shown as
/// "\xHH" with its code, so a value typed by a student cannot drive the teacher's terminal.
/// Appends to `out`, and gives the columns the text takes on the terminal.
std::size_t AppendTerminalText(std::string_view cp1251, std::string& out,
                               CellSteps steps = CellSteps::Vectors);

/// Windows-1251 text as UTF-8 for a CSV cell, from a table: controls are shown as
/// AppendTerminalText shows them, but for TAB, so that a CSV is as safe to print on a terminal
/// as the table, whether it goes to one or to a file. Appends to `out`.
void AppendCsvText(std::string_view cp1251, std::string& out, CellSteps steps = CellSteps::Vectors);

/// The columns a text takes as WriteTerminalText writes it.
std::size_t TerminalColumns(std::string_view cp1251);

/// The widths of the results table's seven columns, in terminal columns.
using ResultTableWidths = std::array<std::size_t, 7>;
/// The most bytes WriteTableRow writes for `record`: those of any row in these widths, and
/// MostTextBytes.
std::size_t MostTableRowBytes(const ResultRecordView& record, const ResultTableWidths& widths);
std::size_t MostTableRowBytes(const ResultTableWidths& widths);
/// The most bytes a record's texts take in a row.
inline std::size_t MostTextBytes(const ResultRecordView& record) {
    return kMostBytesPerByte * (record.surname.size() + record.firstName.size() +
                                record.classGroup.size() + record.workFileName.size());
}
/// Writes the table row of `record` at `at`, which has room for MostTableRowBytes: its texts as
/// WriteTerminalText gives them, padded on the right to their columns' widths, its counts
/// padded on the left, two blanks between columns and LF at the end. A cell wider than its
/// column pushes the rest of its row to the right. Gives the end of what was written.
char* WriteTableRow(const ResultRecordView& record, const ResultTableWidths& widths, char* at,
                    CellSteps steps = CellSteps::Vectors);

/// The header of the results table and CSV.
const std::vector<std::string>& ResultHeader();

/// Appends the CSV record of a report to `out`: surname, first name, class, work file,
/// answered, correct and grade, the texts as AppendCsvText gives them and guarded against being
/// taken for formulas, ended by CR LF.
void AppendCsvRow(const ResultRecordView& record, char separator, std::string& out,
                  CellSteps steps = CellSteps::Vectors);

/// The most bytes the CSV record of `record` takes.
std::size_t MostCsvRowBytes(const ResultRecordView& record);
/// As AppendCsvRow, but written at `at`, which has room for MostCsvRowBytes(record) bytes;
/// gives the end of what was written.
char* WriteCsvRow(const ResultRecordView& record, char separator, char* at,
                  CellSteps steps = CellSteps::Vectors);

}  // namespace radix
