#pragma once

#include <ostream>
#include <string>
#include <vector>

// radix-tool share: the teacher's check of a class's folder, and its preparation.
namespace radix::tool {

/// Runs `radix-tool share FOLDER... [--prepare]` (`args` begins with "share"), writing UTF-8
/// to `out` and messages to `err`; gives the exit status.
int RunShare(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace radix::tool
