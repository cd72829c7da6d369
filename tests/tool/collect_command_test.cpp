// radix-tool collect on result files and report folders made for each case: what it says,
// its exit status, and what it leaves in the file and the folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "../core/test_reports.h"
#include "../core/test_support.h"
#include "core/files/file_system_kind.h"
#include "core/files/system_calls.h"
#include "core/results/report_collect.h"
#include "core/run/run_report.h"
#include "tool/commands.h"

namespace radix::tool {
namespace {

namespace fs = std::filesystem;
using radix::testing::Cp;
using radix::testing::ReadBytes;
using radix::testing::TempDir;
using radix::testing::WriteBytes;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Calls the tool's entry point directly, with the arguments that would follow the program name,
// and gathers both streams in memory.
Outcome RunInProcess(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int status = RunTool(args, out, err);
    return {status, out.str(), err.str()};
}

// Answers Fuse whatever it is asked, so that a save goes the way it goes on a share, whatever file
// system holds the temporary folder.
FileSystemKind Fuse(int) {
    return FileSystemKind::Fuse;
}

// Surnames of different length must give blocks of one size: the size check at the end of the test
// relies on it.
std::string BlockOf(const std::string& surname) {
    return testing::TestReport{.surname = surname,
                               .workFile = "test1.exm",
                               .answered = 0,
                               .correct = 0,
                               .gradeThresholds = {0, 0, 0, 0}}
        .Block();
}

// Reports saved as a share's students save them: each a file in the folder.
void SaveInFolder(const std::string& result, const std::vector<std::string>& surnames) {
    // The replacing object is gone when this function returns, so the collections themselves do
    // not run under it.
    CallsReplacedForTesting calls;
    calls->fileSystemKind = Fuse;
    for (const std::string& surname : surnames) {
        AppendResultBlock(HostPath(result), BlockOf(surname));
    }
}

// Each result file is put into one state a collection can meet, and all are prepared before the
// first case runs. The cases share these files and change them, so their order counts:
// AgainNothingLeft finds 0 reports only because Moved has just taken both.
TEST(CollectCommandTest, SaysWhatItMovedAndWhatItLeft) {
    TempDir dir;
    const std::string withReports = dir.File("7а.dat");
    const std::string withOther = dir.File("7б.dat");
    const std::string noFolder = dir.File("7в.dat");
    const std::string foreign = dir.File("7г.dat");
    const std::string stopped = dir.File("7д.dat");
    SaveInFolder(withReports, {"Быстров", "Яшина"});
    SaveInFolder(withOther, {"Миронова"});
    // It has the reports' own extension, yet `collect` must count it as something else, leave it
    // in place and end with status 1.
    WriteBytes(withOther + ".отчёты/заметки.txt", "не отчёт\n");
    SaveInFolder(foreign, {"Кузнецов"});
    // Written after the save, so a real report waits in the folder while the file beside it holds
    // text that is no report.
    WriteBytes(foreign, "чужой файл\n");
    SaveInFolder(stopped, {"Орлова"});
    // A collection stopped before its first write left its note.
    WriteBytes(stopped + ".отчёты/" + CollectionJournalName(), "radix-collect 0 1 5\na.txt\n");

    // An empty out or err demands a silent stream; other text need only occur in it.
    // SeveralFilesOneFails names the failing file first, so the line about the second file shows
    // that the run goes on after a failure.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {"Moved", {"collect", withReports}, 0, withReports + ": перенесено отчётов: 2\n", ""},
        {"AgainNothingLeft",
         {"collect", withReports},
         0,
         withReports + ": перенесено отчётов: 0\n",
         ""},
        {"OtherFilesLeft",
         {"collect", withOther},
         1,
         withOther + ": перенесено отчётов: 1\n",
         withOther + ": в папке «" + withOther +
             ".отчёты» оставлены файлы, которые не являются отчётами: 1\n"},
        {"NoFolder",
         {"collect", noFolder},
         0,
         noFolder + ": папки отчётов «" + noFolder + ".отчёты» нет, собирать нечего\n",
         ""},
        {"NotAResultFile",
         {"collect", foreign},
         1,
         "",
         foreign + ": отчёты не собраны: Не удалось записать результат в файл \"" + foreign +
             "\": "},
        {"StoppedBefore",
         {"collect", stopped},
         0,
         stopped + ": доделан прерванный сбор\n" + stopped + ": перенесено отчётов: 1\n",
         ""},
        {"SeveralFilesOneFails", {"collect", foreign, noFolder}, 1, noFolder + ": папки", "7г.dat"},
        {"NoFiles",
         {"collect"},
         2,
         "",
         "radix-tool collect: не указаны файлы\nПодробнее: radix-tool collect --help\n"},
        {"UnknownOption",
         {"collect", "--all", withReports},
         2,
         "",
         "radix-tool collect: неизвестный параметр «--all»"},
        {"Help", {"collect", "--help"}, 0, "Использование: radix-tool collect ФАЙЛ...\n", ""},
        {"NamedInTheToolsHelp", {"--help"}, 0, "  radix-tool collect ФАЙЛ...\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = RunInProcess(c.args);
        EXPECT_EQ(outcome.status, c.status);
        if (c.out.empty()) {
            EXPECT_EQ(outcome.out, "");
        } else {
            EXPECT_NE(outcome.out.find(c.out), std::string::npos) << outcome.out;
        }
        if (c.err.empty()) {
            EXPECT_EQ(outcome.err, "");
        } else {
            EXPECT_NE(outcome.err.find(c.err), std::string::npos) << outcome.err;
        }
    }
    // Moved brought in two blocks, and the later runs on this file must have added nothing.
    EXPECT_EQ(ReadBytes(withReports).size(), 2 * BlockOf("Быстров").size());
    EXPECT_EQ(ReadBytes(withOther + ".отчёты/заметки.txt"), "не отчёт\n");
    // Two cases, NotAResultFile and SeveralFilesOneFails, tried to collect into this file, and
    // neither may change it.
    EXPECT_EQ(ReadBytes(foreign), "чужой файл\n");
    // The report that could not be moved is still in its folder, so the refusal loses nothing.
    EXPECT_EQ(fs::directory_iterator(foreign + ".отчёты")->path().extension(), ".txt");
    // The note must go once the stopped collection is finished, or a later run would find it
    // again.
    EXPECT_FALSE(fs::exists(stopped + ".отчёты/" + CollectionJournalName()));
}

}  // namespace
}  // namespace radix::tool
