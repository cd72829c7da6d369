#pragma once

#include <ostream>
#include <string>
#include <vector>

// The commands of radix-tool, apart from the process around them.
namespace radix::tool {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitProblemsFound =
    1;  ///< a rejected work file, an unreadable file, a skipped report
inline constexpr int kExitUsage = 2;

/// Runs radix-tool with the arguments after the program's name, writing UTF-8 to `out` and
/// messages to `err`; gives the exit status.
int RunTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace radix::tool
