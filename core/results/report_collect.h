#pragma once

#include <cstddef>
#include <string>

#include "core/files/host_path.h"

// Moving the reports of a report folder (report_folder.h) into the result file beside it, so
// that the class's file is whole for any other program; safe to stop at any point.
namespace radix {

/// What one collection did.
struct CollectedReports {
    std::size_t moved = 0;    ///< reports now in the result file and gone from the folder
    std::size_t skipped = 0;  ///< files of the folder that are no report and were left there
    /// Reports left in the folder because this user may not remove them there (a folder with
    /// the sticky bit keeps each student's file for the student).
    std::size_t notRemovable = 0;
    /// Whether an interrupted collection was found and finished first.
    bool finishedInterrupted = false;
    /// The report folder exists; when not, there was nothing to collect and nothing was made.
    bool folderFound = false;
};

/// Moves every report of the report folder beside `resultFile` to the end of the result file,
/// under the result file's locks, in the order of their names, each read back before its file
/// is removed. Interrupted at any point (killed, a full share, a lost connection), every report
/// is afterwards exactly once in the file or in the folder, as readers see it; the next
/// collection finishes what the last began. Throws ResultReportError.
CollectedReports CollectReports(const HostPath& resultFile);

/// The name of the report in the open report folder `reportFolderFd` that an interrupted
/// collection had already put into the open result file `resultFd` but not yet removed, or
/// empty: a reader of both skips it.
std::string ReportAlreadyCollected(int resultFd, int reportFolderFd);

/// The hidden name, in the report folder, of the note a collection leaves while it moves one
/// report: where in the result file the report goes, how long it is, and its name.
std::string CollectionJournalName();

/// The steps of moving one report, for tests that stop a collection between them.
enum class CollectStep {
    JournalWritten,  ///< the note is on disk; the report is not yet in the result file
    Appended,        ///< the report is in the result file and read back, still in the folder
    ReportRemoved,   ///< gone from the folder; the note still stands
    JournalRemoved,  ///< moved
};

/// Called after each step with the report's name in its folder.
using CollectStepHook = void (*)(CollectStep step, const char* reportName);

/// Puts `hook` in place (nullptr: none). Gives the previous one.
CollectStepHook ReplaceCollectStepHookForTesting(CollectStepHook hook);

}  // namespace radix
