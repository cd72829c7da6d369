// Writing CSV fields and records.
#include "core/text/csv.h"

namespace radix {

bool NeedsQuotes(std::string_view text, char separator) {
    // A plain loop: find_first_of searches the set once for every character.
    for (char c : text) {
        if (c == separator || c == '"' || c == '\r' || c == '\n') {
            return true;
        }
    }
    return false;
}

void AppendCsvField(std::string& out, std::string_view text, char separator) {
    if (!NeedsQuotes(text, separator)) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        // Doubling tells a quote inside the text from the closing one: a"b is written as "a""b".
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

std::string CsvField(std::string_view text, char separator) {
    std::string field;
    AppendCsvField(field, text, separator);
    return field;
}

// Guarding has to come before quoting: =1;2 becomes '=1;2, which AppendCsvField then quotes when
// the separator is ";". The other way round, the first character tested would be the quote, and
// the "=" would go unguarded.
std::string GuardedCsvText(std::string_view text) {
    return NeedsFormulaGuard(text) ? "'" + std::string(text) : std::string(text);
}

void AppendCsvRecord(std::string& out, const std::vector<std::string>& fields, char separator) {
    for (std::size_t index = 0; index < fields.size(); ++index) {
        // The separator goes before each field but the first, so none trails; an empty list gives
        // CR LF alone.
        if (index > 0) {
            out += separator;
        }
        AppendCsvField(out, fields[index], separator);
    }
    out += "\r\n";
}

std::string CsvRecord(const std::vector<std::string>& fields, char separator) {
    std::string record;
    AppendCsvRecord(record, fields, separator);
    return record;
}

}  // namespace radix
