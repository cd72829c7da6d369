#include "csv.h"

namespace radix::tool {

std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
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

std::string CsvRecord(const std::vector<std::string>& fields) {
    std::string record;
    for (std::size_t index = 0; index < fields.size(); ++index) {
        if (index > 0) {
            record += ',';
        }
        record += CsvField(fields[index]);
    }
    record += "\r\n";
    return record;
}

}  // namespace radix::tool
