// The result file read on a second thread gives what the plain reader gives, and both stop
// cleanly when their visitor throws.
#include "core/result_file_alongside.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "core/result_file_segments.h"
#include "core/result_report.h"
#include "test_support.h"

namespace radix {
namespace {

using radix::testing::Cp;
using radix::testing::TempDir;

// Enough reports for many batches and many pieces read ahead, long names that fill a batch
// early, and damaged stretches at the start, between batches and at the end.
std::string ManyReports(int count) {
    WorkRun run;
    run.workLoaded = true;
    run.workFileName = "w.exm";
    run.definition.resultFileName = "r.dat";
    run.answeredCount = 3;
    std::string text = "stray\r\n";
    for (int index = 0; index < count; ++index) {
        run.correctCount = index % 4;
        std::string name = std::to_string(index);
        if (index % 500 == 0) {
            name += std::string(20000, '\xC6');  // "Ж"
        }
        text += FormatResultReport(run, {Cp("Ли"), name, Cp("7А")});
        if (index == 1023 || index == 1024) {
            text += "stray\r\n";
        }
    }
    return text + "stray\r\n";
}

// Records with their texts copied out of the views, and where each problem fell among them.
struct Collected : ResultFileVisitor, ResultFileViewVisitor {
    std::vector<ResultRecord> records;
    std::vector<ResultFileProblem> problems;
    std::vector<std::size_t> problemsAfter;  // the number of records before each problem

    void OnRecord(const ResultRecord& record) override { records.push_back(record); }
    void OnRecord(const ResultRecordView& view) override {
        CopyRecord(view, records.emplace_back());
    }
    void OnProblem(const ResultFileProblem& problem) override {
        problems.push_back(problem);
        problemsAfter.push_back(records.size());
    }
};

TEST(ReadResultFileAlongsideTest, GivesWhatTheReaderGivesInOrder) {
    TempDir dir;
    const std::string file = dir.File("r.dat");
    const std::string bytes = ManyReports(6000);
    radix::testing::WriteBytes(file, bytes);
    Collected parsed, direct, views, alongside;
    FileFailure failure;
    ParseResultText(bytes, static_cast<ResultFileVisitor&>(parsed));
    ASSERT_TRUE(ReadResultFile(HostPath(file), static_cast<ResultFileVisitor&>(direct), failure));
    ASSERT_TRUE(
        ReadResultFile(HostPath(file), static_cast<ResultFileViewVisitor&>(views), failure));
    ASSERT_TRUE(ReadResultFileAlongside(HostPath(file), alongside, failure));
    EXPECT_EQ(parsed.records.size(), 6000u);
    EXPECT_EQ(parsed.problemsAfter, (std::vector<std::size_t>{0, 1024, 1025, 6000}));
    for (const Collected* read : {&direct, &views, &alongside}) {
        EXPECT_EQ(read->records, parsed.records);
        EXPECT_EQ(read->problems, parsed.problems);
        EXPECT_EQ(read->problemsAfter, parsed.problemsAfter);
    }
}

// A file large enough to be parsed in segments gives the same, on as many threads as the
// reader is allowed, up to more than the machine may have.
TEST(ReadResultFileAlongsideTest, LargeFileGivesTheSameOnAnyNumberOfThreads) {
    TempDir dir;
    const std::string file = dir.File("r.dat");
    const std::string bytes = ManyReports(12000);
    ASSERT_GT(bytes.size(), 4u << 20);
    radix::testing::WriteBytes(file, bytes);
    Collected parsed;
    ParseResultText(bytes, static_cast<ResultFileVisitor&>(parsed));
    for (unsigned threads : {1u, kParseThreadsInLittleMemory, 6u, 64u}) {
        Collected alongside;
        FileFailure failure;
        ASSERT_TRUE(ReadResultFileAlongside(HostPath(file), alongside, failure, threads));
        EXPECT_EQ(alongside.records, parsed.records) << threads;
        EXPECT_EQ(alongside.problems, parsed.problems) << threads;
        EXPECT_EQ(alongside.problemsAfter, parsed.problemsAfter) << threads;
    }
}

TEST(ReadResultFileAlongsideTest, FailureComesBackAsFromTheReader) {
    TempDir dir;
    Collected collected;
    FileFailure failure;
    EXPECT_FALSE(ReadResultFileAlongside(HostPath(dir.File("нет.dat")), collected, failure));
    EXPECT_EQ(failure, FileFailure::System(ENOENT));
    EXPECT_TRUE(collected.records.empty());
}

// A visitor that throws, in a file read ahead on a second thread, read alongside on others,
// and read in segments: each thread is brought to its end, not left running, and the
// exception reaches the caller.
TEST(ReadResultFileAlongsideTest, VisitorThatThrowsStopsTheReadingCleanly) {
    TempDir dir;
    const std::string file = dir.File("r.dat");
    radix::testing::WriteBytes(file, ManyReports(6000));
    struct Throwing : ResultFileViewVisitor {
        int throwAt = 0;
        int seen = 0;
        void OnRecord(const ResultRecordView&) override {
            if (++seen == throwAt) {
                throw std::runtime_error("stop");
            }
        }
        void OnProblem(const ResultFileProblem&) override {}
    };
    using Reader = std::function<bool(const HostPath&, ResultFileViewVisitor&, FileFailure&)>;
    const Reader readers[] = {
        [](const HostPath& path, ResultFileViewVisitor& visitor, FileFailure& failure) {
            return ReadResultFile(path, visitor, failure);
        },
        [](const HostPath& path, ResultFileViewVisitor& visitor, FileFailure& failure) {
            return ReadResultFileAlongside(path, visitor, failure);
        },
        // In small segments on three threads.
        [](const HostPath& path, ResultFileViewVisitor& visitor, FileFailure& failure) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            EXPECT_GE(fd, 0);
            struct Closing {
                int fd;
                ~Closing() { ::close(fd); }
            } closing{fd};
            const auto size = static_cast<std::uint64_t>(::lseek(fd, 0, SEEK_END));
            return ReadResultFileInSegments(fd, size, 4096, 3, visitor, failure);
        },
    };
    // At the first block, in the middle, and at the last, which comes in the last batch.
    for (const Reader& read : readers) {
        for (int throwAt : {1, 3000, 6000}) {
            Throwing throwing;
            throwing.throwAt = throwAt;
            FileFailure failure;
            EXPECT_THROW(read(HostPath(file), throwing, failure), std::runtime_error);
            EXPECT_EQ(throwing.seen, throwAt);
        }
    }
}

}  // namespace
}  // namespace radix
