// Writing CSV fields and records.
#include "csv.h"

namespace radix::tool {

// The separator is one of the characters that force quotes, so `a;b` is quoted under a semicolon
// and left bare under a comma.
std::string CsvField(std::string_view text, char separator) {
    const char special[] = {separator, '"', '\r', '\n', '\0'};
    if (text.find_first_of(special) == std::string_view::npos) {
        return std::string(text);
    }
    std::string field = "\"";
    for (char c : text) {
        if (c == '"') {
            field += '"';
        }
        field += c;
    }
    field += '"';
    return field;
}

// Only the first character matters: `-5` becomes `'-5`, while `a=b` is unchanged. CsvRecord does
// not call this, so guarding is up to its caller.
std::string GuardedCsvText(std::string_view text) {
    if (!text.empty() &&
        std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) {
        return "'" + std::string(text);
    }
    return std::string(text);
}

// No fields at all still give a bare CR LF.
std::string CsvRecord(const std::vector<std::string>& fields, char separator) {
    std::string record;
    for (std::size_t index = 0; index < fields.size(); ++index) {
        if (index > 0) {
            record += separator;
        }
        record += CsvField(fields[index], separator);
    }
    record += "\r\n";
    return record;
}

}  // namespace radix::tool
