#pragma once

#include <string>
#include <vector>

#include "core/results/result_file.h"

namespace radix::ui {

/// The rows as `radix-tool results --csv` writes them: UTF-8, RFC 4180, its header first,
/// texts guarded against being taken for formulas.
std::string ResultsCsv(const std::vector<ResultRecord>& rows);

}  // namespace radix::ui
