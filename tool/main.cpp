// radix-tool: the process around the commands, with buffered standard output and errors.
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/files/file_failure.h"
#include "core/files/posix_file.h"
#include "core/text/cp1251.h"
#include "tool/commands.h"
#include "tool/fd_output.h"

int main(int argc, char** argv) {
    radix::IgnoreFileSizeSignal();
    using namespace radix::tool;
    std::vector<std::string> args(argv + 1, argv + argc);
    FdOutputBuffer outBuffer(STDOUT_FILENO);
    FdOutputBuffer errBuffer(STDERR_FILENO);
    const bool oneFile = SameFile(STDOUT_FILENO, STDERR_FILENO);
    if (!oneFile) {
        outBuffer.WriteFirst(&errBuffer);
        errBuffer.WriteFirst(&outBuffer);
    }
    std::ostream out(&outBuffer);
    std::ostream err(oneFile ? &outBuffer : &errBuffer);
    int status = RunTool(args, out, err);
    out.flush();
    err.flush();
    // A table lost to a full disk must not look like success. Said straight to the descriptor,
    // since the buffer may be the one that failed.
    if (outBuffer.error() != 0) {
        radix::WriteAll(STDERR_FILENO, "radix-tool: не удалось записать вывод: " +
                                           radix::Cp1251ToUtf8(radix::FileFailureReason(
                                               radix::FileFailure::System(outBuffer.error()))) +
                                           "\n");
        status = status == kExitSuccess ? kExitProblemsFound : status;
    }
    return status;
}
