// The program's entry: the mode dialog, or what the command line asks for.
#include "core/files/posix_file.h"
#include "ui/start/Rezim.h"

int main(int argc, char* argv[]) {
    // A file-size limit is then an ordinary write error, reported and cleaned up.
    radix::IgnoreFileSizeSignal();
    return radix::ui::RunProgram(argc, argv);
}
