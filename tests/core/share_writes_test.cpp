// A report and a work saved where many machines share one folder: a lock file beside the
// result file, a block read back, a path that changes under the writer, modes a class can use,
// and the saves a share allows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "core/files/dot_lock.h"
#include "core/files/file_failure.h"
#include "core/files/file_system_kind.h"
#include "core/files/posix_file.h"
#include "core/files/system_calls.h"
#include "core/report/result_append.h"
#include "core/run/run_report.h"
#include "core/work/work_file.h"
#include "test_reports.h"
#include "test_support.h"

namespace radix {
namespace {

namespace fs = std::filesystem;
using testing::AsAnotherUser;
using testing::Cp;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

std::string BlockOf(const std::string& surname) {
    return testing::TestReport{.surname = surname}.Block();
}

// What appending the block gave: "written" or the message.
std::string Append(const std::string& path, const std::string& block) {
    try {
        AppendResultBlock(HostPath(path), block);
        return "written";
    } catch (const ResultReportError& error) {
        return Cp1251ToUtf8(error.what());
    }
}

std::string Message(const std::string& path, FileFailure failure) {
    return "Не удалось записать результат в файл \"" + path +
           "\": " + Cp1251ToUtf8(FileFailureReason(failure));
}

FileSystemKind Fuse(int) {
    return FileSystemKind::Fuse;
}

// Where the result file lies: a local disk, or a share acted out on one.
struct Road {
    const char* name;
    FileSystemKind (*kind)(int);
};
constexpr Road kRoads[] = {{"LocalDisk", FileSystemKindOfMount}, {"Share", Fuse}};

// The road a share takes where its report folder cannot be used: a file stands under the
// folder's name, so each report goes into the result file itself, under the lock file.
class ShareWritesTest : public ::testing::Test {
protected:
    void SetUp() override { WriteBytes(Path("result.dat.отчёты"), ""); }
    std::string Path(const std::string& name) const { return dir.File(name); }

    TempDir dir;
    CallsReplacedForTesting calls;
};

// Another machine's client, appending at the end it cached: its block lands over ours.
std::string classmatesBlock;
int overwritesLeft = 0;

void ClassmateWritesOver(int folderFd, const char* name, off_t start, size_t) {
    if (overwritesLeft-- <= 0) {
        return;
    }
    UniqueFd file(::openat(folderFd, name, O_WRONLY));
    ASSERT_EQ(::pwrite(file.get(), classmatesBlock.data(), classmatesBlock.size(), start),
              static_cast<ssize_t>(classmatesBlock.size()));
}

TEST_F(ShareWritesTest, ABlockWrittenOverIsWrittenAgainAtTheNewEndOrTheStudentIsTold) {
    const std::string earlier = BlockOf("Ранее");
    const std::string ours = BlockOf("Петрова");
    classmatesBlock = BlockOf("Иванов");
    struct Case {
        const char* name;
        int overwrites;
        std::string said;  // empty: "written"
        std::string after;
    } cases[] = {
        {"OnceThenWhole", 1, "", earlier + classmatesBlock + ours},
        {"Twice", 2, Message(Path("result.dat"), FileFailure::Refused(FileRefusal::NotReadBack)),
         earlier + classmatesBlock + classmatesBlock},
    };
    for (const Road& road : kRoads) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(road.name) + "/" + c.name);
            WriteBytes(Path("result.dat"), earlier);
            calls->fileSystemKind = road.kind;
            calls->blockWritten = ClassmateWritesOver;
            overwritesLeft = c.overwrites;
            EXPECT_EQ(Append(Path("result.dat"), ours), c.said.empty() ? "written" : c.said);
            EXPECT_EQ(ReadBytes(Path("result.dat")), c.after);
            EXPECT_FALSE(fs::exists(Path("result.dat.lock")));
        }
    }
}

std::string LockLine(const std::string& host, long pid) {
    return "radix-lock host=" + host + " pid=" + std::to_string(pid) + " time=0\n";
}

std::string ThisHost() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

// A process of this machine that has ended.
long EndedProcess() {
    pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

void Age(const std::string& path, int seconds) {
    timespec times[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

TEST_F(ShareWritesTest, OnAShareALockFileOfAHolderThatDiedIsTakenOver) {
    const std::string earlier = BlockOf("Ранее");
    const std::string ours = BlockOf("Петрова");
    struct Case {
        const char* name;
        std::string lock;
        int age;  // seconds
    } cases[] = {
        {"OlderThanTheBound", LockLine("pc12", 4242), kStaleDotLockSeconds + 30},
        {"EmptyAndOld", "", kStaleDotLockSeconds + 30},
        {"FreshOfAnEndedProcessHere", LockLine(ThisHost(), EndedProcess()), 0},
    };
    calls->fileSystemKind = Fuse;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(Path("result.dat"), earlier);
        WriteBytes(Path("result.dat.lock"), c.lock);
        Age(Path("result.dat.lock"), c.age);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Append(Path("result.dat"), ours), "written");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_EQ(ReadBytes(Path("result.dat")), earlier + ours);
        EXPECT_FALSE(fs::exists(Path("result.dat.lock")));
    }
}

// A classmate's program on this machine that ends while its lock is waited for: the lock is
// taken as soon as it has ended, not after the whole wait.
TEST_F(ShareWritesTest, OnAShareALockOfAProcessHereIsTakenOnceItEnds) {
    const std::string earlier = BlockOf("Ранее");
    const std::string ours = BlockOf("Петрова");
    calls->fileSystemKind = Fuse;
    WriteBytes(Path("result.dat"), earlier);
    pid_t holder = ::fork();
    if (holder == 0) {
        ::usleep(1000 * 1000);
        ::_exit(0);
    }
    // Reaped at once, as the holder's own parent would.
    std::thread reaper([holder] { ::waitpid(holder, nullptr, 0); });
    WriteBytes(Path("result.dat.lock"), LockLine(ThisHost(), holder));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Append(Path("result.dat"), ours), "written");
    auto waited = std::chrono::steady_clock::now() - start;
    reaper.join();
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::milliseconds(3000));
    EXPECT_EQ(ReadBytes(Path("result.dat")), earlier + ours);
    EXPECT_FALSE(fs::exists(Path("result.dat.lock")));
}

TEST_F(ShareWritesTest, OnAShareALockFileHeldBeyondTheWaitIsReportedAndLeft) {
    const std::string earlier = BlockOf("Ранее");
    calls->fileSystemKind = Fuse;
    WriteBytes(Path("result.dat"), earlier);
    // Another machine, mid-report.
    const std::string lock = LockLine("pc12", 4242);
    WriteBytes(Path("result.dat.lock"), lock);
    Age(Path("result.dat.lock"), 1);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Append(Path("result.dat"), BlockOf("Петрова")),
              Message(Path("result.dat"), FileFailure::Refused(FileRefusal::ShareLockTimedOut)));
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(4900));
    EXPECT_LT(waited, std::chrono::seconds(7));
    EXPECT_EQ(ReadBytes(Path("result.dat")), earlier);
    EXPECT_EQ(ReadBytes(Path("result.dat.lock")), lock);
}

// What another program left under the lock's name is never removed, and never waited for:
// the student is told at once what stands in the way, for the teacher to remove.
TEST_F(ShareWritesTest, OnAShareAForeignLockIsNamedAtOnceAndLeft) {
    const std::string earlier = BlockOf("Ранее");
    struct Case {
        const char* name;
        std::function<void(const std::string&)> plant;
        FileRefusal said;
    } cases[] = {
        {"SomeoneElsesText",
         [](const std::string& lock) {
             WriteBytes(lock, "notes of the teacher\n");
             Age(lock, 3600);
         },
         FileRefusal::ForeignLockFile},
        {"Folder", [](const std::string& lock) { fs::create_directory(lock); },
         FileRefusal::LockFolderInTheWay},
        {"LargeFile", [](const std::string& lock) { WriteBytes(lock, std::string(4096, 'x')); },
         FileRefusal::ForeignLockFile},
    };
    calls->fileSystemKind = Fuse;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(Path("result.dat"), earlier);
        fs::remove_all(Path("result.dat.lock"));
        c.plant(Path("result.dat.lock"));
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Append(Path("result.dat"), BlockOf("Петрова")),
                  Message(Path("result.dat"), FileFailure::Refused(c.said)));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_EQ(ReadBytes(Path("result.dat")), earlier);
        EXPECT_TRUE(fs::exists(Path("result.dat.lock")));
    }
}

// A lock is old or new by the server's clock, which stamps the files made there: one stamped
// far in the future was not left by a live holder of this program.
TEST_F(ShareWritesTest, OnAShareALockFromTheFutureIsTakenOver) {
    const std::string earlier = BlockOf("Ранее");
    const std::string ours = BlockOf("Петрова");
    calls->fileSystemKind = Fuse;
    WriteBytes(Path("result.dat"), earlier);
    WriteBytes(Path("result.dat.lock"), LockLine("pc12", 4242));
    Age(Path("result.dat.lock"), -3600);
    EXPECT_EQ(Append(Path("result.dat"), ours), "written");
    EXPECT_EQ(ReadBytes(Path("result.dat")), earlier + ours);
    EXPECT_FALSE(fs::exists(Path("result.dat.lock")));
    // The probe that asked the server's time is gone too.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename().string().find(".clock-"), std::string::npos)
            << entry.path();
    }
}

// A holder that stalled past the bound may find on waking that another took its lock over,
// maybe at the same end: its block counts only if it still stands once the other has written.
std::string takerBlock;
bool takerWritesOver = false;

void AnotherMachineTakesTheLockOver(int folderFd, const char* name, off_t start, size_t) {
    const std::string lock = std::string(name) + ".lock";
    UniqueFd file(::openat(folderFd, lock.c_str(), O_WRONLY | O_TRUNC));
    const std::string line = LockLine("pc12", 4242);
    ASSERT_EQ(::write(file.get(), line.data(), line.size()), static_cast<ssize_t>(line.size()));
    if (takerWritesOver) {
        UniqueFd result(::openat(folderFd, name, O_WRONLY));
        ASSERT_EQ(::pwrite(result.get(), takerBlock.data(), takerBlock.size(), start),
                  static_cast<ssize_t>(takerBlock.size()));
    }
}

TEST_F(ShareWritesTest, OnAShareALockTakenOverMidWriteCountsOnlyWhatStillStands) {
    const std::string earlier = BlockOf("Ранее");
    const std::string ours = BlockOf("Петрова");
    takerBlock = BlockOf("Иванов");
    calls->fileSystemKind = Fuse;
    calls->blockWritten = AnotherMachineTakesTheLockOver;
    for (bool writesOver : {false, true}) {
        SCOPED_TRACE(writesOver ? "WrittenOver" : "LeftStanding");
        takerWritesOver = writesOver;
        WriteBytes(Path("result.dat"), earlier);
        fs::remove_all(Path("result.dat.lock"));
        EXPECT_EQ(Append(Path("result.dat"), ours),
                  writesOver ? Message(Path("result.dat"),
                                       FileFailure::Refused(FileRefusal::LockTakenOver))
                             : "written");
        EXPECT_EQ(ReadBytes(Path("result.dat")), earlier + (writesOver ? takerBlock : ours));
        // The new holder's lock is its own to remove.
        EXPECT_EQ(ReadBytes(Path("result.dat.lock")), LockLine("pc12", 4242));
    }
}

TEST_F(ShareWritesTest, OnAShareTheLockFileStandsWhileTheBlockIsWritten) {
    calls->fileSystemKind = Fuse;
    calls->blockWritten = [](int folderFd, const char*, off_t, size_t) {
        struct stat info {};
        EXPECT_EQ(::fstatat(folderFd, "result.dat.lock", &info, 0), 0);
        EXPECT_EQ(info.st_mode & 0777, 0644u);
        std::string content(256, '\0');
        UniqueFd lock(::openat(folderFd, "result.dat.lock", O_RDONLY));
        content.resize(static_cast<size_t>(::read(lock.get(), content.data(), content.size())));
        EXPECT_TRUE(content.starts_with("radix-lock host=" + ThisHost() +
                                        " pid=" + std::to_string(::getpid()) + " time="))
            << content;
    };
    EXPECT_EQ(Append(Path("result.dat"), BlockOf("Петрова")), "written");
    EXPECT_FALSE(fs::exists(Path("result.dat.lock")));
}

TEST_F(ShareWritesTest, OnAShareAFailedBlockIsCutBackOnlyWhenCertainlyOurs) {
    const std::string earlier = BlockOf("Ранее");
    const std::string ours = BlockOf("Петрова");
    calls->fileSystemKind = Fuse;
    WriteBytes(Path("result.dat"), earlier);
    // The share fills up halfway through the block, in a process of its own.
    pid_t child = ::fork();
    if (child == 0) {
        IgnoreFileSizeSignal();
        rlimit limit{earlier.size() + 100, earlier.size() + 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(Append(Path("result.dat"), ours) ==
                        Message(Path("result.dat"), FileFailure::System(EFBIG))
                    ? 0
                    : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadBytes(Path("result.dat")), earlier);
    EXPECT_FALSE(fs::exists(Path("result.dat.lock")));
}

// What the folder and file allow decides the road on a share: a folder that takes no new files
// takes no lock file either, and the report goes in without one, checked as ever; a file that
// cannot be read cannot be checked, so nothing is written and the student keeps the report.
TEST_F(ShareWritesTest, OnAShareTheFoldersAndFilesModesDecideTheRoad) {
    const std::string earlier = BlockOf("Ранее");
    const std::string ours = BlockOf("Петрова");
    struct Case {
        const char* name;
        mode_t folder, file;
        FileSystemKind (*kind)(int);
        std::string said;  // empty: "written"
        bool appended;
    } cases[] = {
        {"ShareFolderClosedFileOpen", 0755, 0666, Fuse, "", true},
        {"ShareFileWriteOnly", 0777, 0622, Fuse,
         Message(Path("class/result.dat"), FileFailure::Refused(FileRefusal::CannotReadBack)),
         false},
        {"LocalFileWriteOnly", 0777, 0622, FileSystemKindOfMount, "", true},
    };
    ::chmod(dir.path().c_str(), 0755);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = Path("class");
        fs::remove_all(folder);
        fs::create_directory(folder);
        WriteBytes(folder + "/result.dat.отчёты", "");
        WriteBytes(folder + "/result.dat", earlier);
        ::chmod((folder + "/result.dat").c_str(), c.file);
        ::chmod(folder.c_str(), c.folder);
        calls->fileSystemKind = c.kind;
        std::string said = AsAnotherUser([&] { return Append(folder + "/result.dat", ours); });
        calls->fileSystemKind = FileSystemKindOfMount;
        EXPECT_EQ(said, c.said.empty() ? "written" : c.said);
        EXPECT_EQ(ReadBytes(folder + "/result.dat"), c.appended ? earlier + ours : earlier);
        EXPECT_FALSE(fs::exists(folder + "/result.dat.lock"));
        ::chmod(folder.c_str(), 0777);
    }
}

TEST_F(ShareWritesTest, ANewResultFileIsAsWritableAsItsFolderWhateverTheUmask) {
    struct Case {
        const char* name;
        mode_t umask;
        mode_t folder;
        mode_t file;
    } cases[] = {
        {"PrivateUmaskOpenFolder", 077, 0777, 0666},
        {"UsualUmaskOpenFolder", 022, 0777, 0666},
        {"UsualUmaskClassGroupFolder", 022, 02775, 0664},
        {"PrivateUmaskClassGroupFolder", 077, 02770, 0660},
        {"UsualUmaskTeachersOwnFolder", 022, 0755, 0644},
        {"PrivateUmaskTeachersOwnFolder", 077, 0700, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = Path(c.name);
        fs::create_directory(folder);
        ::chmod(folder.c_str(), c.folder);
        mode_t previous = ::umask(c.umask);
        std::string said = Append(folder + "/result.dat", BlockOf("Петрова"));
        ::umask(previous);
        EXPECT_EQ(said, "written");
        struct stat info {};
        ASSERT_EQ(::stat((folder + "/result.dat").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.file);
    }
}

// A folder of the report's path and a link to a hidden folder trade places again and again
// while reports are appended: no report may go into the hidden folder, and every report told
// saved is in the class's file once, in order.
TEST_F(ShareWritesTest, AFolderSwappedForALinkMidWayNeverLeadsAReportElsewhere) {
    fs::create_directories(Path("share/7a"));
    fs::create_directories(Path("share/.secret"));
    fs::create_directory_symlink(".secret", Path("share/swap"));
    const std::string folder = Path("share/7a"), link = Path("share/swap");
    auto exchange = [&] {
        return ::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
    };
    ASSERT_EQ(exchange(), 0);
    ASSERT_EQ(exchange(), 0);
    pid_t swapper = ::fork();
    if (swapper == 0) {
        // Bursts of swaps, each ending as it began, and pauses in which reports go through.
        for (;;) {
            for (int swap = 0; swap < 200; ++swap) {
                exchange();
            }
            ::usleep(2000);
        }
    }
    const std::string resultFile = folder + "/result.dat";
    const std::set<std::string> refusals = {
        Message(resultFile, FileFailure::Refused(FileRefusal::PathChanged)),
        Message(resultFile, FileFailure::Refused(FileRefusal::HiddenName)),
    };
    std::string saved;
    int written = 0, refused = 0;
    for (int report = 0; report < 400; ++report) {
        std::string block = BlockOf("Ученик " + std::to_string(report));
        std::string said = Append(resultFile, block);
        if (said == "written") {
            saved += block;
            ++written;
        } else {
            EXPECT_TRUE(refusals.contains(said)) << said;
            ++refused;
        }
    }
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, nullptr, 0);
    if (fs::is_symlink(folder)) {
        ASSERT_EQ(exchange(), 0);
    }
    EXPECT_FALSE(fs::exists(Path("share/.secret/result.dat")));
    EXPECT_EQ(ReadBytes(resultFile), saved);
    // Both roads were taken: the race was run, and reports got through it.
    EXPECT_GT(written, 0);
    EXPECT_GT(refused, 0);
    RecordProperty("written", written);
    RecordProperty("refused", refused);
}

}  // namespace
}  // namespace radix
