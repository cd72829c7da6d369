/*
 * Runs the background reader over real temporary files and compares what it hands to a visitor
 * with what the direct reader hands over. ManyReports builds the bytes, Collected keeps everything
 * that arrives, and the two collections must be equal. The other tests follow the ways a read can
 * end early: a file that cannot be opened, and a visitor that throws partway.
 */
#include "tool/background_reader.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "../core/test_support.h"
#include "core/result_report.h"

namespace radix::tool {
namespace {

using radix::testing::Cp;
using radix::testing::TempDir;

// Enough reports for many batches, and a damaged stretch among them.
std::string ManyReports(int count) {
    WorkRun run;
    run.workLoaded = true;
    run.workFileName = "w.exm";
    run.definition.resultFileName = "r.dat";
    run.answeredCount = 3;
    std::string text;
    // The index goes into the second name field, so each record differs from its neighbours and a
    // lost, repeated or swapped one breaks the comparison.
    for (int index = 0; index < count; ++index) {
        run.correctCount = index % 4;
        text += FormatResultReport(run, {Cp("Ли"), std::to_string(index), Cp("7А")});
        // The stray line follows the 2501st report, so a call with 6000 gives one problem with
        // intact records on both sides of it.
        if (index == 2500) {
            text += "stray\r\n";
        }
    }
    return text;
}

struct Collected : ResultFileVisitor {
    std::vector<ResultRecord> records;
    std::vector<ResultFileProblem> problems;
    void OnRecord(const ResultRecord& record) override { records.push_back(record); }
    void OnProblem(const ResultFileProblem& problem) override { problems.push_back(problem); }
};

TEST(ReadResultFileInBackgroundTest, GivesWhatTheReaderGivesInOrder) {
    TempDir dir;
    const std::string file = dir.File("r.dat");
    radix::testing::WriteBytes(file, ManyReports(6000));
    Collected direct, background;
    FileFailure failure;
    ASSERT_TRUE(ReadResultFile(HostPath(file), direct, failure));
    ASSERT_TRUE(ReadResultFileInBackground(HostPath(file), background, failure));
    EXPECT_EQ(background.records, direct.records);
    EXPECT_EQ(background.problems, direct.problems);
    // Equal lists could both be empty; these counts rule that out.
    EXPECT_EQ(background.records.size(), 6000u);
    EXPECT_EQ(background.problems.size(), 1u);
}

TEST(ReadResultFileInBackgroundTest, FailureComesBackAsFromTheReader) {
    TempDir dir;
    Collected collected;
    FileFailure failure;
    EXPECT_FALSE(ReadResultFileInBackground(HostPath(dir.File("missing.dat")), collected, failure));
    EXPECT_EQ(failure, FileFailure::System(ENOENT));
}

// A visitor that throws midway: the reading thread is brought to its end, not left running.
TEST(ReadResultFileInBackgroundTest, VisitorThatThrowsStopsTheReadingCleanly) {
    TempDir dir;
    const std::string file = dir.File("r.dat");
    radix::testing::WriteBytes(file, ManyReports(6000));
    struct Throwing : ResultFileVisitor {
        int seen = 0;
        void OnRecord(const ResultRecord&) override {
            if (++seen == 1500) {
                throw std::runtime_error("stop");
            }
        }
        void OnProblem(const ResultFileProblem&) override {}
    } throwing;
    FileFailure failure;
    EXPECT_THROW(ReadResultFileInBackground(HostPath(file), throwing, failure), std::runtime_error);
    // The count stays at the throwing record: no further record is delivered while the exception
    // makes its way to the caller.
    EXPECT_EQ(throwing.seen, 1500);
}

}  // namespace
}  // namespace radix::tool
