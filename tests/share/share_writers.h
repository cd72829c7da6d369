#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

// Writer processes that append reports to one result file through the mounts of a share,
// released together, and what each of them was told.
namespace radix::share {

struct WriterLoad {
    std::vector<std::string> mounts;  ///< one folder per client machine
    std::string fileName;             ///< the result file's name inside each
    int writersPerMount = 0;
    int reportsPerWriter = 0;
    int writersToKill = 0;  ///< SIGKILLed once a third of their reports are through
};

struct WriterOutcome {
    std::map<std::string, std::string> attempted;  ///< token to block, of every report tried
    std::set<std::string> told;                    ///< tokens of the reports told saved
    int failed = 0;                                ///< appends that failed with a reason
    int killed = 0;                                ///< writers SIGKILLed
    std::vector<std::string> sampleFailures;       ///< the first few reasons, UTF-8
    double seconds = 0;                            ///< from release to the last writer's end
};

/// Forks the writers, releases them together and waits for all of them.
WriterOutcome RunWriters(const WriterLoad& load);

/// Appends one report through `folder`, in this process; true when told saved, else `reason`.
bool AppendReport(const std::string& folder, const std::string& fileName, const std::string& block,
                  std::string& reason);

}  // namespace radix::share
