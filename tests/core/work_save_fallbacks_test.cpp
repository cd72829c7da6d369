// Saving a work where a share refuses what a local disk allows, or a disk fails midway: the
// roads a save falls back to, one error number at a time, through the table of system calls, and a
// real full tmpfs for each road.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "core/files/file_failure.h"
#include "core/files/file_system_kind.h"
#include "core/files/posix_file.h"
#include "core/files/system_calls.h"
#include "core/work/work_file.h"
#include "test_support.h"

namespace radix {
namespace {

namespace fs = std::filesystem;
using testing::DefaultFieldTexts;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// The errors the acted-out share gives: 0 lets the call through.
struct Refusals {
    int inPlaceOpen = 0;  // an open for writing that does not empty the file
    int plainOpen = 0;    // an open that empties the file
    int fchmod = 0;
    int rename = 0;
};
Refusals refusals;

// A step of the disk that fails once, as a full disk, a quota or a lost server fails it; the
// calls after it go through, as putting the old bytes back over blocks the file already has does.
enum class Step { None, Write, Truncate, Reserve, Sync, Close };
struct Fault {
    Step step = Step::None;
    int error = 0;
    size_t bytesBefore = 0;  // for Write: how many bytes get through first (a short write)
};
Fault fault;
bool reservationsRefused = false;  // as a file system without fallocate

int Fail(int error) {
    errno = error;
    return -1;
}

bool FailsNow(Step step) {
    if (fault.step != step) {
        return false;
    }
    fault.step = Step::None;
    return true;
}

ssize_t DiskPwrite(int fd, const void* data, size_t size, off_t offset) {
    if (fault.step == Step::Write && fault.bytesBefore > 0) {
        size_t through = std::min(size, fault.bytesBefore);
        fault.bytesBefore -= through;
        return ::pwrite(fd, data, through, offset);
    }
    return FailsNow(Step::Write) ? Fail(fault.error) : ::pwrite(fd, data, size, offset);
}
int DiskFtruncate(int fd, off_t length) {
    return FailsNow(Step::Truncate) ? Fail(fault.error) : ::ftruncate(fd, length);
}
int DiskFallocate(int fd, int mode, off_t offset, off_t length) {
    if (reservationsRefused) {
        return Fail(EOPNOTSUPP);
    }
    return FailsNow(Step::Reserve) ? Fail(fault.error) : ::fallocate(fd, mode, offset, length);
}
int DiskFsync(int fd) {
    return FailsNow(Step::Sync) ? Fail(fault.error) : ::fsync(fd);
}
// A close that reports a lost write frees the descriptor all the same, as Linux does.
int DiskClose(int fd) {
    int closed = ::close(fd);
    return FailsNow(Step::Close) ? Fail(fault.error) : closed;
}

int ShareOpen(const char* path, int flags, mode_t mode) {
    int error = (flags & O_TRUNC) != 0 ? refusals.plainOpen : refusals.inPlaceOpen;
    return error != 0 ? Fail(error) : ::open(path, flags, mode);
}
int ShareFchmod(int fd, mode_t mode) {
    return refusals.fchmod != 0 ? Fail(refusals.fchmod) : ::fchmod(fd, mode);
}
int ShareRename(const char* from, const char* to) {
    return refusals.rename != 0 ? Fail(refusals.rename) : ::rename(from, to);
}

class WorkSaveFallbacksTest : public ::testing::Test {
protected:
    void SetUp() override {
        calls->open = ShareOpen;
        calls->fchmod = ShareFchmod;
        calls->rename = ShareRename;
        calls->pwrite = DiskPwrite;
        calls->ftruncate = DiskFtruncate;
        calls->fallocate = DiskFallocate;
        calls->fsync = DiskFsync;
        calls->close = DiskClose;
    }
    void TearDown() override {
        refusals = {};
        fault = {};
    }

    CallsReplacedForTesting calls;
    TempDir dir;
};

TEST_F(WorkSaveFallbacksTest, ASaveTheShareRefusesTheSaferRoadsForIsWrittenPlainly) {
    const auto lines = DefaultFieldTexts();
    const std::string saved = testing::JoinLines({lines.begin(), lines.end()});
    const std::string old = "old work\r\n";
    // ENOTSUP is EOPNOTSUPP on Linux: the rows with the one stand for the other.
    static_assert(ENOTSUP == EOPNOTSUPP);
    struct Case {
        const char* name;
        bool existing;
        Refusals refused;
        bool written;
    } cases[] = {
        {"NewFile/ModeRefused/EOPNOTSUPP", false, {.fchmod = EOPNOTSUPP}, true},
        {"NewFile/ModeRefused/EPERM", false, {.fchmod = EPERM}, true},
        {"NewFile/RenameRefused/EOPNOTSUPP", false, {.rename = EOPNOTSUPP}, true},
        {"NewFile/RenameRefused/EPERM", false, {.rename = EPERM}, true},
        {"NewFile/ModeFailed/EIO", false, {.fchmod = EIO}, false},
        {"NewFile/PlainWriteRefusedToo/EIO",
         false,
         {.plainOpen = EIO, .fchmod = EOPNOTSUPP},
         false},
        // As gvfs over SMB: neither the in-place open nor the temporary file's mode.
        {"Existing/InPlaceAndModeRefused/EOPNOTSUPP",
         true,
         {.inPlaceOpen = EOPNOTSUPP, .fchmod = EOPNOTSUPP},
         true},
        {"Existing/InPlaceAndModeRefused/EPERM",
         true,
         {.inPlaceOpen = EPERM, .fchmod = EPERM},
         true},
        {"Existing/InPlaceRefused/EOPNOTSUPP", true, {.inPlaceOpen = EOPNOTSUPP}, true},
        {"Existing/ModeRefused/EOPNOTSUPP", true, {.fchmod = EOPNOTSUPP}, true},
        {"Existing/InPlaceAndRenameRefused/EOPNOTSUPP",
         true,
         {.inPlaceOpen = EOPNOTSUPP, .rename = EOPNOTSUPP},
         true},
        {"Existing/InPlaceFailed/EIO", true, {.inPlaceOpen = EIO}, false},
        {"Existing/InPlaceFailed/ESTALE", true, {.inPlaceOpen = ESTALE}, false},
        {"Existing/PlainWriteRefusedToo/ESTALE",
         true,
         {.inPlaceOpen = EOPNOTSUPP, .plainOpen = ESTALE, .fchmod = EOPNOTSUPP},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("test.exm");
        fs::remove(path);
        if (c.existing) {
            WriteBytes(path, old);
            ::chmod(path.c_str(), 0640);
        }
        refusals = c.refused;
        EXPECT_EQ(WriteWorkFile(HostPath(path), lines), c.written);
        refusals = {};
        if (c.written) {
            EXPECT_EQ(ReadBytes(path), saved);
        } else {
            EXPECT_EQ(fs::exists(path), c.existing);
            EXPECT_EQ(ReadBytes(path), c.existing ? old : "");
        }
        struct stat info {};
        if (c.existing && ::stat(path.c_str(), &info) == 0) {
            EXPECT_EQ(info.st_mode & 07777, 0640u);
        }
        // No temporary file is left beside the work.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
                  fs::exists(path) ? 1 : 0);
    }
}

// The three roads a save of an existing work takes, and how a test sends it down each.
enum class Road { Replacing, InPlace, Plainly };
const char* RoadName(Road road) {
    return road == Road::Replacing ? "Replacing" : road == Road::InPlace ? "InPlace" : "Plainly";
}

// The lines of a work whose file is far longer than `old`: a cut-off save would show.
std::array<std::string, kWorkFileLineCount> LongWorkLines() {
    auto lines = DefaultFieldTexts();
    lines[0] = "12";
    lines.back() = std::string(9000, 'r') + ".dat";
    return lines;
}

// Sets up `path` holding `old` for `road`: a second hard link makes the save write in place; a
// share that opens only for a fresh write and keeps no modes makes it write plainly.
void PrepareRoad(Road road, const std::string& path, const std::string& old) {
    WriteBytes(path, old);
    if (road == Road::InPlace) {
        ASSERT_EQ(::link(path.c_str(), (path + ".link").c_str()), 0);
    }
    refusals = road == Road::Plainly ? Refusals{.inPlaceOpen = EOPNOTSUPP, .fchmod = EOPNOTSUPP}
                                     : Refusals{};
}

// No temporary file beside the work, whatever failed.
void ExpectNoTemporaryFile(const std::filesystem::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".radix-")) << entry.path();
    }
}

TEST_F(WorkSaveFallbacksTest, AStepThatFailsOnAnyRoadLeavesTheOldWorkWhole) {
    const auto lines = LongWorkLines();
    const std::string saved = testing::JoinLines({lines.begin(), lines.end()});
    // A short old work is overwritten and lengthened; a long one is cut shorter, so a failure
    // after the cut must give its length back too.
    const std::string shortOld = testing::JoinLines(testing::ExampleWorkLines());
    const std::string longOld = shortOld + std::string(20000, 'x');
    struct Case {
        const char* name;
        Fault fault;
        int reported;  // the error the save gives for it
    } cases[] = {
        {"ShortWriteThenNoSpace", {Step::Write, ENOSPC, 100}, ENOSPC},
        {"NoSpaceAtOnce", {Step::Write, ENOSPC, 0}, ENOSPC},
        {"ShortWriteThenQuota", {Step::Write, EDQUOT, 4096}, EDQUOT},
        {"ShortWriteThenIo", {Step::Write, EIO, 137}, EIO},
        {"TooLarge", {Step::Write, EFBIG, 5000}, EFBIG},
        {"TruncateFails", {Step::Truncate, EIO, 0}, EIO},
        {"NoRoomToReserve", {Step::Reserve, ENOSPC, 0}, ENOSPC},
        {"QuotaAtReserving", {Step::Reserve, EDQUOT, 0}, EDQUOT},
        {"SyncFails", {Step::Sync, EIO, 0}, EIO},
        {"CloseFails", {Step::Close, EIO, 0}, EIO},
    };
    for (Road road : {Road::Replacing, Road::InPlace, Road::Plainly}) {
        for (const std::string* old : {&shortOld, &longOld}) {
            for (const Case& c : cases) {
                // Replacing reserves nothing and truncates nothing: its temporary file is new.
                if (road == Road::Replacing &&
                    (c.fault.step == Step::Reserve || c.fault.step == Step::Truncate)) {
                    continue;
                }
                // Plainly empties the file when opening it, and truncates nothing after.
                if (road == Road::Plainly && c.fault.step == Step::Truncate) {
                    continue;
                }
                SCOPED_TRACE(std::string(RoadName(road)) + "/" + c.name +
                             (old == &longOld ? "/LongOld" : "/ShortOld"));
                TempDir folder;
                const std::string path = folder.File("work.exm");
                PrepareRoad(road, path, *old);
                fault = c.fault;
                const FileFailure failure = SaveWorkFile(HostPath(path), lines);
                refusals = {};
                EXPECT_EQ(failure, FileFailure::System(c.reported));
                EXPECT_EQ(fault.step, Step::None) << "the failing step was never taken";
                fault = {};
                // Never a mix: a failed save leaves exactly the old bytes, at their old length.
                const std::string now = ReadBytes(path);
                EXPECT_EQ(now.size(), old->size());
                EXPECT_TRUE(now == *old) << "neither the old work nor the new one";
                if (road == Road::InPlace) {
                    EXPECT_EQ(ReadBytes(path + ".link"), *old);
                }
                ExpectNoTemporaryFile(folder.path());
            }
        }
        // The same road, nothing failing, saves the whole new work.
        SCOPED_TRACE(std::string(RoadName(road)) + "/NothingFails");
        TempDir folder;
        const std::string path = folder.File("work.exm");
        PrepareRoad(road, path, shortOld);
        EXPECT_FALSE(SaveWorkFile(HostPath(path), lines).failed());
        refusals = {};
        EXPECT_EQ(ReadBytes(path), saved);
        if (road == Road::InPlace) {
            EXPECT_EQ(ReadBytes(path + ".link"), saved);
        }
    }
}

TEST_F(WorkSaveFallbacksTest, ANewWorkThatFailsLeavesNoFile) {
    const auto lines = LongWorkLines();
    for (bool plainly : {false, true}) {
        for (Step step : {Step::Write, Step::Sync, Step::Close}) {
            SCOPED_TRACE(std::string(plainly ? "Plainly/" : "Replacing/") +
                         std::to_string(static_cast<int>(step)));
            TempDir folder;
            const std::string path = folder.File("new.exm");
            refusals = plainly ? Refusals{.fchmod = EOPNOTSUPP} : Refusals{};
            fault = {step, ENOSPC, 50};
            EXPECT_EQ(SaveWorkFile(HostPath(path), lines), FileFailure::System(ENOSPC));
            refusals = {};
            fault = {};
            EXPECT_FALSE(fs::exists(path));
            EXPECT_TRUE(fs::is_empty(folder.path()));
        }
    }
}

// A small tmpfs filled up, as a teacher's full disk: on each road the save fails before the old
// work is spoilt, or puts it back.
class FullDiskSaveTest : public WorkSaveFallbacksTest {
protected:
    void SetUp() override {
        WorkSaveFallbacksTest::SetUp();
        if (::geteuid() != 0) {
            FAIL() << "mounting a small tmpfs needs root (tests/as_root.sh)";
        }
        ASSERT_EQ(::mount("radix-test", disk.path().c_str(), "tmpfs", 0, "size=64k,mode=0777"), 0)
            << SystemErrorText(errno);
        mounted = true;
    }
    void TearDown() override {
        if (mounted) {
            ::umount(disk.path().c_str());
        }
        WorkSaveFallbacksTest::TearDown();
    }
    // Takes every free block of the disk.
    void Fill() {
        UniqueFd filler(::open(disk.File("filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        ASSERT_TRUE(filler.valid());
        const std::string block(4096, 'f');
        while (::write(filler.get(), block.data(), block.size()) > 0) {
        }
        // A last partial page, if any.
        while (::write(filler.get(), "f", 1) > 0) {
        }
    }

    TempDir disk;
    bool mounted = false;
};

TEST_F(FullDiskSaveTest, EachRoadKeepsTheOldWork) {
    const auto lines = LongWorkLines();
    const std::string old = testing::JoinLines(testing::ExampleWorkLines());
    struct Case {
        const char* name;
        Road road;
        bool reserving;  // off: the disk takes no reservation, so the write fails midway
    } cases[] = {
        {"Replacing", Road::Replacing, true},
        {"InPlace", Road::InPlace, true},
        {"InPlace/NoReservations", Road::InPlace, false},
        {"Plainly", Road::Plainly, true},
        {"Plainly/NoReservations", Road::Plainly, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(disk.path())) {
            fs::remove(entry.path());
        }
        const std::string path = disk.File("work.exm");
        PrepareRoad(c.road, path, old);
        Fill();
        reservationsRefused = !c.reserving;
        const FileFailure failure = SaveWorkFile(HostPath(path), lines);
        reservationsRefused = false;
        refusals = {};
        EXPECT_EQ(failure, FileFailure::System(ENOSPC));
        EXPECT_EQ(Cp1251ToUtf8(FileFailureReason(failure)), "на диске нет свободного места");
        EXPECT_EQ(ReadBytes(path), old);
        if (c.road == Road::InPlace) {
            EXPECT_EQ(ReadBytes(path + ".link"), old);
        }
        ExpectNoTemporaryFile(disk.path());
    }
}

FileSystemKind ActedOutShare(int) {
    return FileSystemKind::Fuse;
}

// sshfs answers EIO for a full share: the free space is asked, so that the teacher reads that
// the share is full rather than of an input or output error.
TEST_F(FullDiskSaveTest, AShareThatAnswersEioWhenFullIsCalledFull) {
    const std::string folder = disk.path().string();
    EXPECT_EQ(WriteFailureIn(folder, EIO), FileFailure::System(EIO));
    EXPECT_EQ(WriteFailureIn(folder, ENOSPC), FileFailure::System(ENOSPC));
    calls->fileSystemKind = ActedOutShare;
    EXPECT_EQ(WriteFailureIn(folder, EIO), FileFailure::System(EIO)) << "not full yet";
    EXPECT_EQ(WriteFailureIn(folder, ENOSPC), FileFailure::Refused(FileRefusal::ShareFull));
    Fill();
    const FileFailure full = WriteFailureIn(folder, EIO);
    calls->fileSystemKind = FileSystemKindOfMount;
    EXPECT_EQ(full, FileFailure::Refused(FileRefusal::ShareFull));
    EXPECT_EQ(Cp1251ToUtf8(FileFailureReason(full)), "на сетевой папке нет свободного места");
    EXPECT_EQ(WriteFailureIn(folder, EIO), FileFailure::System(EIO)) << "a local disk's EIO";
}

// The errors a share gives, told in Russian as every other reason is.
TEST(ShareFailureReasonsTest, EveryErrorAShareGivesHasARussianReason) {
    for (int error : {EEXIST, EOPNOTSUPP, ENOTSUP, ESTALE, EIO, ENOTCONN, ECONNRESET, ETIMEDOUT,
                      EHOSTUNREACH, ENETUNREACH, EREMOTEIO}) {
        SCOPED_TRACE(SystemErrorText(error));
        std::string reason = FileFailureReason(FileFailure::System(error));
        EXPECT_NE(reason, SystemErrorText(error));
        EXPECT_TRUE(std::any_of(reason.begin(), reason.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0xC0;
        })) << Cp1251ToUtf8(reason);
    }
}

}  // namespace
}  // namespace radix
