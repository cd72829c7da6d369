// The table of system calls that tests replace: a replacement lasts while its owner lives and
// no test leaves one behind; a call that fails through it reaches the student in Russian; and
// the fcntl lock it sets stays while the process opens and closes the file elsewhere.
#include "core/files/system_calls.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "core/files/file_failure.h"
#include "core/files/file_system_kind.h"
#include "core/files/host_path.h"
#include "core/files/posix_file.h"
#include "core/report/report_format.h"
#include "core/report/result_append.h"
#include "core/results/result_file.h"
#include "test_support.h"

namespace radix {
namespace {

using testing::Cp;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

bool SameCalls(const SystemCalls& a, const SystemCalls& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every test of this program ends with the system's own calls in force: one that left a
// replacement behind would act out a share for the tests after it.
class CallsLeftReplaced : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& test) override {
        EXPECT_TRUE(SameCalls(Calls(), SystemsOwnCalls()))
            << test.test_suite_name() << "." << test.name() << " left system calls replaced";
    }
};

[[maybe_unused]] const bool kListening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CallsLeftReplaced);
    return true;
}();

FileSystemKind Fuse(int) {
    return FileSystemKind::Fuse;
}
FileSystemKind Smb(int) {
    return FileSystemKind::Smb;
}

template <int kError>
int Failing(int, struct flock*) {
    errno = kError;
    return -1;
}

template <int kError>
ssize_t FailingWrite(int, const void*, size_t, off_t) {
    errno = kError;
    return -1;
}

TEST(SystemCallsTest, AReplacementLastsWhileItsOwnerLivesAndNestedOnesUnwindInTurn) {
    TempDir dir;
    UniqueFd folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
    const FileSystemKind here = FileSystemKindOf(folder.get());
    {
        CallsReplacedForTesting outer;
        outer->fileSystemKind = here == FileSystemKind::Fuse ? Smb : Fuse;
        const FileSystemKind actedOut = FileSystemKindOf(folder.get());
        EXPECT_NE(actedOut, here);
        {
            CallsReplacedForTesting inner;
            inner->fileSystemKind = Smb;
            inner->setLock = Failing<ENOLCK>;
            EXPECT_EQ(FileSystemKindOf(folder.get()), FileSystemKind::Smb);
        }
        EXPECT_EQ(FileSystemKindOf(folder.get()), actedOut);
        EXPECT_EQ(Calls().setLock, SystemsOwnCalls().setLock);
    }
    EXPECT_TRUE(SameCalls(Calls(), SystemsOwnCalls()));
    EXPECT_EQ(FileSystemKindOf(folder.get()), here);
}

std::string Block() {
    return FormatReport({Cp("Петрова"), Cp("Анна"), Cp("7Б"), "/share/7a/test1.exm", 10, 7, 4});
}

// A call that fails through the table is told to the student as the one table of reasons
// says it, in Russian, and the result file keeps what it held.
TEST(SystemCallsTest, AFailingCallReachesTheStudentAsARussianReason) {
    const struct {
        const char* name;
        std::function<void(CallsReplacedForTesting&)> replace;
        int error;
    } cases[] = {
        {"LockFailsWithEio", [](CallsReplacedForTesting& calls) { calls->setLock = Failing<EIO>; },
         EIO},
        // The report folder cannot be made (a file has its name), so the block goes into the
        // result file on the share, written at the end the server holds.
        {"ShareWriteFindsNoRoom",
         [](CallsReplacedForTesting& calls) {
             calls->fileSystemKind = Fuse;
             calls->pwrite = FailingWrite<ENOSPC>;
         },
         ENOSPC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string result = dir.File("result.dat");
        const std::string earlier = Block();
        WriteBytes(result, earlier);
        WriteBytes(result + ".отчёты", "");
        std::string said = "written";
        {
            CallsReplacedForTesting calls;
            c.replace(calls);
            try {
                AppendResultBlock(HostPath(result), Block());
            } catch (const ResultReportError& error) {
                said = Cp1251ToUtf8(error.what());
                EXPECT_EQ(error.failure(), FileFailure::System(c.error));
            }
        }
        const std::string reason = Cp1251ToUtf8(FileFailureReason(FileFailure::System(c.error)));
        EXPECT_EQ(said, "Не удалось записать результат в файл \"" + result + "\": " + reason);
        EXPECT_EQ(reason.find(SystemErrorText(c.error)), std::string::npos);
        EXPECT_EQ(ReadBytes(result), earlier);
    }
}

// Whether another process may take a write lock on the file now: it may not while a reader
// of this process holds its read lock.
bool AnotherProcessMayWrite(const std::string& path) {
    pid_t child = ::fork();
    if (child == 0) {
        int fd = ::open(path.c_str(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fd < 0) {
            ::_exit(2);
        }
        ::_exit(::fcntl(fd, F_SETLK, &lock) == 0       ? 0
                : (errno == EAGAIN || errno == EACCES) ? 1
                                                       : 2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << status;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The results window holds its read lock while the core reads the same file through
// descriptors of its own, and an append reads its block back through another: each close
// of those would drop a process lock. The lock of an open file description stays.
TEST(SystemCallsTest, ALockHeldThroughOneDescriptorOutlivesAnotherOpenedAndClosed) {
    TempDir dir;
    const std::string path = dir.File("result.dat");
    WriteBytes(path, Block());
    const struct {
        const char* name;
        std::function<void()> meanwhile;
    } others[] = {
        {"AnotherDescriptorClosed", [&] { UniqueFd(::open(path.c_str(), O_RDONLY)).Close(); }},
        {"TheCoreReaderOpensTheFileUnderItsLock",
         [&] {
             UniqueFd reader;
             FileFailure failure;
             EXPECT_TRUE(OpenResultFileUnderReadLock(HostPath(path), reader, failure));
             reader.Close();
         }},
        {"AReadBackOfABlock",
         [&] {
             UniqueFd folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
             EXPECT_TRUE(ReadsBack(folder.get(), "result.dat", 0, Block(), false));
         }},
    };
    for (const auto& other : others) {
        SCOPED_TRACE(other.name);
        UniqueFd window(::open(path.c_str(), O_RDONLY));
        int error = 0;
        ASSERT_EQ(LockWholeFile(window.get(), F_RDLCK, 0, error), LockOutcome::Locked);
        ASSERT_FALSE(AnotherProcessMayWrite(path));
        other.meanwhile();
        EXPECT_FALSE(AnotherProcessMayWrite(path));
        window.Close();
        EXPECT_TRUE(AnotherProcessMayWrite(path));
    }
}

// The same with a process lock, as a kernel without open file description locks gives: the
// close elsewhere takes it away, which is what the test above would see if the lock were one.
TEST(SystemCallsTest, AProcessLockIsLostWhenAnotherDescriptorCloses) {
    TempDir dir;
    const std::string path = dir.File("result.dat");
    WriteBytes(path, Block());
    CallsReplacedForTesting calls;
    calls->setLock = [](int fd, struct flock* lock) { return ::fcntl(fd, F_SETLK, lock); };
    UniqueFd window(::open(path.c_str(), O_RDONLY));
    int error = 0;
    ASSERT_EQ(LockWholeFile(window.get(), F_RDLCK, 0, error), LockOutcome::Locked);
    ASSERT_FALSE(AnotherProcessMayWrite(path));
    UniqueFd(::open(path.c_str(), O_RDONLY)).Close();
    EXPECT_TRUE(AnotherProcessMayWrite(path));
}

}  // namespace
}  // namespace radix
