// The share lock's moves: the state each kind of file system leads to, the refusals, the
// takeover of a stalled holder, and the moves its chart does not have.
#include "core/files/share_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "core/files/dot_lock.h"
#include "core/files/file_failure.h"
#include "core/files/file_system_kind.h"
#include "core/files/posix_file.h"
#include "core/files/system_calls.h"
#include "test_support.h"

namespace radix {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

FileSystemKind Fuse(int) {
    return FileSystemKind::Fuse;
}

int NoLocks(int, struct flock*) {
    errno = ENOLCK;
    return -1;
}

class ShareLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(dir.File("result.dat"), "");
        folder = UniqueFd(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
        file = UniqueFd(::open(dir.File("result.dat").c_str(), O_RDWR));
    }
    FileFailure Take(ShareLock& lock, int waitMilliseconds = 0) {
        return lock.Take(file.get(), folder.get(), "result.dat", waitMilliseconds);
    }
    bool LockFileThere() const { return fs::exists(dir.File("result.dat.lock")); }

    CallsReplacedForTesting calls;
    TempDir dir;
    UniqueFd folder, file;
};

TEST_F(ShareLockTest, EachKindOfFileSystemLeadsToItsState) {
    const struct {
        const char* name;
        FileSystemKind (*kind)(int);
        int (*setLock)(int, struct flock*);
        ShareLockState state;
    } cases[] = {
        {"LocalDisk", FileSystemKindOfMount, SystemsOwnCalls().setLock, ShareLockState::FcntlLock},
        {"LocalDiskWithoutLocks", FileSystemKindOfMount, NoLocks, ShareLockState::LockFile},
        {"Share", Fuse, SystemsOwnCalls().setLock, ShareLockState::LockFile},
        {"ShareWithoutLocks", Fuse, NoLocks, ShareLockState::LockFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls->fileSystemKind = c.kind;
        calls->setLock = c.setLock;
        ShareLock lock;
        EXPECT_EQ(lock.state(), ShareLockState::None);
        EXPECT_EQ(Take(lock), FileFailure{});
        EXPECT_EQ(lock.state(), c.state);
        EXPECT_TRUE(lock.forEveryone());
        EXPECT_EQ(lock.shared(), c.kind == Fuse);
        EXPECT_EQ(LockFileThere(), c.state == ShareLockState::LockFile);
        EXPECT_TRUE(lock.StillHeld());
        lock.Release();
        EXPECT_EQ(lock.state(), ShareLockState::Released);
        EXPECT_FALSE(LockFileThere());
        lock.Release();  // again is nothing
        EXPECT_EQ(lock.state(), ShareLockState::Released);
    }
}

// A folder that takes no lock file, on a file system without locks: nothing every writer sees.
// Root may write in any folder, so the lock is taken as another user where the test is root.
TEST_F(ShareLockTest, WithoutLocksAndWithoutALockFileTheFileIsUnguarded) {
    calls->setLock = NoLocks;
    ::chmod(dir.path().c_str(), 0555);
    const std::string said = testing::InChildProcess(
        [] { return ::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0); },
        [&] {
            UniqueFd readOnly(::open(dir.File("result.dat").c_str(), O_RDONLY));
            ShareLock lock;
            const FileFailure failure = lock.Take(readOnly.get(), folder.get(), "result.dat", 0);
            return std::string(failure.failed() ? "refused" : "taken") +
                   (lock.state() == ShareLockState::Unguarded ? ", unguarded" : ", not unguarded") +
                   (lock.forEveryone() ? ", for everyone" : ", for nobody");
        },
        "could not become another user");
    ::chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(said, "taken, unguarded, for nobody");
    EXPECT_FALSE(LockFileThere());
}

// Whoever stands in the way: the lock is refused, its state Released, and nothing of the
// other's is touched.
TEST_F(ShareLockTest, ALockThatCannotBeHadIsRefusedAndLeavesTheOthersAlone) {
    const std::string theirs = "a note of another program\n";
    // Another process's fcntl lock, held for the wait.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t holder = ::fork();
    if (holder == 0) {
        int fd = ::open(dir.File("result.dat").c_str(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        char done = ::fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
        [[maybe_unused]] ssize_t ignored = ::write(ready[1], &done, 1);
        ::pause();
        ::_exit(0);
    }
    char done = 0;
    ASSERT_EQ(::read(ready[0], &done, 1), 1);
    ASSERT_EQ(done, 'y');
    {
        ShareLock lock;
        EXPECT_EQ(Take(lock, 50), FileFailure::Refused(FileRefusal::LockTimedOut));
        EXPECT_EQ(lock.state(), ShareLockState::Released);
        EXPECT_FALSE(lock.forEveryone());
    }
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);

    calls->fileSystemKind = Fuse;
    const struct {
        const char* name;
        void (*arrange)(const std::string& lockName, const std::string& theirs);
        FileRefusal refusal;
    } inTheWay[] = {
        {"AnotherProgramsFile",
         [](const std::string& lockName, const std::string& theirs) {
             WriteBytes(lockName, theirs);
         },
         FileRefusal::ForeignLockFile},
        {"AFolder",
         [](const std::string& lockName, const std::string&) { fs::create_directory(lockName); },
         FileRefusal::LockFolderInTheWay},
    };
    for (const auto& c : inTheWay) {
        SCOPED_TRACE(c.name);
        const std::string lockName = dir.File("result.dat.lock");
        fs::remove_all(lockName);
        c.arrange(lockName, theirs);
        ShareLock lock;
        EXPECT_EQ(Take(lock, 50), FileFailure::Refused(c.refusal));
        EXPECT_EQ(lock.state(), ShareLockState::Released);
        lock.Release();
        EXPECT_TRUE(fs::exists(lockName));
        if (fs::is_regular_file(lockName)) {
            EXPECT_EQ(ReadBytes(lockName), theirs);
        }
    }
    fs::remove_all(dir.File("result.dat.lock"));
}

// A holder that stalled past the bound finds its lock file another machine's: from then on
// nothing is held, looking again says so without asking, and the new holder's file stays.
TEST_F(ShareLockTest, ALockFileTakenOverIsTheNewHoldersAndStaysSo) {
    calls->fileSystemKind = Fuse;
    ShareLock lock;
    ASSERT_EQ(Take(lock), FileFailure{});
    ASSERT_EQ(lock.state(), ShareLockState::LockFile);
    ASSERT_TRUE(lock.StillHeld());
    const std::string lockName = dir.File("result.dat.lock");
    const std::string newHolders = "radix-lock host=another pid=1 time=1\n";
    fs::remove(lockName);
    WriteBytes(lockName, newHolders);

    EXPECT_FALSE(lock.StillHeld());
    EXPECT_EQ(lock.state(), ShareLockState::TakenOver);
    EXPECT_FALSE(lock.forEveryone());
    EXPECT_FALSE(lock.StillHeld());
    lock.Release();
    EXPECT_EQ(lock.state(), ShareLockState::Released);
    EXPECT_EQ(ReadBytes(lockName), newHolders);
}

// A move the chart does not have is refused (and stops a debug build): the state stays.
TEST_F(ShareLockTest, AMoveTheChartDoesNotHaveIsRefused) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ShareLock never;
    EXPECT_DEBUG_DEATH(never.StillHeld(), "not held");
    EXPECT_EQ(never.state(), ShareLockState::None);

    ShareLock held;
    ASSERT_EQ(Take(held), FileFailure{});
    EXPECT_DEBUG_DEATH(Take(held), "taken twice");
    EXPECT_EQ(held.state(), ShareLockState::FcntlLock);

    held.Release();
    EXPECT_DEBUG_DEATH(held.StillHeld(), "not held");
    EXPECT_DEBUG_DEATH(Take(held), "taken twice");
    EXPECT_EQ(held.state(), ShareLockState::Released);
}

}  // namespace
}  // namespace radix
