#pragma once

#include <string>
#include <string_view>
#include <vector>

// Comma-separated values for spreadsheets: RFC 4180, or the form a Russian spreadsheet opens
// as it is.
namespace radix {

/// How the values are laid out.
struct CsvDialect {
    char separator = ',';
    bool byteOrderMark = false;  ///< UTF-8 with a byte-order mark before the first record
};

/// RFC 4180: commas, CR LF, UTF-8 without a mark.
inline constexpr CsvDialect kRfc4180Csv{',', false};
/// What a Russian spreadsheet reads without an import dialog: ";" between fields (its comma is
/// the decimal sign), CR LF, UTF-8 with a byte-order mark.
inline constexpr CsvDialect kExcelCsv{';', true};

/// The UTF-8 byte-order mark.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

/// A field: in quotes, with its quotes doubled, when it holds the separator, a quote, CR or
/// LF; as it is otherwise.
std::string CsvField(std::string_view text, char separator = ',');

/// Whether a field holding `text` must be quoted: it holds the separator, a quote, CR or LF.
bool NeedsQuotes(std::string_view text, char separator);

/// Appends CsvField(text, separator) to `out`.
void AppendCsvField(std::string& out, std::string_view text, char separator = ',');

/// True for text a spreadsheet would take for a formula: it begins with "=", "+", "-", "@",
/// TAB or CR. Inline: the CSV rows ask it of every cell.
inline bool NeedsFormulaGuard(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    switch (text.front()) {
        case '=':
        case '+':
        case '-':
        case '@':
        case '\t':
        case '\r':
            return true;
        default:
            return false;
    }
}

/// Text someone typed, made safe to open: a value that begins with "=", "+", "-", "@", TAB or
/// CR, which a spreadsheet would take for a formula, gets a leading "'".
std::string GuardedCsvText(std::string_view text);

/// A record: the fields joined by the separator, ended by CR LF.
std::string CsvRecord(const std::vector<std::string>& fields, char separator = ',');

/// Appends CsvRecord(fields, separator) to `out`.
void AppendCsvRecord(std::string& out, const std::vector<std::string>& fields,
                     char separator = ',');

}  // namespace radix
