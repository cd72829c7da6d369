// `radix-tool variant`: one paper variant of a work as plain text, a task a line.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace radix::tool {

/// Runs `radix-tool variant WORK N` with the command's arguments (the command's name first);
/// gives the exit status.
int RunVariant(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace radix::tool
