#include "ui/Rezim.h"

int main(int argc, char* argv[]) {
    return radix::ui::RunProgram(argc, argv);
}
