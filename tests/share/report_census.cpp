// Counts the reports the server's folder holds, by the token each report's surname carries.
#include "report_census.h"

#include <dirent.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/report/report_folder.h"

#include "core/results/report_folder_reading.h"
#include "core/results/result_file.h"
#include "core/run/run_report.h"
#include "core/run/work_run.h"
#include "tests/core/test_reports.h"

namespace radix::share {
namespace {

// Every token from ReportToken starts with this, so TakeCensus can search for it and then look up
// the next kTokenLength bytes.
constexpr std::string_view kTokenStart = "RX";
constexpr size_t kTokenLength = 12;  // RXm1w007r013

class RecordCounter : public ReportFolderVisitor {
public:
    void OnRecord(const ResultRecordView&) override { ++records; }
    void OnProblem(const ResultFileProblem&) override { ++problems; }
    int records = 0, problems = 0;
};

}  // namespace

// The token is kTokenLength characters only while the mount has one digit and the writer and
// report at most three; a longer one would be cut in TakeCensus and match no attempted report.
std::string ReportToken(int mount, int writer, int report) {
    char token[32];
    std::snprintf(token, sizeof token, "RXm%dw%03dr%03d", mount, writer, report);
    return token;
}

std::string ReportBlock(const std::string& token) {
    // The class takes five characters after the prefix: RXm1w007r013 gives m1w00. The token must
    // have at least two characters, or substr throws.
    return testing::TestReport{.surname = token,
                               .firstName = "Share",
                               .classGroup = token.substr(2, 5),
                               .workFile = "share.exm",
                               .answered = 12,
                               .gradeThresholds = {0, 0, 0, 0}}
        .Block();
}

// Each known token found is compared with its whole expected block, byte for byte, and the tallies
// are then sorted by whether the writer was told.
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
        // The token sits `offset` bytes into its block, so the block would start at `at - offset`;
        // the first test keeps that from wrapping below zero. A block cut off by the end of
        // `bytes` compares unequal and counts as partial.
        bool isWhole = at >= offset && bytes.substr(at - offset, block.size()) == block;
        if (!isWhole) {
            ++partial[token];
            continue;
        }
        ++whole[token];
        // With a 100-byte block, offset 10 and the token at 510, bytes 500 to 599 are covered and
        // `at` becomes 599, so the next search starts at 600.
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
            // This adds copies, not reports: one found twice adds 2 here and 1 to
            // unconfirmedTwice. Fragments of an untold report show only as stray bytes.
            counts.unconfirmed += found;
            counts.unconfirmedTwice += found > 1 ? 1 : 0;
            continue;
        }
        ++counts.told;
        if (found == 1) {
            ++counts.intact;
        } else if (found > 1) {
            // Whole copies are judged first, so a report with one whole copy and a fragment is
            // intact, and the fragment stays in strayBytes.
            ++counts.duplicated;
        } else if (partial.count(token)) {
            ++counts.torn;
        } else {
            ++counts.lost;
        }
    }
    return counts;
}

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The program's reader of one result text, the result file's or a report file's: the only
// place the census reads as the program does.
// What the teacher's results window and radix-tool results read from the file and its folder.
void ReadAsTheProgram(const std::string& resultFile, ServerReports& into) {
    RecordCounter reader;
    FileFailure failure;
    if (!ReadResultFileAndReports(HostPath(resultFile), reader, failure)) {
        // A failed read counts as one more problem; the records seen before it still count.
        ++reader.problems;
    }
    into.readerRecords = reader.records;
    into.readerProblems = reader.problems;
}

}  // namespace

ServerReports ReadServerReports(const std::string& serverFolder, const std::string& resultName) {
    ServerReports found;
    found.bytes = ReadAll(serverFolder + "/" + resultName);
    ReadAsTheProgram(serverFolder + "/" + resultName, found);
    const std::string folder = serverFolder + "/" + ReportFolderName(resultName);
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        // Without a report folder, the result file's bytes and the reader's counts still stand.
        return found;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        if (IsReportFileName(name)) {
            names.push_back(name);
        } else if (name[0] == '.') {
            ++found.temporaries;
        } else {
            found.strangers.push_back(name);
        }
    }
    ::closedir(listing);
    for (const std::string& name : names) {
        found.bytes += ReadAll(folder + "/" + name);
        ++found.reportFiles;
    }
    return found;
}

}  // namespace radix::share
