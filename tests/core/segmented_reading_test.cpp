// A result file parsed in segments on worker threads gives exactly what it gives parsed in
// order, wherever the segments fall (in good blocks, in damaged stretches that run across
// them, in lines longer than a segment) and on any number of workers, and stops cleanly when
// its visitor throws.
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <random>
#include <stdexcept>
#include <vector>

#include "collected_results.h"
#include "core/results/result_batch.h"
#include "core/results/result_file.h"
#include "core/run/run_report.h"
#include "test_reports.h"
#include "test_support.h"

namespace radix {
namespace {

using radix::testing::CollectedResults;
using radix::testing::Cp;
using radix::testing::TempDir;

std::string Block(const std::string& surname, std::int32_t correct) {
    return testing::TestReport{.surname = surname,
                               .classGroup = "7А",
                               .workFile = "w.exm",
                               .answered = 12,
                               .correct = correct,
                               .gradeThresholds = {10, 8, 5, 2}}
        .Block();
}

// The pieces a file is made of; the damage is the kind the reader meets on a share.
std::vector<std::string> Pieces() {
    const std::string good = Block("Ли", 9);
    const std::string border = std::string(60, '+');
    std::string lf = good;
    for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) {
        lf.erase(at, 1);
    }
    return {
        good,
        Block("Александрова", 12),
        "stray line\r\n",
        "\r\n",
        "\n",
        border + "\r\n",
        border + "\r\n\r\n",
        good.substr(0, good.size() / 2),   // a block cut short, its line too
        good.substr(0, good.size() - 2),   // without its last empty line
        lf,                                // line feeds alone
        std::string(70000, 'x') + "\r\n",  // longer than the longest line kept
        good.substr(0, 200) + "\r\n\r\n",  // an empty line inside a block
        "\r\n\r\n\r\n" + border + "\r\nnot a block\r\n",
        good.substr(0, 60),  // a torn border, joined to what follows
    };
}

CollectedResults Read(const std::string& file, const ResultReading& reading) {
    CollectedResults collected;
    FileFailure failure;
    EXPECT_TRUE(ReadResultFile(HostPath(file), collected, failure, reading))
        << FileFailureReason(failure);
    return collected;
}

CollectedResults ParsedInOrder(const std::string& bytes) {
    CollectedResults collected;
    ParseResultText(bytes, collected);
    return collected;
}

// Files of every piece in turn, and of random runs of them; segments from a byte to more
// than the file, on one worker and on several.
TEST(SegmentedReadingTest, GivesWhatTheFileGivesReadInOrder) {
    const std::vector<std::string> pieces = Pieces();
    std::vector<std::string> files;
    for (const std::string& piece : pieces) {
        files.push_back(pieces[0] + piece + pieces[0] + piece + piece + pieces[1]);
    }
    std::mt19937 random(20261222);
    for (int file = 0; file < 20; ++file) {
        std::string bytes;
        // Short files, which are tried with the smallest segments too, and long ones.
        const int count = file % 2 == 0 ? 12 : 60;
        for (int piece = 0; piece < count; ++piece) {
            // Mostly good blocks, as a real file is.
            std::size_t kind = random() % (2 * pieces.size());
            bytes += pieces[kind < pieces.size() ? kind : kind % 2];
        }
        files.push_back(bytes);
    }
    TempDir dir;
    const std::string file = dir.File("r.dat");
    for (std::size_t index = 0; index < files.size(); ++index) {
        radix::testing::WriteBytes(file, files[index]);
        const CollectedResults expected = ParsedInOrder(files[index]);
        for (std::uint64_t segmentSize : {1, 2, 3, 5, 64, 699, 700, 701, 4096, 100000, 10000000}) {
            // Segments of a few bytes each cost a thread's turn: enough on the smaller files.
            if (segmentSize < 64 && files[index].size() > 20000) {
                continue;
            }
            for (unsigned workers : {1u, 3u}) {
                EXPECT_TRUE(Read(file, {workers, segmentSize}) == expected)
                    << "file " << index << ", segments of " << segmentSize << " bytes, " << workers
                    << " workers";
            }
        }
    }
}

// Enough reports for many batches and many segments, long names that fill a batch early, and
// damaged stretches at the start, between batches and at the end.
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

// A file large enough to be split gives the same in order, on one worker, on as many as the
// machine has, and asked for more than it may have.
TEST(SegmentedReadingTest, LargeFileGivesTheSameOnAnyNumberOfWorkers) {
    TempDir dir;
    const std::string file = dir.File("r.dat");
    const std::string bytes = ManyReports(12000);
    ASSERT_GT(bytes.size(), 4u << 20);
    radix::testing::WriteBytes(file, bytes);
    const CollectedResults parsed = ParsedInOrder(bytes);
    EXPECT_EQ(parsed.records.size(), 12000u);
    EXPECT_EQ(parsed.problemsAfter, (std::vector<std::size_t>{0, 1024, 1025, 12000}));
    for (unsigned workers : {0u, 1u, 3u, 6u, 64u}) {
        EXPECT_TRUE(Read(file, {.workers = workers}) == parsed) << workers;
    }
    EXPECT_TRUE(Read(file, {.workers = 1, .segmentSize = UINT64_MAX}) == parsed);
}

// The threads of this process now.
std::size_t ThreadsNow() {
    std::size_t threads = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        threads += task.is_directory() ? 1 : 0;
    }
    return threads;
}

// The most threads the process had while the records were given.
struct CountingThreads : CollectedResults {
    std::size_t most = 0;
    void OnRecord(const ResultRecordView& view) override {
        if (records.size() % 256 == 0) {
            most = std::max(most, ThreadsNow());
        }
        CollectedResults::OnRecord(view);
    }
};

// Pinned to two cores, a reading asked for six workers starts one beside the calling thread:
// more would only take the cores from each other.
TEST(SegmentedReadingTest, StartsNoMoreWorkersThanTheCoresLeaveRoomFor) {
    cpu_set_t given;
    ASSERT_EQ(::sched_getaffinity(0, sizeof given, &given), 0);
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&two) < 2; ++cpu) {
        if (CPU_ISSET(cpu, &given)) {
            CPU_SET(cpu, &two);
        }
    }
    if (CPU_COUNT(&two) < 2) {
        GTEST_SKIP() << "this process may run on one core only";
    }
    TempDir dir;
    const std::string file = dir.File("r.dat");
    const std::string bytes = ManyReports(12000);
    radix::testing::WriteBytes(file, bytes);
    const std::size_t before = ThreadsNow();
    ASSERT_EQ(::sched_setaffinity(0, sizeof two, &two), 0);
    CountingThreads counting;
    FileFailure failure;
    const bool read = ReadResultFile(HostPath(file), counting, failure, {.workers = 6});
    ASSERT_EQ(::sched_setaffinity(0, sizeof given, &given), 0);
    ASSERT_TRUE(read) << FileFailureReason(failure);
    EXPECT_TRUE(counting == ParsedInOrder(bytes));
    // At most one worker: a worker may also have ended before a count saw it.
    EXPECT_LE(counting.most, before + 1);
}

// A row of its own for each record, ready once the visitor has taken `readyAfter` records, as
// the results table is once its first rows are out; it asks for so much room for a long name
// that such a row is never written on a worker.
struct TestRowFormat final : ResultRowFormat {
    std::int64_t readyAfter = 0;
    std::atomic<bool> ready = false;

    bool Ready() const override { return ready.load(); }
    std::size_t MostRowBytes(const ResultRecordView& record) const override {
        return 64 + 10 * (record.surname.size() + record.firstName.size() +
                          record.classGroup.size() + record.workFileName.size());
    }
    char* WriteRow(const ResultRecordView& record, char* at) const override {
        const std::string row =
            std::string(record.surname) + "|" + std::string(record.firstName) + "|" +
            std::string(record.classGroup) + "|" + std::string(record.workFileName) + "|" +
            std::to_string(record.answeredCount) + "|" + std::to_string(record.correctCount) + "|" +
            std::to_string(record.grade) + "\n";
        return std::copy(row.begin(), row.end(), at);
    }
};

// The rows of all records in order, however they came, with the problems marked among them.
struct CollectedRows : ResultFileVisitor {
    explicit CollectedRows(TestRowFormat& format) : format(format) {}

    TestRowFormat& format;
    std::string text;
    ResultGradeCounts grades{};
    std::int64_t records = 0;
    std::int64_t rowsGiven = 0;  // records that came as rows

    void OnRecord(const ResultRecordView& record) override {
        std::string row(format.MostRowBytes(record), '\0');
        row.resize(static_cast<std::size_t>(format.WriteRow(record, row.data()) - row.data()));
        text += row;
        ++grades[static_cast<std::size_t>(record.grade)];
        if (++records == format.readyAfter) {
            format.ready = true;
        }
    }
    void OnRows(std::string_view rows, const ResultGradeCounts& given) override {
        EXPECT_TRUE(format.ready);
        text += rows;
        for (std::size_t grade = 0; grade < grades.size(); ++grade) {
            grades[grade] += given[grade];
            records += given[grade];
            rowsGiven += given[grade];
        }
    }
    void OnProblem(const ResultFileProblem& problem) override {
        text += "problem " + std::to_string(problem.line) + "\n";
    }
};

// Rows written on the workers come in file order among the problems and the records too long
// for them, whenever the format becomes ready, on one worker and on several.
TEST(SegmentedReadingTest, RowsWrittenOnWorkersComeInFileOrder) {
    const std::vector<std::string> pieces = Pieces();
    std::string mixed;
    for (int round = 0; round < 15; ++round) {
        for (const std::string& piece : pieces) {
            mixed += pieces[0] + piece + pieces[1];
        }
    }
    std::string longName = ManyReports(2000);
    longName += Block(std::string(30000, 'z'), 4);
    TempDir dir;
    const std::string file = dir.File("r.dat");
    for (const std::string& bytes : {mixed, ManyReports(4000), longName}) {
        radix::testing::WriteBytes(file, bytes);
        TestRowFormat plain;
        plain.readyAfter = -1;
        CollectedRows expected(plain);
        ParseResultText(bytes, expected);
        for (std::int64_t readyAfter : {0, 700, 1000000}) {
            for (unsigned workers : {1u, 3u}) {
                for (std::uint64_t segmentSize : {4096u, 100000u, 1u << 20}) {
                    TestRowFormat format;
                    format.readyAfter = readyAfter;
                    format.ready = readyAfter == 0;
                    CollectedRows collected(format);
                    FileFailure failure;
                    ASSERT_TRUE(ReadResultFile(HostPath(file), collected, failure,
                                               {workers, segmentSize, &format}));
                    EXPECT_EQ(collected.text, expected.text)
                        << readyAfter << " " << workers << " " << segmentSize;
                    EXPECT_EQ(collected.grades, expected.grades);
                    EXPECT_EQ(collected.records, expected.records);
                    if (readyAfter == 0) {
                        EXPECT_GT(collected.rowsGiven, expected.records / 2);
                    }
                }
            }
        }
    }
}

TEST(SegmentedReadingTest, FailureComesBackAsFromTheReader) {
    TempDir dir;
    CollectedResults collected;
    FileFailure failure;
    EXPECT_FALSE(ReadResultFile(HostPath(dir.File("нет.dat")), collected, failure, {1, 1}));
    EXPECT_EQ(failure, FileFailure::System(ENOENT));
    EXPECT_TRUE(collected.records.empty());
}

// A visitor that throws, in a file read in order, in large segments and in small ones on
// several workers: each thread is brought to its end, not left running, and the exception
// reaches the caller.
TEST(SegmentedReadingTest, VisitorThatThrowsStopsTheReadingCleanly) {
    TempDir dir;
    const std::string file = dir.File("r.dat");
    radix::testing::WriteBytes(file, ManyReports(6000));
    struct Throwing : ResultFileVisitor {
        int throwAt = 0;
        int seen = 0;
        void OnRecord(const ResultRecordView&) override {
            if (++seen == throwAt) {
                throw std::runtime_error("stop");
            }
        }
        void OnProblem(const ResultFileProblem&) override {}
    };
    const ResultReading readings[] = {{.workers = 1, .segmentSize = UINT64_MAX},
                                      {.workers = 1},
                                      {.workers = 3, .segmentSize = 4096}};
    // At the first block, in the middle, and at the last, which comes in the last batch.
    for (const ResultReading& reading : readings) {
        for (int throwAt : {1, 3000, 6000}) {
            Throwing throwing;
            throwing.throwAt = throwAt;
            FileFailure failure;
            EXPECT_THROW(ReadResultFile(HostPath(file), throwing, failure, reading),
                         std::runtime_error);
            EXPECT_EQ(throwing.seen, throwAt);
        }
    }
}

// The batches bound what a reading holds: a filler that has its queue's most out waits until
// the taker gives one back, and the batch given back last, whose memory is mapped and in the
// cache, is the one taken next, by any queue of the pool.
TEST(SegmentedReadingTest, BatchesComeBackFromThePoolLastGivenFirst) {
    ResultBatchPool pool;
    ResultBatchQueue first, second;
    first.DrawFrom(pool, 2);
    second.DrawFrom(pool, 2);
    ResultBatch* a = first.TakeEmpty();
    ResultBatch* b = first.TakeEmpty();
    ASSERT_NE(a, b);
    std::future<ResultBatch*> waiting =
        std::async(std::launch::async, [&] { return first.TakeEmpty(); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    first.GiveEmpty(b);
    EXPECT_EQ(waiting.get(), b);
    first.GiveEmpty(a);
    EXPECT_EQ(second.TakeEmpty(), a);
    // Stopped, a waiting filler is refused.
    second.TakeEmpty();
    std::future<ResultBatch*> refused =
        std::async(std::launch::async, [&] { return second.TakeEmpty(); });
    second.Stop();
    EXPECT_EQ(refused.get(), nullptr);
}

}  // namespace
}  // namespace radix
