#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

#include "core/files/host_path.h"

// The program's command line: which mode to start in and with which files.
namespace radix::ui {

/// How the program starts.
enum class StartMode {
    Choose,          ///< no argument: the mode dialog
    Student,         ///< a work file alone: the student's road with that work
    Administration,  ///< --admin: the administration window
    Results,         ///< --results: the results window on the result files named
};

/// A PDF of paper variants asked for with --variants, written without a window.
struct VariantsRequest {
    HostPath work;
    HostPath pdf;
    int count = 0;
    std::int64_t first = 1;
    bool key = true;
    bool solutions = false;
    /// The first line of every sheet; empty: the work file's name.
    QString title;
    /// Where the key goes, apart from the variants; empty: after them in the same PDF.
    HostPath keyFile;
    /// The class list to head the variants with; empty: none.
    HostPath students;
    bool twoUp = false;
};

/// What the command line asks for.
struct CommandLineRequest {
    enum class Action { Start, Print, Fail, WriteVariants };
    Action action = Action::Start;
    StartMode mode = StartMode::Choose;
    /// The files named, as the bytes the system knows them by.
    std::vector<HostPath> files;
    /// For Print the text for standard output, for Fail the text for standard error.
    QString text;
    /// The exit status for Print and Fail.
    int exitStatus = 0;
    /// For WriteVariants.
    VariantsRequest variants;
};

/// Reads the arguments (the program's name first), each as its bytes from argv. Qt's own
/// options must already have been taken out, as QApplication does.
CommandLineRequest ReadCommandLine(const std::vector<std::string>& arguments);

/// Whether an argument has the form of the windowing system's own options ("-platform",
/// "-style"), which QApplication takes out of the arguments before the program reads them.
bool MayHoldToolkitOptions(const std::vector<std::string>& arguments);

/// The arguments as they are in argv.
std::vector<std::string> ArgumentBytes(int argc, char* argv[]);

}  // namespace radix::ui
