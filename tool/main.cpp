#include <iostream>
#include <string>
#include <vector>

#include "core/posix_file.h"
#include "tool/commands.h"

int main(int argc, char** argv) {
    radix::IgnoreFileSizeSignal();
    std::vector<std::string> args(argv + 1, argv + argc);
    int status = radix::tool::RunTool(args, std::cout, std::cerr);
    // A table lost to a full disk must not look like success.
    if (!std::cout.flush()) {
        std::cerr << "radix-tool: cannot write the output\n";
        return status == radix::tool::kExitSuccess ? radix::tool::kExitProblemsFound : status;
    }
    return status;
}
