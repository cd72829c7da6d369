#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

// Writer processes that save reports for one result file through the mounts of a share, each a
// machine of its own (a UTS namespace with its own host name), released together, and what
// each of them was told.
namespace radix::share {

struct WriterLoad {
    std::vector<std::string> mounts;  ///< one folder per client machine
    std::string fileName;             ///< the result file's name inside each
    int writersPerMount = 0;
    int reportsPerWriter = 0;
    /// Writers SIGKILLed in the middle of a write once a third of their reports are through
    /// (the last of each mount in turn), after its bytes are written or after its rename.
    int writersToKill = 0;
    /// Writers stopped (SIGSTOP) in the middle of their middle report, after its bytes are
    /// written and before they are flushed, for `stallSeconds`; the first of each mount in turn.
    int writersToStall = 0;
    int stallSeconds = 40;
    /// Writers whose clock is off by these offsets (libfaketime's form: "+60s", "-60s"); the
    /// second of each mount in turn.
    std::vector<std::string> clockOffsets;
    /// Called in the parent once, when a third of all reports are through (a full share).
    void (*onThird)(void* context) = nullptr;
    void* onThirdContext = nullptr;
};

/// One report a writer tried.
struct Attempt {
    std::string token, reportName, reason;
    int mount = 0;
    bool told = false;  ///< told saved
    double seconds = 0;
};

struct WriterOutcome {
    std::map<std::string, std::string> attempted;  ///< token to block, of every report meant
    std::set<std::string> told;                    ///< tokens of the reports told saved
    std::vector<Attempt> attempts;                 ///< as the writers logged them
    std::vector<double> savedWaits;                ///< seconds each report told saved took
    int failed = 0;                                ///< saves that failed with a reason
    int killed = 0;                                ///< writers SIGKILLed
    std::vector<std::string> notes;  ///< stalls and clocks seen, the first few reasons
    double seconds = 0;              ///< from release to the last writer's end
    bool allEnded = true;            ///< false when writers had to be killed at the deadline
};

/// Forks the writers, releases them together and waits for all of them. `self` is this
/// program, which each writer runs as `self writer ...`.
WriterOutcome RunWriters(const WriterLoad& load, const std::string& self);

/// The writer's side of `self writer ...`; gives the exit status.
int WriterCommand(int argc, char** argv);

/// Saves one report through `folder`, in this process, under `reportName` on a share (empty:
/// the program's own choice); true when told saved, else `reason` (UTF-8, one line).
bool AppendReport(const std::string& folder, const std::string& fileName, const std::string& block,
                  const std::string& reportName, std::string& reason);

}  // namespace radix::share
