#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>

// What a result file holds of the reports some writers appended: each report found whole once,
// more than once, only in part, or not at all.
namespace radix::share {

/// The report numbered `writer`, `report` of mount `mount`: a block of the program's own
/// layout whose surname carries a token that no other report has.
std::string ReportToken(int mount, int writer, int report);
std::string ReportBlock(const std::string& token);

struct CensusCounts {
    int told = 0;           ///< reports their writer was told were saved
    int intact = 0;         ///< of those, found whole exactly once
    int torn = 0;           ///< found only in part
    int lost = 0;           ///< not found at all
    int duplicated = 0;     ///< found whole more than once
    int unconfirmed = 0;    ///< whole in the file, though their writer failed or was killed
    size_t strayBytes = 0;  ///< bytes of the file outside every whole block
    int readerRecords = 0;  ///< the blocks the program's own reader gives back
    int readerProblems = 0;

    bool Holds() const { return torn == 0 && lost == 0 && duplicated == 0; }
};

/// Counts, in `bytes`, the reports of `attempted` (token to block); `told` names those whose
/// writer was told they were saved.
CensusCounts TakeCensus(std::string_view bytes, const std::map<std::string, std::string>& attempted,
                        const std::set<std::string>& told);

}  // namespace radix::share
