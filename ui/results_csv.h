#pragma once

#include <string>
#include <vector>

#include "core/result_file.h"

namespace radix::ui {

/// The rows as the command line's `results --csv` writes them: UTF-8, its header first.
std::string ResultsCsv(const std::vector<ResultRecord>& rows);

}  // namespace radix::ui
