// The following of a growing result file: a file that only grew is read from where its last
// whole block ended, any other change from its start, and a reading that waits for a lock
// gives up when told to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/results/result_file_following.h"
#include "core/run/run_report.h"
#include "core/text/cp1251.h"
#include "test_support.h"

namespace radix {
namespace {

using testing::Cp;
using testing::TempDir;
using testing::WriteBytes;

// Surnames that fit the box are padded to its width, so blocks with short surnames all have the
// same length and differ only in that one line.
std::string Block(const std::string& surname) {
    WorkRun run;
    run.workLoaded = true;
    run.workFileName = Cp("/уроки/дроби.exm");
    run.answeredCount = 10;
    run.correctCount = 7;
    return FormatResultReport(run, {Cp(surname), Cp("Анна"), Cp("7А")});
}

// The temporary stream is destroyed at the end of the statement, so the bytes are flushed and the
// file closed before the caller's next reading. Appending keeps the file's inode.
void Append(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

// Keeps copies of what the views show, in UTF-8, so the tests can compare with plain literals
// after the reading has returned.
struct Taken : FollowedReportsVisitor {
    std::vector<std::pair<std::string, std::int64_t>> file;  // surname, line
    std::vector<std::string> folder;
    std::uint64_t expected = 0;

    void ExpectBytes(std::uint64_t bytes) override { expected = bytes; }
    void OnFileReport(const ResultRecordView& report) override {
        file.emplace_back(Cp1251ToUtf8(std::string(report.surname)), report.line);
    }
    void OnFolderReport(const ResultRecordView& report) override {
        folder.push_back(Cp1251ToUtf8(std::string(report.surname)));
    }
};

class ResultFileFollowingTest : public ::testing::Test {
protected:
    // Each reading gets fresh progress with no stop requested, while known is carried from one
    // reading to the next within a test.
    FollowedReading Read(const std::optional<ResumePoint>& from, Taken& taken) {
        FollowingProgress progress;
        return ReadFollowedResultFile(HostPath(path), from, taken, progress, known);
    }

    // Declared before path, whose initializer calls dir.File; members are initialized in the order
    // they are declared.
    TempDir dir;
    std::string path = dir.File("7.dat");
    FolderReportsRead known;
};

TEST_F(ResultFileFollowingTest, AFileThatOnlyGrewIsReadFromTheEndOfItsLastWholeBlock) {
    const std::string first = Block("Абрамов") + Block("Борисов");
    WriteBytes(path, first);
    Taken whole;
    FollowedReading read = Read(std::nullopt, whole);
    ASSERT_TRUE(read.read);
    ASSERT_TRUE(read.next);
    EXPECT_FALSE(read.resumed);
    // Both blocks are whole, so the point to resume from is the very end of the file.
    EXPECT_EQ(read.next->offset, first.size());
    EXPECT_EQ(read.bytesRead, first.size());
    ASSERT_EQ(whole.file.size(), 2u);

    const std::string third = Block("Ершов");
    Append(path, third);
    Taken grown;
    FollowedReading again = Read(read.next, grown);
    ASSERT_TRUE(again.read);
    EXPECT_TRUE(again.resumed);
    EXPECT_EQ(again.bytesRead, third.size());
    EXPECT_EQ(grown.expected, third.size());
    // Its line is counted from the file's start, as a reading of the whole file counts it.
    const std::int64_t blockLines = whole.file[1].second - whole.file[0].second;
    EXPECT_EQ(grown.file, (std::vector<std::pair<std::string, std::int64_t>>{
                              {"Ершов", whole.file[1].second + blockLines}}));
    ASSERT_TRUE(again.next);
    EXPECT_EQ(again.next->offset, first.size() + third.size());
}

// A block still being written is not taken; once whole, it is read with what follows it.
TEST_F(ResultFileFollowingTest, HalfABlockIsReadAgainOnceItIsWhole) {
    const std::string first = Block("Абрамов");
    WriteBytes(path, first);
    Taken taken;
    FollowedReading read = Read(std::nullopt, taken);
    ASSERT_TRUE(read.next);

    const std::string second = Block("Борисов"), third = Block("Ершов");
    // Box lines take 62 bytes with their CR LF, so 200 bytes end inside the block's fourth line
    // (three lines make 186).
    Append(path, second.substr(0, 200));
    Taken half;
    FollowedReading partly = Read(read.next, half);
    // The reading still counts as resumed although it gave no report; the resume point stays
    // before the half block instead of moving to the file's end.
    EXPECT_TRUE(partly.resumed);
    EXPECT_TRUE(half.file.empty());
    ASSERT_TRUE(partly.next);
    EXPECT_EQ(partly.next->offset, first.size());

    Append(path, second.substr(200) + third);
    Taken rest;
    FollowedReading whole = Read(partly.next, rest);
    EXPECT_TRUE(whole.resumed);
    // The 200 bytes seen last time are read again, since the whole second block lies after the
    // resume point.
    EXPECT_EQ(whole.bytesRead, second.size() + third.size());
    ASSERT_EQ(rest.file.size(), 2u);
    EXPECT_EQ(rest.file[0].first, "Борисов");
    EXPECT_EQ(rest.file[1].first, "Ершов");
}

// Whatever else happened to the file since the last reading, it is read again from its start.
TEST_F(ResultFileFollowingTest, AFileChangedOtherwiseIsReadAgainFromItsStart) {
    const std::string a = Block("Абрамов"), b = Block("Борисов"), c = Block("Ершов");
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> change;
        std::vector<std::string> surnames;
    } cases[] = {
        {"replaced by another file renamed over it, the same bytes and more",
         [&](const std::string& path) {
             // The new file begins with the same bytes as the old one and is longer, so neither
             // its size nor its contents up to the resume point show the change; its inode does.
             std::string other = path + ".new";
             WriteBytes(other, a + b + c);
             ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
         },
         {"Абрамов", "Борисов", "Ершов"}},
        {"rewritten in place with another first report, longer",
         [&](const std::string& path) { WriteBytes(path, c + b + a); },
         {"Ершов", "Борисов", "Абрамов"}},
        {"cut short", [&](const std::string& path) { WriteBytes(path, a); }, {"Абрамов"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case starts from the same two reports and takes its own resume point, so no case
        // depends on what the one before did to the file.
        WriteBytes(path, a + b);
        Taken first;
        FollowedReading read = Read(std::nullopt, first);
        ASSERT_TRUE(read.next);
        test.change(path);
        Taken again;
        FollowedReading reread = Read(read.next, again);
        ASSERT_TRUE(reread.read);
        EXPECT_FALSE(reread.resumed);
        EXPECT_EQ(reread.bytesRead, std::filesystem::file_size(path));
        std::vector<std::string> surnames;
        for (const auto& [surname, line] : again.file) {
            surnames.push_back(surname);
        }
        EXPECT_EQ(surnames, test.surnames);
        EXPECT_EQ(again.file.front().second, 1);
    }
}

TEST_F(ResultFileFollowingTest, TheStampTellsAFileReplacedFromOneThatGrew) {
    WriteBytes(path, Block("Абрамов"));
    FileStamp before, grown, replaced;
    int error = 0;
    ASSERT_TRUE(StampOf(HostPath(path), before, error));
    Append(path, Block("Борисов"));
    ASSERT_TRUE(StampOf(HostPath(path), grown, error));
    EXPECT_EQ(grown.inode, before.inode);
    EXPECT_GT(grown.size, before.size);

    // The replacement is made while the first file still exists, so the two cannot share an inode
    // number; one created after a removal might be given the old number again.
    std::string other = path + ".new";
    WriteBytes(other, Block("Абрамов"));
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
    ASSERT_TRUE(StampOf(HostPath(path), replaced, error));
    EXPECT_NE(replaced.inode, before.inode);

    std::filesystem::remove(path);
    EXPECT_FALSE(StampOf(HostPath(path), replaced, error));
    EXPECT_EQ(error, ENOENT);
    Taken taken;
    // A file that is gone is told apart from other failures by missing, with read false as well.
    FollowedReading missing = Read(std::nullopt, taken);
    EXPECT_FALSE(missing.read);
    EXPECT_TRUE(missing.missing);
}

// Another process holds the file's lock for as long as the test likes: the reading says it
// waits, and gives up once told to stop.
TEST_F(ResultFileFollowingTest, AReadingThatWaitsForALockGivesUpWhenToldToStop) {
    WriteBytes(path, Block("Абрамов"));
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    // The lock has to be held by another process: fcntl locks belong to a process, and one held by
    // the test itself would not make its own reading wait.
    pid_t holder = ::fork();
    if (holder == 0) {
        int fd = ::open(path.c_str(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // The byte is 1 only if the file was opened and the lock taken, so the parent can tell a
        // failed setup from a held lock.
        char byte = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? 1 : 0;
        [[maybe_unused]] ssize_t wrote = ::write(ready[1], &byte, 1);
        // Blocks until the parent writes to release, and the lock stays held until then.
        [[maybe_unused]] ssize_t got = ::read(release[0], &byte, 1);
        ::_exit(0);
    }
    char locked = 0;
    // The reading must not start before this byte arrives, or it could get to the file before the
    // lock does.
    ASSERT_EQ(::read(ready[0], &locked, 1), 1);
    ASSERT_EQ(locked, 1);

    FollowingProgress progress;
    Taken taken;
    FollowedReading outcome;
    std::thread reading([&] {
        outcome = ReadFollowedResultFile(HostPath(path), std::nullopt, taken, progress, known);
    });
    // Waits at most 200 times 10 ms, two seconds, for the reading to report that it is blocked.
    for (int wait = 0; wait < 200 && !progress.waitingForLock; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // An EXPECT, not an ASSERT: returning here would destroy a thread not yet joined, which ends
    // the whole program.
    EXPECT_TRUE(progress.waitingForLock);
    progress.stop = true;
    // The thread writes outcome and taken by reference, so they are looked at only after the join.
    // The lock is still held here, so the reading ended because of stop.
    reading.join();
    EXPECT_FALSE(outcome.read);
    EXPECT_TRUE(taken.file.empty());

    char go = 1;
    [[maybe_unused]] ssize_t wrote = ::write(release[1], &go, 1);
    ::waitpid(holder, nullptr, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) {
        ::close(fd);
    }
}

}  // namespace
}  // namespace radix
