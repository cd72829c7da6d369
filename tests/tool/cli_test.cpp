/*
 * Runs the built command-line program as a child process and checks what a shell user would get
 * from it: the exit status and the text on both output streams. Each test fills a temporary folder
 * with input files; RunProgram then spawns the program, waits for its end and returns an Outcome
 * read from redirect files in that folder. The next run in the folder overwrites those files, so
 * an Outcome carries copies of their text.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include "../core/test_support.h"
#include "core/run/run_report.h"

// POSIX leaves this declaration to the program; RunProgram passes it on, so the child gets the
// test's own environment.
extern char** environ;

namespace radix {
namespace {

using testing::Cp;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// The status stays -1 when the program could not be started or was ended by a signal, and no test
// expects that value.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the real program with its output caught in files, as a shell would redirect it.
Outcome RunProgram(const TempDir& dir, const std::vector<std::string>& args,
                   const std::string& outPath = "") {
    std::vector<std::string> argvText = {RADIX_TOOL_PROGRAM};
    argvText.insert(argvText.end(), args.begin(), args.end());
    // These pointers lead into the strings of argvText, so that vector must be complete before the
    // first one is taken: growing it later could move the strings.
    std::vector<char*> argv;
    for (std::string& arg : argvText) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const std::string outFile = outPath.empty() ? dir.File("stdout.txt") : outPath;
    const std::string errFile = dir.File("stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child opens both files as its descriptors 1 and 2. O_TRUNC matters because runs in one
    // folder share the names: without it a short output would keep the tail of a longer one before
    // it.
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    Outcome outcome;
    pid_t pid = 0;
    // The result is an error number, not -1 with errno, and argv[0] is taken as a path, with no
    // search through PATH.
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot run " << argv[0];
        return outcome;
    }
    int wait = 0;
    // Waiting comes before the files are read, since only an ended child has written all of its
    // output.
    if (::waitpid(pid, &wait, 0) == pid && WIFEXITED(wait)) {
        outcome.status = WEXITSTATUS(wait);
    }
    // A target chosen by the caller is not read back; /dev/full, for one, would give zero bytes
    // without end.
    outcome.out = outPath.empty() ? ReadBytes(outFile) : "";
    outcome.err = ReadBytes(errFile);
    return outcome;
}

std::string ValidWork() {
    std::string text;
    for (int line = 1; line <= 34; ++line) {
        text += (line == 1 ? "5" : line == 31 ? "4" : "0") + std::string("\r\n");
    }
    return text + "r.dat\r\n";
}

TEST(RadixToolProgramTest, ExitStatusHelpAndUsageErrors) {
    TempDir dir;
    const std::string valid = dir.File("valid.exm");
    const std::string rejected = dir.File("rejected.exm");
    const std::string results = dir.File("results.dat");
    WriteBytes(valid, ValidWork());
    // The third line is not a number, which is the reason CheckOneRejected expects to see named.
    WriteBytes(rejected, "1\r\n2\r\nthree\r\n");
    WorkRun run;
    run.workLoaded = true;
    run.workFileName = "valid.exm";
    run.definition.resultFileName = results;
    // Five answers, all correct, give the three fives that close the ResultsRead and ResultsCsv
    // rows: answered, correct and grade.
    run.answeredCount = run.correctCount = 5;
    WriteResultReport(run, {Cp("Иванов"), Cp("Иван"), Cp("7А")});
    const std::string damaged = RADIX_TOOL_TEST_DATA "/damaged_results.dat";

    // Usage errors expect status 2, trouble with a file 1, the other cases 0. An empty outHas or
    // errHas demands a silent stream, while other text need only occur somewhere in it.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string outHas;  // "" for no output at all
        std::string errHas;
    } cases[] = {
        {"NoCommand", {}, 2, "", "radix-tool: не указана команда\nПодробнее: radix-tool --help\n"},
        {"UnknownCommand", {"grade", valid}, 2, "", "radix-tool: неизвестная команда «grade»"},
        {"UnknownToolOption", {"--verbose"}, 2, "", "radix-tool: неизвестный параметр «--verbose»"},
        {"CheckWithoutFiles", {"check"}, 2, "", "radix-tool check: не указаны файлы"},
        {"ResultsWithOnlyCsv", {"results", "--csv"}, 2, "", "radix-tool results: не указаны файлы"},
        {"CsvIsNotACheckOption",
         {"check", "--csv", valid},
         2,
         "",
         "radix-tool check: неизвестный параметр «--csv»\nПодробнее: radix-tool check --help\n"},
        {"Version", {"--version"}, 0, "radix-tool (Radix) ", ""},
        {"VersionShort", {"-v"}, 0, "radix-tool (Radix) ", ""},
        {"UnknownCsvForm",
         {"results", "--csv=ods", results},
         2,
         "",
         "radix-tool results: неизвестный параметр «--csv=ods»"},
        {"UnknownResultsOption", {"results", "-x", results}, 2, "", "неизвестный параметр «-x»"},
        {"ToolHelp", {"--help"}, 0, "Использование:\n  radix-tool check ФАЙЛ...\n", ""},
        {"ToolHelpNamesBothCsvForms",
         {"-h"},
         0,
         "\n  radix-tool results [--csv | --csv=excel] ФАЙЛ...\n",
         ""},
        {"CheckHelp", {"check", "--help"}, 0, "Использование: radix-tool check ФАЙЛ...", ""},
        {"ResultsHelp",
         {"results", "-h"},
         0,
         "Использование: radix-tool results [--csv | --csv=excel] ФАЙЛ...",
         ""},
        {"HelpWinsOverWrongUsage",
         {"results", "--bad", "--help"},
         0,
         "Использование: radix-tool results",
         ""},
        {"CheckValid", {"check", valid}, 0, valid + ": правильный файл работы\n", ""},
        {"CheckOneRejected",
         {"check", valid, rejected},
         1,
         rejected + ": отвергнут: строка 3: не число\n",
         ""},
        {"CheckMissing",
         {"check", dir.File("none.exm")},
         1,
         ": отвергнут: не удаётся открыть: нет такого файла или папки\n",
         ""},
        {"DoubleDashEndsOptions",
         {"check", "--", "--help"},
         1,
         "--help: отвергнут: не удаётся открыть: нет такого файла или папки\n",
         ""},
        {"ResultsRead",
         {"results", results},
         0,
         "Иванов   Иван  7А     valid.exm          5       5       5\n",
         ""},
        {"ResultsCsv", {"results", results, "--csv"}, 0, "Иванов,Иван,7А,valid.exm,5,5,5\r\n", ""},
        {"ResultsDamaged",
         {"results", damaged},
         1,
         "Петрова",
         damaged + ": строка 20: строка короче рамки; пропущены строки с 13 по 24\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = RunProgram(dir, c.args);
        EXPECT_EQ(outcome.status, c.status);
        if (c.outHas.empty()) {
            EXPECT_EQ(outcome.out, "");
        } else {
            EXPECT_NE(outcome.out.find(c.outHas), std::string::npos) << outcome.out;
        }
        if (c.errHas.empty()) {
            EXPECT_EQ(outcome.err, "");
        } else {
            EXPECT_NE(outcome.err.find(c.errHas), std::string::npos) << outcome.err;
        }
    }
}

// A table lost to a full disk must not look like success.
TEST(RadixToolProgramTest, OutputThatCannotBeWrittenFails) {
    TempDir dir;
    const std::string results = dir.File("results.dat");
    WorkRun run;
    run.workLoaded = true;
    run.workFileName = "valid.exm";
    run.definition.resultFileName = results;
    WriteResultReport(run, {Cp("Иванов"), Cp("Иван"), Cp("7А")});
    // /dev/full opens like a usual file and fails each write with ENOSPC, so the loss shows only
    // to a program that checks its writes and its last flush.
    Outcome outcome = RunProgram(dir, {"results", results}, "/dev/full");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              "radix-tool: не удалось записать вывод: на диске нет свободного места\n");
}

}  // namespace
}  // namespace radix
