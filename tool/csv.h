#pragma once

#include <string>
#include <string_view>
#include <vector>

// Comma-separated values as RFC 4180 writes them, for spreadsheets.
namespace radix::tool {

/// A field: in quotes, with its quotes doubled, when it holds a comma, a quote, CR or LF;
/// as it is otherwise.
std::string CsvField(std::string_view text);

/// A record: the fields joined by commas, ended by CR LF.
std::string CsvRecord(const std::vector<std::string>& fields);

}  // namespace radix::tool
