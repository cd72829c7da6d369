// `radix-tool collect`: the reports of each result file's report folder moved into the file.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace radix::tool {

/// Runs `radix-tool collect FILE...` with the command's arguments (the command's name first);
/// gives the exit status.
int RunCollect(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace radix::tool
