#pragma once

#include <string>
#include <vector>

#include "core/results/result_file.h"
#include "core/text/csv.h"

namespace radix::ui {

/// The rows as `radix-tool results --csv` writes them (UTF-8, RFC 4180), or with `kExcelCsv` as
/// `--csv=excel` does: its header first, texts guarded against being taken for formulas.
std::string ResultsCsv(const std::vector<ResultRecord>& rows, CsvDialect dialect = kRfc4180Csv);

}  // namespace radix::ui
