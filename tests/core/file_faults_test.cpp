// What a shared class folder can hold, met by a student's report and a teacher's save.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

#include "core/files/posix_file.h"
#include "core/files/system_calls.h"
#include "core/run/run_report.h"
#include "core/work/work_file.h"
#include "test_reports.h"
#include "test_support.h"

namespace radix {
namespace {

namespace fs = std::filesystem;
using testing::Cp;
using testing::DefaultFieldTexts;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

constexpr uid_t kStudentUser = 65534;  // nobody: any user but the folder's owner

bool RunningAsRoot() {
    return ::geteuid() == 0;
}

// Every entry under `root`, not following links: a file's bytes, a link's target, or its type.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    // The ordered map lets two snapshots be compared with one EXPECT_EQ, so an added, missing or
    // changed entry anywhere under the root fails the test.
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
        const fs::path& path = it->path();
        std::string name = path.lexically_relative(root).string();
        // symlink_status describes the link itself. With status, a link would pass for whatever it
        // points to, and a report that replaced the link by a file would go unnoticed.
        fs::file_status status = it->symlink_status();
        if (fs::is_symlink(status)) {
            entries[name] = "-> " + fs::read_symlink(path).string();
        } else if (fs::is_regular_file(status)) {
            entries[name] = "= " + ReadBytes(path.string());
        } else if (fs::is_directory(status)) {
            entries[name] = "<folder>";
        } else if (fs::is_fifo(status)) {
            // Recorded by type and not opened, since opening a FIFO for reading would wait for a
            // writer.
            entries[name] = "<fifo>";
        } else {
            entries[name] = "<other>";
        }
    }
    return entries;
}

// Has to give the same form as Snapshot does for a regular file, because expected trees are built
// with it. The prefix keeps a file that holds the text "<fifo>" apart from a real FIFO.
std::string FileEntry(const std::string& bytes) {
    return "= " + bytes;
}

// Runs `action` as a student's program would: in a process of its own, in `folder`, as
// another user when the tests run as root (root passes every permission check), under a file
// size limit when one is given. Gives what the action gave.
std::string AsStudent(const fs::path& folder, const std::function<std::string()>& action,
                      rlim_t fileSizeLimit = RLIM_INFINITY) {
    return testing::InChildProcess(
        [&] {
            if (::chdir(folder.c_str()) != 0 ||
                (RunningAsRoot() && (::setgid(kStudentUser) != 0 || ::setuid(kStudentUser) != 0))) {
                return false;
            }
            IgnoreFileSizeSignal();
            rlimit limit{fileSizeLimit, fileSizeLimit};
            return fileSizeLimit == RLIM_INFINITY || ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        },
        action, "could not become the student");
}

WorkRun RunReportingTo(const std::string& resultFileName) {
    return testing::TestReport{.resultFile = resultFileName}.Run();
}

const StudentInfo& Student() {
    static const StudentInfo student = testing::TestReport{}.Student();
    return student;
}

std::string Block() {
    return testing::TestReport{}.Block();
}

// The exact text a failed report must give, in Windows-1251. The tests turn both sides into UTF-8
// before comparing, so that a mismatch prints readably.
std::string Message(const std::string& name, FileFailure failure) {
    return Cp("Не удалось записать результат в файл \"") + name +
           "\": " + FileFailureReason(failure);
}

// A class folder that every user may write in: the student's program runs in "work", as it
// would after opening the work there.
class FileFaultsTest : public ::testing::Test {
protected:
    void SetUp() override { ::chmod(dir.path().c_str(), 0777); }
    void TearDown() override {
        OpenFolders();  // so that everything can be removed
    }

    // Empties the class folder and lets `arrange` fill it; what it makes is open to everyone
    // unless it says otherwise.
    void Arrange(const std::function<void()>& arrange) {
        // An earlier case may have left a folder such as "closed" with mode 0555, and an ordinary
        // user cannot delete entries from it.
        OpenFolders();
        for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
            fs::remove_all(entry.path());
        }
        // Under a umask of 022 mkfifo with 0666 would make a FIFO of mode 0644, and the student
        // would be stopped by the missing write permission and not by what the case is about.
        mode_t previous = ::umask(0);
        fs::create_directory(dir.path() / "work");
        arrange();
        ::umask(previous);
    }
    void OpenFolders() {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir.path())) {
            // is_directory follows links, so without the second check chmod would change the
            // folder that a link points to, which may lie outside the class folder.
            if (entry.is_directory() && !entry.is_symlink()) {
                ::chmod(entry.path().c_str(), 0777);
            }
        }
    }
    std::string Path(const std::string& name) const { return dir.File(name); }
    void Folder(const std::string& name, mode_t mode = 0777) {
        fs::create_directory(Path(name));
        ::chmod(Path(name).c_str(), mode);
    }
    // The bytes go in before the mode is set: an ordinary user could not open a file for writing
    // once it is 0444.
    void Write(const std::string& name, const std::string& bytes, mode_t mode = 0666) {
        WriteBytes(Path(name), bytes);
        ::chmod(Path(name).c_str(), mode);
    }
    // The file becomes the student's own (only root can give a file away).
    void GiveToStudent(const std::string& name) {
        // When the tests run as an ordinary user, the child is that same user and owns the file
        // already.
        if (RunningAsRoot()) {
            [[maybe_unused]] int ignored = ::chown(Path(name).c_str(), kStudentUser, kStudentUser);
        }
    }

    CallsReplacedForTesting calls;
    TempDir dir;
};

using LockCall = decltype(SystemCalls::setLock);

// A file system without locks, answering every lock with `kError`.
template <int kError>
int LockCallFailingWith(int, struct flock*) {
    // The error is a template argument, so each value gives a plain function that needs no state
    // to remember it.
    errno = kError;
    return -1;
}

// An exception cannot pass from the child process to the parent, so the outcome becomes text:
// "written", or the message of the error.
std::string ReportAsStudent(const std::string& resultName) {
    try {
        WriteResultReport(RunReportingTo(resultName), Student());
        return "written";
    } catch (const ResultReportError& error) {
        return error.what();
    }
}

TEST_F(FileFaultsTest, ReportsGoWholeIntoResultFilesAndNowhereElse) {
    const std::string earlier =
        testing::TestReport{.surname = "a", .firstName = "b", .classGroup = "c"}.Block();
    const std::string profile = "PATH=/bin\n";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string resultName;                    // as the work file gives it
        FileFailure failure;                       // none: the report is written
        std::map<std::string, std::string> after;  // the entries that change; the rest stay
        rlim_t fileSizeLimit = RLIM_INFINITY;
        LockCall lockCall = SystemsOwnCalls().setLock;
    };
    std::vector<Case> cases = {
        {"NewFileInTheWorkFolder",
         [] {},
         "result.dat",
         {},
         {{"work/result.dat", FileEntry(Block())}}},
        {"ExistingFileInAFolderBeside",
         [&] { Folder("results"), Write("results/r.dat", earlier); },
         "../results/r.dat",
         {},
         {{"results/r.dat", FileEntry(earlier + Block())}}},
        {"AbsoluteNameOnAShare",
         [&] { Folder("share"); },
         Path("share/7a.dat"),
         {},
         {{"share/7a.dat", FileEntry(Block())}}},
        {"LinkToAFileOnAShare",
         [&] {
             Folder("share"), Write("share/r.dat", earlier);
             fs::create_symlink("../share/r.dat", Path("work/result.dat"));
         },
         "result.dat",
         {},
         {{"share/r.dat", FileEntry(earlier + Block())}}},
        {"Fifo",
         [&] { ::mkfifo(Path("work/result.dat").c_str(), 0666); },
         "result.dat",
         FileFailure::Refused(FileRefusal::NotARegularFile),
         {}},
        {"Device", [] {}, "/dev/full", FileFailure::Refused(FileRefusal::NotARegularFile), {}},
        {"Folder",
         [&] { Folder("work/result.dat"); },
         "result.dat",
         FileFailure::System(EISDIR),
         {}},
        {"ReadOnlyFile",
         [&] { Write("work/result.dat", earlier, 0444); },
         "result.dat",
         FileFailure::System(EACCES),
         {}},
        {"ReadOnlyFolder",
         [&] { Folder("closed", 0555); },
         "../closed/result.dat",
         FileFailure::System(EACCES),
         {}},
        {"DiskFullHalfWay",
         [&] { Write("work/result.dat", earlier); },
         "result.dat",
         FileFailure::System(EFBIG),
         {},
         earlier.size() + 100},
        {"DiskFullHalfWayWithoutLocks",
         [&] { Write("work/result.dat", earlier); },
         "result.dat",
         FileFailure::System(EFBIG),
         {},
         earlier.size() + 100,
         LockCallFailingWith<ENOLCK>},
        {"PlantedLinkToAProfile",
         [&] {
             Folder("home"), Write("home/.profile", profile);
             fs::create_symlink("../home/.profile", Path("work/result.dat"));
         },
         "result.dat",
         FileFailure::Refused(FileRefusal::HiddenName),
         {}},
        {"PlantedLinkIntoAHiddenFolder",
         [&] {
             Folder("home"), Folder("home/.config");
             fs::create_symlink("../home/.config/autostart", Path("work/result.dat"));
         },
         "result.dat",
         FileFailure::Refused(FileRefusal::HiddenName),
         {}},
        {"HiddenTargetByName",
         [&] { Folder("home"), Write("home/.bashrc", profile); },
         "../home/.bashrc",
         FileFailure::Refused(FileRefusal::HiddenName),
         {}},
        {"HiddenFolderByName",
         [] {},
         ".cache/result.dat",
         FileFailure::Refused(FileRefusal::HiddenName),
         {}},
        {"NulInName",
         [] {},
         std::string("result.dat\0.sh", 14),
         FileFailure::Refused(FileRefusal::NulInName),
         {}},
        {"NotAResultFile",
         [&] { Write("work/result.dat", profile); },
         "result.dat",
         FileFailure::Refused(FileRefusal::NotAResultFile),
         {}},
    };
    // Each answer by which a file system says it has no locks: the report goes in without one.
    const struct {
        const char* name;
        LockCall lockCall;
    } withoutLocks[] = {
        {"LocksUnsupported/ENOLCK", LockCallFailingWith<ENOLCK>},
        {"LocksUnsupported/EOPNOTSUPP", LockCallFailingWith<EOPNOTSUPP>},
        {"LocksUnsupported/ENOSYS", LockCallFailingWith<ENOSYS>},
        {"LocksUnsupported/EINVAL", LockCallFailingWith<EINVAL>},
    };
    for (const auto& [name, lockCall] : withoutLocks) {
        cases.push_back({name,
                         [&] { Write("work/result.dat", earlier); },
                         "result.dat",
                         {},
                         {{"work/result.dat", FileEntry(earlier + Block())}},
                         RLIM_INFINITY,
                         lockCall});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arrange(c.arrange);
        std::map<std::string, std::string> expected = Snapshot(dir.path());
        for (const auto& [name, entry] : c.after) {
            expected[name] = entry;
        }
        calls->setLock = c.lockCall;
        std::string said = AsStudent(
            dir.path() / "work", [&] { return ReportAsStudent(c.resultName); }, c.fileSizeLimit);
        calls->setLock = SystemsOwnCalls().setLock;

        std::string shownName = c.resultName;
        std::replace(shownName.begin(), shownName.end(), '\0', '?');
        std::string message =
            c.failure == FileFailure{} ? "written" : Message(shownName, c.failure);
        EXPECT_EQ(Cp1251ToUtf8(said), Cp1251ToUtf8(message));
        EXPECT_EQ(Snapshot(dir.path()), expected);
    }
}

// A classmate's report in progress holds the lock: the student waits a few seconds, then is
// told so, and nothing is written.
TEST_F(FileFaultsTest, AHeldLockIsWaitedForThenReported) {
    const std::string earlier =
        testing::TestReport{.surname = "a", .firstName = "b", .classGroup = "c"}.Block();
    Arrange([&] { Write("work/result.dat", earlier); });
    UniqueFd holder(::open(Path("work/result.dat").c_str(), O_RDWR));
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(holder.get(), F_SETLK, &lock), 0);

    auto start = std::chrono::steady_clock::now();
    std::string said = AsStudent(dir.path() / "work", [] { return ReportAsStudent("result.dat"); });
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_EQ(Cp1251ToUtf8(said),
              Cp1251ToUtf8(Message("result.dat", FileFailure::Refused(FileRefusal::LockTimedOut))));
    EXPECT_EQ(ReadBytes(Path("work/result.dat")), earlier);
}

// A classmate's program, acted out from the handler of the file size signal: the signal comes
// from inside the write that fails, after this student's block has begun.
const char* classmatesFile = nullptr;
// A signal handler receives only the signal's number, so the file and the block reach it through
// globals. Neither owns its text: the strings in the test have to outlive the report.
std::string_view classmatesBlock;

void AppendClassmatesBlock(int) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // The soft limit that stopped the student would stop this append as well. A process may raise
    // it as far as its hard limit without being root.
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // O_APPEND puts the block at the end the file has at this moment, behind the part of the
    // student's block already written.
    int fd = ::open(classmatesFile, O_WRONLY | O_APPEND);
    if (fd >= 0) {
        [[maybe_unused]] ssize_t ignored =
            ::write(fd, classmatesBlock.data(), classmatesBlock.size());
        ::close(fd);
    }
}

// Without locks nothing keeps a classmate from appending while a report is being written; when
// the report then fails halfway, cutting the file back would take the classmate's block too.
TEST_F(FileFaultsTest, WithoutLocksAFailedReportLeavesAClassmatesBlockAppendedMeanwhile) {
    const std::string earlier =
        testing::TestReport{.surname = "a", .firstName = "b", .classGroup = "c"}.Block();
    const std::string classmates =
        testing::TestReport{.surname = "Иванов", .firstName = "Пётр"}.Block();
    constexpr size_t kWrittenBeforeTheLimit = 100;
    Arrange([&] { Write("work/result.dat", earlier); });
    const std::string path = Path("work/result.dat");
    classmatesFile = path.c_str();
    classmatesBlock = classmates;
    calls->setLock = LockCallFailingWith<ENOLCK>;

    std::string said = AsStudent(dir.path() / "work", [&] {
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = earlier.size() + kWrittenBeforeTheLimit;
        struct sigaction action {};
        action.sa_handler = AppendClassmatesBlock;
        if (limit.rlim_max < limit.rlim_cur || ::setrlimit(RLIMIT_FSIZE, &limit) != 0 ||
            ::sigaction(SIGXFSZ, &action, nullptr) != 0) {
            return std::string("could not arrange the limit");
        }
        return ReportAsStudent("result.dat");
    });

    EXPECT_EQ(Cp1251ToUtf8(said), Cp1251ToUtf8(Message("result.dat", FileFailure::System(EFBIG))));
    EXPECT_EQ(ReadBytes(path), earlier + Block().substr(0, kWrittenBeforeTheLimit) + classmates);
}

TEST_F(FileFaultsTest, SavesSucceedWhereAPlainWriteWouldAndFailWhereItWould) {
    const std::string old = "old work\r\n";
    const std::array<std::string, kWorkFileLineCount> lines = DefaultFieldTexts();
    // Built without WriteWorkFile, so the bytes it writes are compared with a text it had no part
    // in.
    const std::string saved = testing::JoinLines({lines.begin(), lines.end()});
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string fileName;  // in the class folder
        bool written;
        std::map<std::string, std::string> after;  // the entries that change; the rest stay
    } cases[] = {
        {"NewFile", [] {}, "work/new.exm", true, {{"work/new.exm", FileEntry(saved)}}},
        {"OwnFile",
         [&] { Write("work/test.exm", old), GiveToStudent("work/test.exm"); },
         "work/test.exm",
         true,
         {{"work/test.exm", FileEntry(saved)}}},
        // As root, the student is another user than the file's owner; otherwise the same.
        {"AnotherTeachersWritableFile",
         [&] { Write("work/test.exm", old); },
         "work/test.exm",
         true,
         {{"work/test.exm", FileEntry(saved)}}},
        {"ReadOnlyFile",
         [&] { Write("work/test.exm", old, 0444), GiveToStudent("work/test.exm"); },
         "work/test.exm",
         false,
         {}},
        {"WritableFileInAReadOnlyFolder",
         [&] {
             // The operands run from left to right: the folder is filled before it is closed. With
             // mode 0555 no new file can be made beside the old one and renamed over it, so the
             // save has to write into the file that is there.
             Folder("closed"), Write("closed/test.exm", old), ::chmod(Path("closed").c_str(), 0555);
         },
         "closed/test.exm",
         true,
         {{"closed/test.exm", FileEntry(saved)}}},
        {"SecondHardLink",
         [&] {
             Write("work/test.exm", old), GiveToStudent("work/test.exm");
             // Both names lead to one file. A save that put a new file in place of work/test.exm
             // would leave the old text in twin.exm.
             fs::create_hard_link(Path("work/test.exm"), Path("twin.exm"));
         },
         "work/test.exm",
         true,
         {{"work/test.exm", FileEntry(saved)}, {"twin.exm", FileEntry(saved)}}},
        {"Fifo",
         [&] { ::mkfifo(Path("work/test.exm").c_str(), 0666); },
         "work/test.exm",
         false,
         {}},
        {"Folder", [&] { Folder("work/test.exm"); }, "work/test.exm", false, {}},
        {"NulInName", [] {}, std::string("work/test.exm\0x", 15), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arrange(c.arrange);
        struct stat before {};
        // False for a new file, which has no earlier owner or mode to compare with. c_str() ends
        // at the NUL of the NulInName case, so there lstat looks for work/test.exm, which does not
        // exist.
        bool existed = ::lstat(Path(c.fileName).c_str(), &before) == 0;
        std::map<std::string, std::string> expected = Snapshot(dir.path());
        for (const auto& [name, entry] : c.after) {
            expected[name] = entry;
        }
        std::string said = AsStudent(dir.path(), [&] {
            return std::string(WriteWorkFile(HostPath(c.fileName), lines) ? "written" : "failed");
        });
        EXPECT_EQ(said, c.written ? "written" : "failed");
        EXPECT_EQ(Snapshot(dir.path()), expected);
        struct stat after {};
        if (c.written && existed && ::lstat(Path(c.fileName).c_str(), &after) == 0) {
            // The teacher's file keeps its owner and its permissions.
            EXPECT_EQ(after.st_uid, before.st_uid);
            // The mask keeps the permission bits with the set-user-ID, set-group-ID and sticky
            // bits, and drops the file type.
            EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
        }
    }
}

// A FIFO with no reader, planted where the work or the report goes, never makes either wait.
TEST_F(FileFaultsTest, AFifoNeverMakesAWindowWait) {
    Arrange([&] {
        ::mkfifo(Path("work/result.dat").c_str(), 0666);
        ::mkfifo(Path("work/test.exm").c_str(), 0666);
    });
    // A plain open of a FIFO waits for the other side: for a reader when writing, for a writer
    // when reading. Saving, loading and reporting are each tried, as each opens a file in its own
    // way.
    std::string said = AsStudent(dir.path() / "work", [] {
        ::alarm(10);  // a hang ends the child rather than the test run
        bool saved = WriteWorkFile(HostPath("test.exm"), DefaultFieldTexts());
        WorkDefinition read;
        bool loaded = ReadWorkFile(HostPath("test.exm"), read);
        bool reported = true;
        try {
            WriteResultReport(RunReportingTo("result.dat"), Student());
        } catch (const ResultReportError&) {
            reported = false;
        }
        return std::string(saved || loaded || reported ? "went through" : "refused, at once");
    });
    // If one of the calls hangs, SIGALRM ends the child before it can answer, and the empty text
    // fails this check.
    EXPECT_EQ(said, "refused, at once");
}

}  // namespace
}  // namespace radix
