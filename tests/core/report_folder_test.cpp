// Reports on a share as files of their own in the folder beside the result file: their names,
// their bytes, the folder's modes, and the roads taken when the folder cannot be used or the
// share fails.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>

#include "core/files/file_system_kind.h"
#include "core/files/posix_file.h"
#include "core/files/system_calls.h"
#include "core/report/report_folder.h"
#include "core/report/report_in_folder.h"
#include "core/run/run_report.h"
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

// Tests save to "result.dat" and then look for reports here. If the folder's naming changed, their
// sets of names would come back empty.
const std::string kFolder = "result.dat.отчёты";

// Answers for the file system call whatever it is asked about, so a plain temporary directory
// counts as a share and AppendResultBlock takes the folder road.
FileSystemKind Fuse(int) {
    return FileSystemKind::Fuse;
}

std::string Block(const std::string& surname, const std::string& classGroup) {
    return testing::TestReport{.surname = surname, .classGroup = classGroup}.Block();
}

// The names in a folder, temporaries and all.
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    // A missing folder, or a file under its name, gives the empty set just as an empty folder
    // does, so an empty answer does not show that the folder was made.
    if (fs::is_directory(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.insert(entry.path().filename().string());
        }
    }
    return names;
}

// Gives the outcome as text, "saved" or the error's message, so that one comparison covers both
// and the answer can be handed back from a run as another user. Only ResultReportError is caught;
// another exception goes on to the caller.
std::string Save(const std::string& path, const std::string& block, const std::string& name = {}) {
    try {
        AppendResultBlock(HostPath(path), block, name);
        return "saved";
    } catch (const ResultReportError& error) {
        // The message is held in CP1251, while the tests look for UTF-8 phrases in it.
        return Cp1251ToUtf8(error.what());
    }
}

class ReportFolderTest : public ::testing::Test {
protected:
    // Set before each test's body, so each Save in this fixture sees a share; a forked child
    // inherits it.
    void SetUp() override { calls->fileSystemKind = Fuse; }
    std::string Path(const std::string& name) const { return dir.File(name); }

    CallsReplacedForTesting calls;
    TempDir dir;
};

TEST(ReportNamesTest, ATeacherReadsClassSurnameAndTimeAndNoTwoAreAlike) {
    std::tm noon{};
    // tm_year counts from 1900 and tm_mon from 0, so these make 2027-01-15.
    noon.tm_year = 2027 - 1900;
    noon.tm_mon = 0;
    noon.tm_mday = 15;
    noon.tm_hour = 12;
    noon.tm_min = 5;
    noon.tm_sec = 9;
    // A negative value lets mktime work out whether summer time applies. The moment is then
    // 12:05:09 local time in whatever zone the test runs, as the expected names have it.
    noon.tm_isdst = -1;
    const std::time_t when = std::mktime(&noon);
    struct Case {
        const char* name;
        std::string surname, classGroup;
        // Worked through: "../../etc" loses its leading dots and each slash becomes "_", giving
        // "_.._etc". In "a:b*c?\"<>|\\" each of the eight refused characters becomes one "_", and
        // the spaces around "7А" are trimmed. A surname of 60 letters is cut to 40, so the time
        // and the unique part still follow it.
        std::string expected;
    } cases[] = {
        {"Plain", "Петрова", "7Б", "7Б Петрова 2027-01-15 12-05-09 abc.txt"},
        {"Empty", "", "", "без класса без фамилии 2027-01-15 12-05-09 abc.txt"},
        // A slash would make a path, a leading dot a hidden file no reader takes.
        {"SlashesAndDots", "../../etc", "7/Б", "7_Б _.._etc 2027-01-15 12-05-09 abc.txt"},
        {"WhatWindowsRefuses", "a:b*c?\"<>|\\", "  7А  ",
         "7А a_b_c______ 2027-01-15 12-05-09 abc.txt"},
        {"Long", std::string(60, 'x'), "7Б",
         "7Б " + std::string(40, 'x') + " 2027-01-15 12-05-09 abc.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Surname and class are not passed on their own: the name is made from the block's own
        // text.
        const std::string name = ReportFileName(Block(c.surname, c.classGroup), when, "abc");
        EXPECT_EQ(name, c.expected);
        EXPECT_TRUE(IsReportFileName(name));
    }
    EXPECT_NE(NewUniquePart(), NewUniquePart());
    EXPECT_EQ(NewUniquePart().size(), 12u);
    // A temporary, a hidden file and a file with another ending must all be refused, or a reader
    // would take unfinished or foreign files for reports.
    EXPECT_FALSE(IsReportFileName(TemporaryReportName("abc")));
    EXPECT_FALSE(IsReportFileName(".x.txt"));
    EXPECT_FALSE(IsReportFileName("7Б Петрова.tasks"));
}

TEST_F(ReportFolderTest, OnAShareEachReportIsAFileOfItsOwnInTheResultFilesBytes) {
    const std::string first = Block("Петрова", "7Б");
    const std::string second = Block("Иванов", "7Б");
    EXPECT_EQ(Save(Path("result.dat"), first), "saved");
    EXPECT_EQ(Save(Path("result.dat"), second), "saved");
    // The result file itself is not touched, nor is any lock made.
    EXPECT_FALSE(fs::exists(Path("result.dat")));
    EXPECT_FALSE(fs::exists(Path("result.dat.lock")));
    const std::set<std::string> names = Names(Path(kFolder));
    ASSERT_EQ(names.size(), 2u);
    // A multiset, since a plain set would hide one report's bytes standing in both files.
    std::multiset<std::string> contents;
    for (const std::string& name : names) {
        EXPECT_TRUE(IsReportFileName(name)) << name;
        EXPECT_TRUE(name.starts_with("7Б ")) << name;
        contents.insert(ReadBytes(Path(kFolder) + "/" + name));
    }
    EXPECT_EQ(contents, (std::multiset<std::string>{first, second}));
}

TEST_F(ReportFolderTest, AReportSentAgainUnderItsNameIsThereOnce) {
    const std::string block = Block("Петрова", "7Б");
    // The name is fixed before the first save, so that sending again can be recognised by the same
    // name with the same bytes.
    const std::string name = ReportFileName(block, ::time(nullptr), NewUniquePart());
    EXPECT_EQ(Save(Path("result.dat"), block, name), "saved");
    EXPECT_EQ(Save(Path("result.dat"), block, name), "saved");
    EXPECT_EQ(Names(Path(kFolder)), std::set<std::string>{name});
    // Another report that drew the same name keeps both.
    const std::string other = Block("Иванов", "7Б");
    // The same name with other bytes is no repeat: the newcomer gets another name and the first
    // file keeps its content.
    EXPECT_EQ(Save(Path("result.dat"), other, name), "saved");
    EXPECT_EQ(Names(Path(kFolder)).size(), 2u);
    EXPECT_EQ(ReadBytes(Path(kFolder) + "/" + name), block);
}

// The first student to report makes the folder; every classmate must be able to add to it.
TEST_F(ReportFolderTest, TheFolderIsAsWritableForTheClassAsItsParentWhateverTheUmask) {
    struct Case {
        const char* name;
        // Group and others get full access where the parent lets them write and none where it does
        // not: 02775 gives 02770, since others may only read there, and 0755 gives 0700. The
        // setgid and sticky bits carry over.
        mode_t parent, expected;
    } cases[] = {
        {"OpenToAll", 0777, 0777},
        {"GroupShare", 02775, 02770},
        {"Sticky", 01777, 01777},
        {"OwnerOnly", 0755, 0700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string parent = Path(c.name);
        fs::create_directory(parent);
        ::chmod(parent.c_str(), c.parent);
        // This umask would strip all group and other bits from a newly made folder, so the
        // expected modes come out only if saving does not leave them to the umask.
        mode_t was = ::umask(077);
        EXPECT_EQ(Save(parent + "/result.dat", Block("Петрова", "7Б")), "saved");
        ::umask(was);
        struct stat info {};
        ASSERT_EQ(::stat((parent + "/" + kFolder).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.expected);
        EXPECT_EQ(NewReportFolderMode(c.parent) & 07777, c.expected);
        // The teacher reads every report, whoever made it.
        for (const std::string& name : Names(parent + "/" + kFolder)) {
            ASSERT_EQ(::stat((parent + "/" + kFolder + "/" + name).c_str(), &info), 0);
            // Under the umask of 077 alone a new file could not be readable by group or others.
            EXPECT_EQ(info.st_mode & 0777, 0644u) << name;
        }
    }
}

// Where the folder cannot be made or used, the report goes into the result file itself.
TEST_F(ReportFolderTest, AFolderThatCannotBeUsedLeavesTheResultFileRoad) {
    const std::string block = Block("Петрова", "7Б");
    struct Case {
        const char* name;
        std::function<void(const std::string&)> prepare;
        // Root is not held back by permission bits, so the cases that rest on them must save as
        // another user. A file under the folder's name stops root as well.
        bool asAnotherUser;
    } cases[] = {
        {"AFileUnderTheFoldersName",
         [](const std::string& folder) { WriteBytes(folder + "/" + kFolder, "x"); }, false},
        {"AParentThatTakesNoNewEntries",
         [](const std::string& folder) {
             // The other user cannot create a file in a 0755 directory, so the result file must
             // already be there and be writable to all.
             WriteBytes(folder + "/result.dat", "");
             ::chmod((folder + "/result.dat").c_str(), 0666);
             ::chmod(folder.c_str(), 0755);
         },
         true},
        {"AFolderThatTakesNoFiles",
         [](const std::string& folder) {
             fs::create_directory(folder + "/" + kFolder);
             ::chmod((folder + "/" + kFolder).c_str(), 0555);
             WriteBytes(folder + "/result.dat", "");
             ::chmod((folder + "/result.dat").c_str(), 0666);
         },
         true},
    };
    ::chmod(dir.path().c_str(), 0755);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = Path(c.name);
        fs::create_directory(folder);
        ::chmod(folder.c_str(), 0777);
        // Runs after the directory is opened to all, because a case may narrow that mode again.
        c.prepare(folder);
        const std::string path = folder + "/result.dat";
        std::string said =
            c.asAnotherUser ? AsAnotherUser([&] { return Save(path, block); }) : Save(path, block);
        EXPECT_EQ(said, "saved");
        EXPECT_EQ(ReadBytes(path), block);
        ::chmod(folder.c_str(), 0777);
    }
}

// A share that fails midway leaves no half report under any name, and the student is told.
TEST_F(ReportFolderTest, AFailedWriteLeavesNoFileBehind) {
    const std::string block = Block("Петрова", "7Б");
    // A write the file size limit cuts short, in a child so the limit stays there.
    pid_t child = ::fork();
    if (child == 0) {
        // Writing past the limit raises SIGXFSZ, which by default kills the process. Ignored, it
        // leaves the write to fail with an error that Save can report.
        IgnoreFileSizeSignal();
        // Soft and hard limit of 100 bytes, less than a block takes, so the write stops partway.
        rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string said = Save(Path("result.dat"), block);
        ::_exit(said.find("превысил допустимый размер") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child's checks reach the parent only through its exit code; a child killed by a signal
    // fails here too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Names lists temporaries as well, so the half-written one must be gone too.
    EXPECT_TRUE(Names(Path(kFolder)).empty());
}

TEST_F(ReportFolderTest, AFullShareRefusesTheReportAndKeepsEveryOther) {
    ASSERT_EQ(::geteuid(), 0u) << "mounting a small tmpfs needs root (tests/as_root.sh)";
    const std::string share = Path("share");
    fs::create_directory(share);
    // With pages of 4 KiB, 64 KiB is 16 pages, and each report takes at least one, so 100 reports
    // cannot fit.
    ASSERT_EQ(::mount("radix-test", share.c_str(), "tmpfs", 0, "size=64k,mode=0777"), 0);
    std::vector<std::string> said;
    for (int i = 0; i < 100; ++i) {
        // Saving goes on after the first refusal, so later ones are tried against a share already
        // full.
        said.push_back(Save(share + "/result.dat", Block("Ученик" + std::to_string(i), "7Б")));
    }
    size_t saved = 0;
    for (const std::string& s : said) {
        if (s == "saved") {
            ++saved;
        } else {
            EXPECT_NE(s.find("нет свободного места"), std::string::npos) << s;
        }
    }
    // Both bounds matter: with no report saved, or with none refused, the checks around them would
    // prove nothing.
    EXPECT_GT(saved, 0u);
    EXPECT_LT(saved, said.size());
    std::set<std::string> names = Names(share + "/" + kFolder);
    // Each report told saved is there whole, and nothing else.
    EXPECT_EQ(names.size(), saved);
    for (const std::string& name : names) {
        EXPECT_TRUE(IsReportFileName(name)) << name;
        EXPECT_EQ(ReadBytes(share + "/" + kFolder + "/" + name).size(),
                  Block("Ученик1", "7Б").size());
    }
    ::umount(share.c_str());
}

}  // namespace
}  // namespace radix
