// Counts the reports a result file holds, by the token each report's surname carries.
#include "report_census.h"

#include <cstdio>
#include <vector>

#include "core/result_report.h"
#include "core/results/result_file.h"
#include "core/work_run.h"

namespace radix::share {
namespace {

// Builds reports that can be recognised by a token and sorts what a result file holds of them.
// TakeCensus searches the raw bytes for tokens, compares the bytes around each with the block that
// was attempted, then turns the findings per token into counts. The program's own parser reads the
// same bytes separately, so its record count can be set against the byte comparison.
constexpr std::string_view kTokenStart = "RX";
// Tokens keep this length only with a one-digit mount and writer and report numbers up to 999,
// since %03d pads but does not cut.
constexpr size_t kTokenLength = 12;  // RXm1w007r013

class RecordCounter : public ResultFileVisitor {
public:
    void OnRecord(const ResultRecordView&) override { ++records; }
    void OnProblem(const ResultFileProblem&) override { ++problems; }
    int records = 0, problems = 0;
};

}  // namespace

std::string ReportToken(int mount, int writer, int report) {
    char token[32];
    std::snprintf(token, sizeof token, "RXm%dw%03dr%03d", mount, writer, report);
    return token;
}

std::string ReportBlock(const std::string& token) {
    WorkRun run;
    run.workFileName = "share.exm";
    run.answeredCount = 12;
    run.correctCount = 7;
    return FormatResultReport(run, {token, "Share", token.substr(2, 5)});
}

CensusCounts TakeCensus(std::string_view bytes, const std::map<std::string, std::string>& attempted,
                        const std::set<std::string>& told) {
    std::map<std::string, int> whole, partial;
    std::vector<bool> covered(bytes.size(), false);
    for (size_t at = bytes.find(kTokenStart); at != std::string_view::npos;
         at = bytes.find(kTokenStart, at + 1)) {
        std::string token(bytes.substr(at, kTokenLength));
        auto known = attempted.find(token);
        if (known == attempted.end()) {
            continue;
        }
        const std::string& block = known->second;
        size_t offset = block.find(token);
        // With the token 10 bytes into its block, a hit at 510 puts the block's start at 500. The
        // first test keeps the subtraction from wrapping; a block cut off by the end of the file
        // compares unequal because substr clips.
        bool isWhole = at >= offset && bytes.substr(at - offset, block.size()) == block;
        if (!isWhole) {
            ++partial[token];
            continue;
        }
        ++whole[token];
        for (size_t i = at - offset; i < at - offset + block.size(); ++i) {
            covered[i] = true;
        }
        // The block's second mention of its token (the class line) is inside it.
        at = at - offset + block.size() - 1;
    }
    CensusCounts counts;
    for (bool byte : covered) {
        counts.strayBytes += byte ? 0 : 1;
    }
    for (const auto& [token, block] : attempted) {
        int found = whole.count(token) ? whole[token] : 0;
        if (!told.count(token)) {
            counts.unconfirmed += found;
            continue;
        }
        ++counts.told;
        // Whole copies outrank fragments: one whole copy plus a fragment is still intact, and the
        // fragment shows only in strayBytes.
        if (found == 1) {
            ++counts.intact;
        } else if (found > 1) {
            ++counts.duplicated;
        } else if (partial.count(token)) {
            ++counts.torn;
        } else {
            ++counts.lost;
        }
    }
    RecordCounter reader;
    ParseResultText(bytes, reader);
    counts.readerRecords = reader.records;
    counts.readerProblems = reader.problems;
    return counts;
}

}  // namespace radix::share
