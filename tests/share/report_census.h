#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// What the server's folder holds of the reports some writers saved, in the result file and in
// its report folder: each report found whole once, more than once, only in part, or not at all.
namespace radix::share {

/// The report numbered `writer`, `report` of mount `mount`: a block of the program's own
/// layout whose surname carries a token that no other report has.
std::string ReportToken(int mount, int writer, int report);
std::string ReportBlock(const std::string& token);

struct CensusCounts {
    int told = 0;              ///< reports their writer was told were saved
    int intact = 0;            ///< of those, found whole exactly once
    int torn = 0;              ///< found only in part
    int lost = 0;              ///< not found at all
    int duplicated = 0;        ///< found whole more than once
    int unconfirmed = 0;       ///< whole in the file, though their writer failed or was killed
    int unconfirmedTwice = 0;  ///< of those, found whole more than once
    size_t strayBytes = 0;     ///< bytes of the file outside every whole block
    int readerRecords = 0;     ///< the blocks the program's own reader gives back
    int readerProblems = 0;

    bool Holds() const {
        return torn == 0 && lost == 0 && duplicated == 0 && unconfirmedTwice == 0;
    }
};

/// Counts, in `bytes`, the reports of `attempted` (token to block); `told` names those whose
/// writer was told they were saved. Leaves the reader's counts at 0.
CensusCounts TakeCensus(std::string_view bytes, const std::map<std::string, std::string>& attempted,
                        const std::set<std::string>& told);

/// What the server's own folder holds for the result file `resultName`: the file and the
/// report folder beside it.
struct ServerReports {
    std::string bytes;    ///< the result file's, then each final report file's, in turn
    int reportFiles = 0;  ///< final report files in the report folder
    int temporaries = 0;  ///< hidden files there (temporaries left by killed writers)
    std::vector<std::string> strangers;  ///< files there neither hidden nor final reports
    int readerRecords = 0;               ///< the reports a reader of both gives back
    int readerProblems = 0;
};

ServerReports ReadServerReports(const std::string& serverFolder, const std::string& resultName);

}  // namespace radix::share
