// radix-tool share on class folders made for each case: what it says, what it asks to change,
// and what --prepare makes, judged by a student's program writing there.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

#include "../core/test_reports.h"
#include "../core/test_support.h"
#include "core/files/dot_lock.h"
#include "core/files/file_system_kind.h"
#include "core/files/posix_file.h"
#include "core/files/system_calls.h"
#include "core/report/report_folder.h"
#include "core/run/run_report.h"
#include "tool/commands.h"

namespace radix::tool {
namespace {

namespace fs = std::filesystem;
using radix::testing::Cp;
using radix::testing::DefaultFieldTexts;
using radix::testing::JoinLines;
using radix::testing::ReadBytes;
using radix::testing::TempDir;
using radix::testing::WriteBytes;

// Runs radix-tool share through RunTool on class folders built with chosen modes, owners and
// groups, and compares the exit status, the text and the state of the folder afterwards. The cases
// of a table share one folder path, so each loop removes what the last case left and builds the
// folder anew before it runs the command. What --prepare makes is then used by a student's program
// in a process under another user. A network share is played by replacing the call that names the
// file system, so both ways of saving a report are tried on a local disk.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// The command runs in the test's own process, so calls the fixture has replaced and a lock it
// holds are in force while the command looks at the folder.
Outcome RunInProcess(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int status = RunTool(args, out, err);
    return {status, out.str(), err.str()};
}

// A work file whose result file is `resultName`.
std::string WorkNaming(const std::string& resultName) {
    // The result file's name is the last line of a work file. It goes in byte for byte, so a
    // Cyrillic name has to be passed through Cp first.
    auto lines = DefaultFieldTexts();
    lines.back() = resultName;
    return JoinLines({lines.begin(), lines.end()});
}

// Takes the place of FileSystemKindOfMount and answers FUSE whatever it is asked about, which
// sends the code down its network path.
FileSystemKind Fuse(int) {
    return FileSystemKind::Fuse;
}

constexpr uid_t kOtherUser = 65534;     // nobody: neither the folder's owner nor root
// ReportFolderOfAStudentsOwnGroup expects this number as text in the output, so the two change
// together.
constexpr gid_t kClassGroup = 4242;     // a class's group, which only its students are in
constexpr gid_t kStudentsGroup = 4343;  // a student's own group

// The effective user is the one that permission checks go by.
bool RunningAsRoot() {
    return ::geteuid() == 0;
}

// Runs `action` in a process of its own in `folder`, as another user (in the class group when
// `inClassGroup`) when the tests run as root, who passes every permission check; gives what
// it gave.
std::string AsOtherUser(const std::string& folder, bool inClassGroup,
                        const std::function<std::string()>& action) {
    // The change of user happens in the child alone. It could not be undone there, and the test
    // itself has to stay root for the next case.
    return testing::InChildProcess(
        [&] {
            // The order matters: setuid comes last, since without root's rights setgroups and
            // setgid would fail. Outside the class group the count is 0, which drops the
            // supplementary groups inherited from root. The main group becomes 65534 either way,
            // so a student belongs to the class only through the supplementary list. When the
            // tests do not run as root, only chdir is done and the action runs as the same user.
            const gid_t groups[] = {kClassGroup};
            return ::chdir(folder.c_str()) == 0 &&
                   (!RunningAsRoot() || (::setgroups(inClassGroup ? 1 : 0, groups) == 0 &&
                                         ::setgid(kOtherUser) == 0 && ::setuid(kOtherUser) == 0));
        },
        action, "could not become the other user");
}

// A report of nobody in particular, with the counts of a run not yet answered.
testing::TestReport AReport(const std::string& cp1251ResultName = "result.dat") {
    return {.surname = "a",
            .firstName = "b",
            .classGroup = "c",
            .workFile = "test1.exm",
            .resultFile = cp1251ResultName,
            .answered = 0,
            .correct = 0,
            .gradeThresholds = {0, 0, 0, 0}};
}

// Built with the default result name, yet compared with files of other names too, which holds only
// while the block's text does not depend on that name.
std::string ABlock() {
    return AReport().Block();
}

// A student's program saving its report from the class folder, on a share or on a local disk:
// where the report went, or why not.
std::string StudentReports(const std::string& cp1251ResultName, bool onShare) {
    // On a local disk the report is appended to the result file itself; on a share it becomes a
    // file of its own in the report folder. The path returned tells the two apart.
    CallsReplacedForTesting calls;
    if (onShare) {
        calls->fileSystemKind = Fuse;
    }
    try {
        // The result name is relative, so it is resolved from the current folder, which
        // AsOtherUser has set to the class folder.
        SavedReport saved = WriteResultReport(AReport(cp1251ResultName).Run(), AReport().Student());
        return saved.path.bytes();
    } catch (const ResultReportError& error) {
        // A refusal is returned as text because only a string comes back from the child process.
        // The message is in Windows-1251 and is converted so that a failed comparison can be read.
        return "refused: " + Cp1251ToUtf8(error.what());
    }
}

// The names in a folder.
std::set<std::string> Entries(const std::string& folder) {
    // A set, because a folder is listed in no fixed order. Names starting with a dot are included,
    // so a temporary file left behind would show in a comparison.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The order of the members matters. The path `folder` is made from `dir`, so `dir` comes first.
// The lock is taken through the descriptor in `classFolder`, so it is declared after it and
// destroyed before the descriptor is closed.
class ShareCommandTest : public ::testing::Test {
protected:
    // The class folder with one work naming `resultName`, the folder's mode set as given.
    void ClassFolder(mode_t mode, const std::string& resultName = "result.dat") {
        // The mode is set by chmod afterwards, since the umask would cut bits from a mode given at
        // creation. An existing folder would keep its old entries, so callers remove it first.
        fs::create_directory(folder);
        WriteBytes(folder + "/test1.exm", WorkNaming(resultName));
        ::chmod(folder.c_str(), mode);
    }
    void File(const std::string& name, const std::string& bytes, mode_t mode) {
        // The name may lead into a subfolder, which must have been made before.
        WriteBytes(folder + "/" + name, bytes);
        ::chmod((folder + "/" + name).c_str(), mode);
    }
    // The default -1 leaves the owner or group as it is. The mode is set after chown, so that a
    // special bit is there whatever the change of owner did to it. A failed assertion leaves only
    // this helper: the failure is recorded, but the case that called it goes on.
    void Subfolder(const std::string& name, mode_t mode, gid_t group = -1, uid_t owner = -1) {
        fs::create_directory(folder + "/" + name);
        ASSERT_EQ(::chown((folder + "/" + name).c_str(), owner, group), 0);
        ::chmod((folder + "/" + name).c_str(), mode);
    }
    // The mask drops the file type and keeps the permissions with setuid, setgid and sticky: a
    // folder's 042770 gives 02770. A missing entry gives 0, which no case expects.
    mode_t ModeOf(const std::string& name) {
        struct stat info {};
        return ::stat((folder + "/" + name).c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }
    // A missing entry gives the value chown takes as "no change", so it never equals the class's
    // group.
    gid_t GroupOf(const std::string& name) {
        struct stat info {};
        return ::stat((folder + "/" + name).c_str(), &info) == 0 ? info.st_gid : gid_t(-1);
    }

    CallsReplacedForTesting calls;
    TempDir dir;
    const std::string folder = dir.File("7a");
    UniqueFd classFolder;
    DotLock lock;  // held in the class folder, as a student's program holds it
};

TEST_F(ShareCommandTest, SaysWhatStudentsCanDoAndWhatToChange) {
    // `arrange` builds the folder from nothing. The texts in `said` may stand anywhere in the
    // output and in any order.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int status;
        std::vector<std::string> said;  // each somewhere in the output
    } cases[] = {
        {"ClassGroupFolderWithoutAResultFileYet",
         [this] { ClassFolder(02775); },
         kExitSuccess,
         {"файловая система: локальный диск", "права: drwxrwsr-x (2775)",
          "ещё не создан; первый отчёт создаст его с правами -rw-rw-r-- (0664)",
          "Менять ничего не нужно."}},
        {"TeachersOwnFolder",
         [this] { ClassFolder(0755); },
         kExitProblemsFound,
         {"создавать файлы может только владелец",
          "! ещё не создан, а ученики не смогут создать его в этой папке",
          "! папки отчётов " + folder + "/result.dat.отчёты ещё нет, а ученики не смогут",
          "radix-tool share --prepare '"}},
        {"ResultFileOnlyTheOwnerWrites",
         [this] {
             // The folder lets the group create files, but that does not help with a file that
             // exists already: 0644 gives the group no write bit.
             ClassFolder(02775);
             File("result.dat", ABlock(), 0644);
         },
         kExitProblemsFound,
         {"есть, права -rw-r--r-- (0644)", "! дописывать в файл может только владелец",
          "chmod g+rw '"}},
        {"GroupFolderWithoutSetgid",
         [this] {
             // The modes alone would let the group work here. Without setgid, though, a new file
             // gets its creator's own group instead of the class's, so the others could not append
             // to it.
             ClassFolder(0775);
             File("result.dat", "", 0664);
         },
         kExitProblemsFound,
         {"! нет бита setgid", "chmod g+s '"}},
        {"StickyFolder",
         [this] {
             // Everyone may create files, but in a sticky folder only the owner of a file or of
             // the folder, or root, may rename or delete it. Open permissions are therefore not
             // enough.
             ClassFolder(01777);
             File("result.dat", "", 0666);
         },
         kExitProblemsFound,
         {"создавать файлы могут: все пользователи", "! стоит бит sticky", "chmod -t '"}},
        {"NotAResultFile",
         [this] {
             // An empty result file is accepted in the cases above; one with text that is not a
             // report is a problem even when everyone may write to it.
             ClassFolder(0777);
             File("result.dat", "notes\n", 0666);
         },
         kExitProblemsFound,
         {"! файл не пуст и не является файлом результатов"}},
        {"RejectedWork",
         [this] {
             // Replaces the good work file that ClassFolder has just written.
             ClassFolder(0777);
             File("test1.exm", "x\r\n", 0644);
         },
         kExitProblemsFound,
         {"Работа test1.exm", "! файл работы отвергнут: строка 1: не число"}},
        {"CyrillicResultName",
         [this] { ClassFolder(02775, Cp("7а.dat")); },
         kExitSuccess,
         {"файл результатов " + folder + "/7а.dat\n",
          "папки отчётов " + folder +
              "/7а.dat.отчёты ещё нет; первый отчёт, пришедший по "
              "сети, создаст её с правами drwxrws--- (2770)"}},
        {"ReportsWaitingToBeCollected",
         [this] {
             ClassFolder(02775);
             Subfolder("result.dat.отчёты", 02770);
             // Three files lie in the folder but two are counted: the unfinished one, with a
             // leading dot and .tmp at its end, is not a report yet.
             File("result.dat.отчёты/7а Иванов 2024-05-14 10-15 x1.txt", ABlock(), 0644);
             File("result.dat.отчёты/7а Петров 2024-05-14 10-16 x2.txt", ABlock(), 0644);
             File("result.dat.отчёты/.новый-x3.tmp", "+++", 0600);
         },
         kExitSuccess,
         {"папка отчётов " + folder + "/result.dat.отчёты: права drwxrws--- (2770)",
          "сохранять в неё отчёты могут: владелец и группа", "отчётов в ней: 2\n",
          "radix-tool collect '" + folder + "/result.dat'"}},
        {"ReportFolderOnlyItsOwnerWrites",
         [this] {
             ClassFolder(02775);
             // The advice includes the s bit, so that reports saved there later take the folder's
             // group.
             Subfolder("result.dat.отчёты", 0755);
         },
         kExitProblemsFound,
         {"! сохранять отчёты в папку отчётов может только её владелец",
          "chmod g+rwxs '" + folder + "/result.dat.отчёты'"}},
        {"ReportFolderOfAStudentsOwnGroup",
         [this] {
             ClassFolder(02775);
             // The mode is set once more after chown, in case the change of group cleared the
             // setgid bit.
             ASSERT_EQ(::chown(folder.c_str(), -1, kClassGroup), 0);
             ::chmod(folder.c_str(), 02775);
             // The group is given outright, because a folder made inside a setgid folder would
             // inherit the class's group and there would be nothing to find.
             Subfolder("result.dat.отчёты", 0770, kStudentsGroup);
         },
         kExitProblemsFound,
         {"! у папки отчётов не та группа, что у папки: ученики группы «4242»",
          "chgrp '4242' '" + folder + "/result.dat.отчёты'"}},
        {"StickyReportFolderOfAStudent",
         [this] {
             ClassFolder(0777);
             // The folder belongs to the student, so with the sticky bit a teacher who is not root
             // could not delete the reports other students saved in it.
             Subfolder("result.dat.отчёты", 01777, -1, kOtherUser);
         },
         kExitProblemsFound,
         {"! у папки отчётов стоит бит sticky", "chmod -t '" + folder + "/result.dat.отчёты'"}},
        {"NoFolderUnderTheReportFolderName",
         [this] {
             ClassFolder(0777);
             // A plain file holds the name, so the report folder cannot be made there, however
             // open the class folder is.
             File("result.dat.отчёты", "", 0666);
         },
         kExitProblemsFound,
         {"! под именем папки отчётов " + folder + "/result.dat.отчёты лежит не папка"}},
        {"LockOfADeadProgramLeftBeside",
         [this] {
             ClassFolder(0777);
             File("result.dat", ABlock(), 0666);
             // An empty file under the lock's name still counts as the program's own lock. It is
             // mentioned but is no problem, so the status stays a success.
             File("result.dat.lock", "", 0644);
         },
         kExitSuccess,
         {"дописывать могут: все пользователи", "рядом лежит файл блокировки программы",
          "по часам сервера"}},
        {"LockHeldNow",
         [this] {
             ClassFolder(0777);
             classFolder = UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
             int error = 0;
             // The lock is kept in the fixture, not in the lambda, so that it is still held when
             // the command runs after `arrange` returns.
             ASSERT_EQ(lock.Take(classFolder.get(), "result.dat", 0, error), DotLockOutcome::Taken);
         },
         kExitSuccess,
         {"рядом лежит файл блокировки программы " + folder + "/result.dat.lock"}},
        {"PlantedLockFolder",
         [this] {
             ClassFolder(0777);
             // A folder cannot be the program's lock, and the advice needs rm -r to remove it.
             Subfolder("result.dat.lock", 0755);
         },
         kExitProblemsFound,
         {"! рядом лежит " + folder + "/result.dat.lock — папка, а не файл блокировки программы",
          "rm -r '" + folder + "/result.dat.lock'"}},
        {"OtherTextUnderTheLockName",
         [this] {
             ClassFolder(0777);
             // Unlike the empty file above, text that is not the program's makes this a problem,
             // and the output gives the command to remove it.
             File("result.dat.lock", "do not touch\n", 0644);
         },
         kExitProblemsFound,
         {"— файл с другим текстом, а не файл блокировки программы",
          "rm '" + folder + "/result.dat.lock'"}},
        {"ResultsInAFolderBeside",
         [this] {
             // The result file's folder is judged, not only the work's. It lies outside `folder`,
             // so the loop removes it separately. The output keeps the ".." as written.
             ClassFolder(0777, "../results/r.dat");
             fs::create_directory(dir.File("results"));
             ::chmod(dir.File("results").c_str(), 0777);
         },
         kExitSuccess,
         {"Папка " + (fs::path(folder) / "../results").string(),
          "файл результатов " + folder + "/../results/r.dat",
          "папки отчётов " + folder + "/../results/r.dat.отчёты ещё нет"}},
        {"ResultFileThroughALink",
         [this] {
             // Students cannot write in the class folder, yet nothing needs changing: the link
             // leads to an open folder, and the report folder is looked for beside the link's
             // target. The target does not exist yet, so a dangling link has to be followed too.
             ClassFolder(0755);
             fs::create_directory(dir.File("results"));
             ::chmod(dir.File("results").c_str(), 0777);
             fs::create_symlink("../results/r.dat", folder + "/result.dat");
         },
         kExitSuccess,
         {"файл результатов " + folder + "/result.dat\n  это ссылка на " + folder +
              "/../results/r.dat",
          "папки отчётов " + folder + "/../results/r.dat.отчёты ещё нет; первый отчёт"}},
        {"ShareTheTeacherOwns",
         [this] {
             calls->fileSystemKind = Fuse;
             ClassFolder(0755);
             // 0622 lets students write to the file but not read it, which is a problem of its own
             // beside the report folder that nobody but the owner could create.
             File("result.dat", ABlock(), 0622);
         },
         kExitProblemsFound,
         {"файловая система: FUSE", "блокировки fcntl здесь действуют только внутри одного",
          "каждый отчёт ложится отдельным файлом в папку отчётов",
          "! дописывающие не могут читать файл", "! папки отчётов", "ученики не смогут создать её",
          "radix-tool share --prepare '"}},
        {"ShareTheTeacherPrepared",
         [this] {
             calls->fileSystemKind = Fuse;
             // The class folder stays closed to students. That is enough here, because the result
             // file and the report folder both exist and are open to everyone.
             ClassFolder(0755);
             File("result.dat", ABlock(), 0666);
             Subfolder("result.dat.отчёты", 0777);
         },
         kExitSuccess,
         {"сохранять в неё отчёты могут: все пользователи", "отчётов в ней: 0",
          "Менять ничего не нужно."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lock is released before its folder is deleted. Cases that took no lock pass through
        // here as well.
        lock.Release();
        fs::remove_all(dir.File("results"));
        // The owner's permissions are restored first, or a run without root could fail to empty
        // the folder.
        if (fs::exists(folder)) {
            ::chmod(folder.c_str(), 0755);
            fs::remove_all(folder);
        }
        c.arrange();
        // Only the top level is counted, before and after the run, so a file the command added or
        // removed there would change the number.
        const size_t entries = std::distance(fs::directory_iterator(folder), {});
        Outcome outcome = RunInProcess({"share", folder});
        // Put back straight after the run, so that a case on a share does not turn the next one
        // into a share too.
        calls->fileSystemKind = FileSystemKindOfMount;
        EXPECT_EQ(outcome.status, c.status) << outcome.out;
        for (const std::string& said : c.said) {
            EXPECT_NE(outcome.out.find(said), std::string::npos) << said << "\n" << outcome.out;
        }
        EXPECT_EQ(outcome.err, "");
        // Nothing is changed without --prepare.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), entries);
    }
}

// What --prepare makes is what a student's program writes: the result file and its report
// folder under the host name the program gives the work's Windows-1251 name, open to a
// student who is not their owner, whatever the teacher's umask.
TEST_F(ShareCommandTest, PrepareMakesWhatTheStudentsWrite) {
    struct Case {
        const char* name;
        mode_t folder;
        bool classGroup;  // the folder's group is the class's, and the student is in it
        std::string resultName;
        // The result file takes the folder's read and write bits: 02770 gives 0660, 0775 gives
        // 0664 and 0777 gives 0666. A folder only its owner can write to, 0755, has no class group
        // to rely on, so the file is opened to everyone with 0666. The report folder is 02770
        // where the group works and 0777 otherwise.
        mode_t file, reportFolder;  // made
    } cases[] = {
        {"ClassGroupFolder", 02770, true, "result.dat", 0660, 02770},
        {"ClassGroupFolderWithoutSetgid", 0775, true, "result.dat", 0664, 02770},
        {"OpenFolder", 0777, false, "result.dat", 0666, 0777},
        {"TeachersOwnFolder", 0755, false, "result.dat", 0666, 0777},
        {"CyrillicResultName", 02770, true, "7а.dat", 0660, 02770},
        {"CyrillicResultNameInTeachersOwnFolder", 0755, false, "итоги 7а.dat", 0666, 0777},
    };
    ::chmod(dir.path().c_str(), 0755);  // for the student to pass
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (fs::exists(folder)) {
            ::chmod(folder.c_str(), 0755);
            fs::remove_all(folder);
        }
        // The work file holds the name in Windows-1251, while the entries on disk are expected
        // under the UTF-8 name.
        ClassFolder(c.folder, Cp(c.resultName));
        if (c.classGroup) {
            ASSERT_EQ(::chown(folder.c_str(), -1, kClassGroup), 0);
            ::chmod(folder.c_str(), c.folder);
        }
        const std::string reportFolder = ReportFolderName(c.resultName);
        // With this umask a file created as 0666 would come out as 0600, so the modes below are
        // reached only if the command sets them itself. The old umask is put back before the
        // student's program runs.
        mode_t umask = ::umask(077);
        Outcome outcome = RunInProcess({"share", "--prepare", folder});
        ::umask(umask);
        EXPECT_NE(outcome.out.find("файл результатов " + folder + "/" + c.resultName + "\n"),
                  std::string::npos)
            << outcome.out;
        EXPECT_NE(outcome.out.find("создан: права"), std::string::npos) << outcome.out;
        EXPECT_NE(outcome.out.find("папка отчётов " + folder + "/" + reportFolder + " создана"),
                  std::string::npos)
            << outcome.out;
        // Nothing under the work file's own bytes, nothing else at all.
        EXPECT_EQ(Entries(folder),
                  (std::set<std::string>{"test1.exm", c.resultName, reportFolder}));
        EXPECT_EQ(ModeOf(c.resultName), c.file);
        EXPECT_EQ(ModeOf(reportFolder), c.reportFolder);
        EXPECT_EQ(ReadBytes(folder + "/" + c.resultName), "");
        if (c.classGroup) {
            // Also checked for the folder without setgid, where a new file would not take the
            // class's group by inheritance.
            EXPECT_EQ(GroupOf(c.resultName), kClassGroup);
            EXPECT_EQ(GroupOf(reportFolder), kClassGroup);
        }
        // A student, not the owner, reporting from this machine and from across a share.
        EXPECT_EQ(AsOtherUser(folder, c.classGroup,
                              [&] { return StudentReports(Cp(c.resultName), false); }),
                  fs::canonical(folder).string() + "/" + c.resultName);
        // Exactly one block: the file was empty and the local report was appended to it.
        EXPECT_EQ(ReadBytes(folder + "/" + c.resultName), ABlock());
        // The name of the new file is not known beforehand, so only the folder it went to is
        // compared, and then its contents.
        const std::string saved = AsOtherUser(
            folder, c.classGroup, [&] { return StudentReports(Cp(c.resultName), true); });
        EXPECT_EQ(fs::path(saved).parent_path(), fs::canonical(folder) / reportFolder) << saved;
        EXPECT_EQ(ReadBytes(saved), ABlock());
        // The same three entries as before the reports, so neither a lock nor a temporary file is
        // left beside them.
        EXPECT_EQ(Entries(folder),
                  (std::set<std::string>{"test1.exm", c.resultName, reportFolder}));
        // Prepared, the folder needs nothing more, and the report waits to be collected.
        Outcome after = RunInProcess({"share", folder});
        // The folder with mode 0775 still lacks setgid, which share reports as a problem, so its
        // status is not compared.
        if (c.folder != 0775) {
            EXPECT_EQ(after.status, kExitSuccess) << after.out;
        }
        // One report, not two: the local one went into the result file, and only the one from the
        // share waits in the report folder.
        EXPECT_NE(after.out.find("отчётов в ней: 1\n"), std::string::npos) << after.out;
    }
    // What exists is left as it is.
    File("итоги 7а.dat", ABlock(), 0666);
    Outcome again = RunInProcess({"share", "--prepare", folder});
    EXPECT_EQ(again.status, kExitSuccess) << again.out;
    EXPECT_EQ(again.out.find("создан:"), std::string::npos) << again.out;
    EXPECT_EQ(again.out.find("создана:"), std::string::npos) << again.out;
    EXPECT_EQ(ReadBytes(folder + "/итоги 7а.dat"), ABlock());
}

// Whatever the check cannot read is a problem to mend, never a folder with nothing to change.
TEST_F(ShareCommandTest, WhatCannotBeReadIsAProblem) {
    // The files must belong to someone other than the user who runs the command, and only root can
    // arrange that. Without root the test fails instead of being skipped.
    if (!RunningAsRoot()) {
        FAIL() << "needs root to act as another teacher (tests/as_root.sh)";
    }
    ::chmod(dir.path().c_str(), 0755);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string said;
    } cases[] = {
        {"ClassFolderNotListable",
         [this] {
             // 0711 lets others pass through the folder but not list it. The cases below work
             // alike: 0622 allows writing without reading, and 0733 allows adding files without
             // listing them.
             ClassFolder(0711);
             File("result.dat", ABlock(), 0666);
         },
         "! не удаётся прочитать список файлов папки " + folder + ": "},
        {"ResultFileNotReadable",
         [this] {
             ClassFolder(0755);
             File("result.dat", ABlock(), 0622);
             Subfolder("result.dat.отчёты", 0777);
         },
         "! не удаётся прочитать: "},
        {"ReportFolderNotListable",
         [this] {
             ClassFolder(0755);
             File("result.dat", ABlock(), 0666);
             Subfolder("result.dat.отчёты", 0733);
         },
         "! не удаётся прочитать папку отчётов: "},
        {"LockFileNotReadable",
         [this] {
             ClassFolder(0755);
             File("result.dat", ABlock(), 0666);
             Subfolder("result.dat.отчёты", 0777);
             // The text has the form of a lock, so what is left to complain of is that others
             // cannot read it.
             File("result.dat.lock", "radix-lock host=pc7 pid=12 time=1700000000\n", 0600);
         },
         "! файл блокировки " + folder + "/result.dat.lock: не удаётся прочитать: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (fs::exists(folder)) {
            ::chmod(folder.c_str(), 0755);
            fs::remove_all(folder);
        }
        c.arrange();
        // The test's work file too may be unreadable to the other teacher: only what is asked
        // for is looked at.
        ::chmod((folder + "/test1.exm").c_str(), 0644);
        // The child starts in the parent folder and gets the class folder by its full path. The
        // status travels as the first line of the returned text.
        const std::string said = AsOtherUser(dir.path().string(), false, [&] {
            Outcome outcome = RunInProcess({"share", folder});
            return std::to_string(outcome.status) + "\n" + outcome.out;
        });
        // The line end is part of the comparison, so that a longer number beginning with the same
        // digit does not match.
        EXPECT_TRUE(said.starts_with(std::to_string(kExitProblemsFound) + "\n")) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(said.find("Менять ничего не нужно"), std::string::npos) << said;
    }
}

TEST_F(ShareCommandTest, WrongUsageAndHelp) {
    struct Case {
        std::vector<std::string> args;
        int status;
        // `out` is only the beginning of the output, since the help goes on after it; `err` is the
        // whole text.
        std::string out, err;
    } cases[] = {
        {{"share"},
         kExitUsage,
         "",
         "radix-tool share: не указана папка\nПодробнее: radix-tool share --help\n"},
        {{"share", "--force", "x"},
         kExitUsage,
         "",
         "radix-tool share: неизвестный параметр «--force»\nПодробнее: radix-tool share --help\n"},
        {{"share", "--help"},
         kExitSuccess,
         "Использование: radix-tool share [--prepare] ПАПКА...",
         ""},
    };
    for (const Case& c : cases) {
        Outcome outcome = RunInProcess(c.args);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_TRUE(outcome.out.starts_with(c.out)) << outcome.out;
        EXPECT_EQ(outcome.err, c.err);
    }
    // A folder that does not exist is a problem found, not wrong usage: the command line itself
    // was in order.
    Outcome missing = RunInProcess({"share", dir.File("nowhere")});
    EXPECT_EQ(missing.status, kExitProblemsFound);
    EXPECT_NE(missing.out.find("! не удаётся открыть: нет такого файла или папки"),
              std::string::npos)
        << missing.out;
    EXPECT_NE(RunInProcess({"--help"}).out.find("share [--prepare] ПАПКА..."), std::string::npos);
}

}  // namespace
}  // namespace radix::tool
