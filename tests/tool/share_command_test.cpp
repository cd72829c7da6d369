// radix-tool share on class folders made for each case: what it says, what it asks to change,
// and what --prepare makes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "../core/test_support.h"
#include "core/file_system_kind.h"
#include "core/result_report.h"
#include "tool/commands.h"

namespace radix::tool {
namespace {

namespace fs = std::filesystem;
using radix::testing::DefaultFieldTexts;
using radix::testing::JoinLines;
using radix::testing::ReadBytes;
using radix::testing::TempDir;
using radix::testing::WriteBytes;

// The findings about a folder are expected in out, even when the status reports problems; err is
// for wrong usage.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome RunInProcess(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int status = RunTool(args, out, err);
    return {status, out.str(), err.str()};
}

// A work file whose result file is `resultName`.
std::string WorkNaming(const std::string& resultName) {
    // The result file's name is the last field of a work file, so replacing that one line leaves
    // the rest of the default work valid.
    auto lines = DefaultFieldTexts();
    lines.back() = resultName;
    return JoinLines({lines.begin(), lines.end()});
}

// Takes the place of the real file system query and answers FUSE whatever it is asked, so a
// network share can be tested on a local disk.
FileSystemKind Fuse(int) {
    return FileSystemKind::Fuse;
}

// One complete report, enough for a file to count as a result file. Its fields are fixed, so a
// second call gives the same bytes and can serve as the expected content.
std::string ABlock() {
    WorkRun run;
    run.workLoaded = true;
    return FormatResultReport(run, {"a", "b", "c"});
}

// Each case builds its class folder from ClassFolder and File, with modes set by chmod because the
// umask would cut those given at creation.
class ShareCommandTest : public ::testing::Test {
protected:
    // The replacement outlives a single test, so it is taken away here even when an assertion
    // ended the test early.
    void TearDown() override { ReplaceFileSystemKindCallForTesting(nullptr); }

    // The class folder with one work naming `resultName`, the folder's mode set as given.
    void ClassFolder(mode_t mode, const std::string& resultName = "result.dat") {
        fs::create_directory(folder);
        // The work is written before the folder gets its final mode, so a mode that forbids
        // writing would not stop the setup.
        WriteBytes(folder + "/test1.exm", WorkNaming(resultName));
        ::chmod(folder.c_str(), mode);
    }
    void File(const std::string& name, const std::string& bytes, mode_t mode) {
        WriteBytes(folder + "/" + name, bytes);
        ::chmod((folder + "/" + name).c_str(), mode);
    }
    mode_t ModeOf(const std::string& name) {
        struct stat info {};
        // The mask keeps setuid, setgid and sticky next to the nine permission bits. A missing
        // file gives 0, which matches none of the expected modes.
        return ::stat((folder + "/" + name).c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }

    TempDir dir;
    const std::string folder = dir.File("7a");
};

TEST_F(ShareCommandTest, SaysWhatStudentsCanDoAndWhatToChange) {
    // The setup is a function rather than data, because cases differ in which files they add and
    // in what order. It runs inside the loop, after the previous case's folder is gone.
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
          "radix-tool share --prepare '"}},
        {"ResultFileOnlyTheOwnerWrites",
         [this] {
             // Setgid and group write on the folder are in order here, so the file's missing group
             // write is what has to be reported.
             ClassFolder(02775);
             File("result.dat", ABlock(), 0644);
         },
         kExitProblemsFound,
         {"есть, права -rw-r--r-- (0644)", "! дописывать в файл может только владелец",
          "chmod g+rw '"}},
        {"GroupFolderWithoutSetgid",
         [this] {
             // Mode 0775 differs from the good 02775 only in the setgid bit, which makes new files
             // take the folder's group.
             ClassFolder(0775);
             File("result.dat", "", 0664);
         },
         kExitProblemsFound,
         {"! нет бита setgid", "chmod g+s '"}},
        {"StickyFolder",
         [this] {
             // Everyone may write here, but the leading 1 is the sticky bit, which limits deleting
             // and renaming to owners.
             ClassFolder(01777);
             File("result.dat", "", 0666);
         },
         kExitProblemsFound,
         {"создавать файлы могут: все пользователи", "! стоит бит sticky", "chmod -t '"}},
        {"NotAResultFile",
         [this] {
             ClassFolder(0777);
             File("result.dat", "notes\n", 0666);
         },
         kExitProblemsFound,
         {"! файл не пуст и не является файлом результатов"}},
        {"RejectedWork",
         [this] {
             ClassFolder(0777);
             // Overwrites the valid work that ClassFolder has just written, so it must come
             // second.
             File("test1.exm", "x\r\n", 0644);
         },
         kExitProblemsFound,
         {"Работа test1.exm", "! файл работы отвергнут: строка 1: не число"}},
        {"LockFileLeftBeside",
         [this] {
             ClassFolder(0777);
             File("result.dat", ABlock(), 0666);
             // A lock file left behind is mentioned but is no problem: the status stays success.
             File("result.dat.lock", "", 0644);
         },
         kExitSuccess,
         {"дописывать могут: все пользователи", "рядом лежит файл блокировки"}},
        {"ResultsInAFolderBeside",
         [this] {
             // The name in the work is taken relative to the class folder, so the results folder
             // is made next to it and its own rights are the ones that count.
             ClassFolder(0777, "../results/r.dat");
             fs::create_directory(dir.File("results"));
             ::chmod(dir.File("results").c_str(), 0777);
         },
         kExitSuccess,
         {"Папка " + (fs::path(folder) / "../results").string(),
          "файл результатов " + folder + "/../results/r.dat"}},
        {"ShareTheTeacherOwns",
         [this] {
             // Only this case replaces the file system query. Mode 0622 lets the others write but
             // not read, and 0755 keeps them from making lock files, so several complaints are due
             // at once.
             ReplaceFileSystemKindCallForTesting(Fuse);
             ClassFolder(0755);
             File("result.dat", ABlock(), 0622);
         },
         kExitProblemsFound,
         {"файловая система: FUSE", "блокировки fcntl здесь действуют только внутри одного",
          "! на сетевой папке ученики должны создавать в ней файлы блокировки",
          "! дописывающие не могут читать файл", "chgrp ГРУППА_КЛАССА '", "chmod g+rwxs '"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made by one case only; remove_all does nothing when the path is absent.
        fs::remove_all(dir.File("results"));
        if (fs::exists(folder)) {
            ::chmod(folder.c_str(), 0755);
            fs::remove_all(folder);
        }
        c.arrange();
        // Counted after the setup and compared after the run, so a file the command created or
        // removed would show.
        const size_t entries = std::distance(fs::directory_iterator(folder), {});
        Outcome outcome = RunInProcess({"share", folder});
        // Put back inside the loop, since TearDown comes only after the last case and a case added
        // later would still see FUSE.
        ReplaceFileSystemKindCallForTesting(nullptr);
        EXPECT_EQ(outcome.status, c.status) << outcome.out;
        for (const std::string& said : c.said) {
            EXPECT_NE(outcome.out.find(said), std::string::npos) << said << "\n" << outcome.out;
        }
        EXPECT_EQ(outcome.err, "");
        // Nothing is changed without --prepare.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), entries);
    }
}

TEST_F(ShareCommandTest, PrepareMakesTheMissingResultFilesAndNothingElse) {
    // The file's mode follows the folder's. With 02770 the class works through its group, so 0660
    // is enough. In the teacher's own 0755 folder students cannot create files, but a file already
    // there with mode 0666 lets them append.
    struct Case {
        const char* name;
        mode_t folder;
        mode_t file;  // of the result file made
    } cases[] = {
        {"ClassGroupFolder", 02770, 0660},
        {"OpenFolder", 0777, 0666},
        {"TeachersOwnFolder", 0755, 0666},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (fs::exists(folder)) {
            ::chmod(folder.c_str(), 0755);
            fs::remove_all(folder);
        }
        ClassFolder(c.folder);
        // A umask of 077 would turn 0660 or 0666 at creation into 0600, so the expected modes
        // appear only if the command sets them regardless of it. The variable hides the function
        // of the same name, which is why the calls are written with a leading ::.
        mode_t umask = ::umask(077);
        Outcome outcome = RunInProcess({"share", "--prepare", folder});
        ::umask(umask);
        EXPECT_NE(outcome.out.find("создан: права"), std::string::npos) << outcome.out;
        EXPECT_EQ(ModeOf("result.dat"), c.file);
        // The prepared file is empty, and the plain run that follows must accept an empty file as
        // ready for reports.
        EXPECT_EQ(ReadBytes(folder + "/result.dat"), "");
        // Prepared, the folder needs nothing more.
        EXPECT_EQ(RunInProcess({"share", folder}).status, kExitSuccess);
    }
    // An existing result file is left as it is.
    File("result.dat", ABlock(), 0666);
    // The folder is the last one from the loop, now with a report in its file; preparing it again
    // must not empty that file.
    RunInProcess({"share", "--prepare", folder});
    EXPECT_EQ(ReadBytes(folder + "/result.dat"), ABlock());
}

TEST_F(ShareCommandTest, WrongUsageAndHelp) {
    struct Case {
        std::vector<std::string> args;
        int status;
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
        // Errors are compared whole, while help output is checked only by how it begins.
        EXPECT_EQ(outcome.err, c.err);
    }
    // A folder that does not exist is a finding about that folder, not wrong usage, so it is told
    // in the normal output with the status for problems.
    Outcome missing = RunInProcess({"share", dir.File("nowhere")});
    EXPECT_EQ(missing.status, kExitProblemsFound);
    EXPECT_NE(missing.out.find("! не удаётся открыть: нет такого файла или папки"),
              std::string::npos)
        << missing.out;
    // The tool's general help has to list this command too.
    EXPECT_NE(RunInProcess({"--help"}).out.find("share [--prepare] ПАПКА..."), std::string::npos);
}

}  // namespace
}  // namespace radix::tool
