/*
 * Checks the fixed-width text block that FormatResultReport builds from a run and a student, and
 * how WriteResultReport puts that block into the result file named by the run. The format tests
 * pin the layout against a stored fixture and literal lines. The writing tests take
 * FormatResultReport's output as the expected bytes, so they prove where and whether a block
 * lands, not how it looks. LoadedRun gives them a common starting run, whose fields a test
 * overrides before formatting or writing.
 */
#include "core/run/run_report.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "test_support.h"

namespace radix {
namespace {

using testing::Cp;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// With 10 correct answers the run misses the first threshold, 11, and exactly meets the second,
// 10, so the grade sits on a boundary. The name is handed on unconverted, so a caller with
// Cyrillic in it must pass it through Cp first.
WorkRun LoadedRun(const std::string& resultFile) {
    WorkRun run;
    run.workLoaded = true;
    run.workFileName = "/home/teacher/works/test1.exm";
    run.definition.resultFileName = resultFile;
    run.definition.gradeThreshold = {11, 10, 5, 2};
    run.answeredCount = 12;
    run.correctCount = 10;
    return run;
}

StudentInfo Ivanov() {
    return {Cp("Иванов"), Cp("Иван"), Cp("7А")};
}

// Splits at CR LF and keeps empty lines: "a\r\n\r\n" gives "a" and "", with start ending at 5, the
// block's size. A tail without its CR LF is not returned but fails the check. That check is an
// EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
std::vector<std::string> Lines(const std::string& block) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = block.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(block.substr(start, end - start));
    }
    EXPECT_EQ(start, block.size()) << "text after the last CR LF";
    return lines;
}

TEST(FormatResultReportTest, MatchesTheFixtureByteForByte) {
    std::string fixture = ReadBytes(RADIX_TEST_DATA "/report_basic.txt");
    ASSERT_FALSE(fixture.empty());
    EXPECT_EQ(FormatResultReport(LoadedRun("r.dat"), Ivanov()), fixture);
}

// A line is 60 bytes wide, one byte per Cyrillic letter after Cp. For the surname, 3 bytes of
// border and indent, 9 of label, 46 of value and " +" make exactly 60. At 47 the line grows to 61:
// a long value is neither cut nor wrapped, and still keeps one blank before the closing plus.
TEST(FormatResultReportTest, WidthsOfLongEmptyAndCyrillicValues) {
    struct Case {
        const char* name;
        StudentInfo student;
        std::string workFile;
        int line;  // 0-based line to look at
        std::string text;
    } cases[] = {
        {"Surname46",
         {std::string(46, 's'), "", ""},
         "w",
         2,
         "+  " + Cp("Фамилия: ") + std::string(46, 's') + " +"},
        {"Surname47",
         {std::string(47, 's'), "", ""},
         "w",
         2,
         "+  " + Cp("Фамилия: ") + std::string(47, 's') + " +"},
        {"EmptyFirstName", {"", "", ""}, "w", 3, "+  " + Cp("Имя: ") + std::string(51, ' ') + "+"},
        {"FirstName50",
         {"", std::string(50, 'f'), ""},
         "w",
         3,
         "+  " + Cp("Имя: ") + std::string(50, 'f') + " +"},
        {"CyrillicClass48",
         {"", "", Cp("Ж") + std::string(47, 'x')},
         "w",
         4,
         "+  " + Cp("Класс: Ж") + std::string(47, 'x') + " +"},
        {"WorkFile26",
         {"", "", ""},
         std::string(26, 'p'),
         5,
         "+  " + Cp("Выполнялась работа из файла: ") + std::string(26, 'p') + " +"},
        {"WorkFile100",
         {"", "", ""},
         std::string(100, 'p'),
         5,
         "+  " + Cp("Выполнялась работа из файла: ") + std::string(100, 'p') + " +"},
        {"ValueWithBlanksKept",
         {"  a b  ", "", ""},
         "w",
         2,
         "+  " + Cp("Фамилия:   a b  ") + std::string(40, ' ') + "+"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkRun run = LoadedRun("r.dat");
        run.workFileName = c.workFile;
        std::vector<std::string> lines = Lines(FormatResultReport(run, c.student));
        // Must stop the test on a mismatch, since the indexing below relies on twelve lines.
        ASSERT_EQ(lines.size(), 12u);
        EXPECT_EQ(lines[static_cast<size_t>(c.line)], c.text);
        for (size_t i = 0; i < lines.size(); ++i) {
            // The line under test may be wider than 60, and the last one is empty; the others must
            // keep their width whatever the long value does.
            if (i != static_cast<size_t>(c.line) && i != 11) {
                EXPECT_EQ(lines[i].size(), 60u) << "line " << i + 1;
            }
        }
        EXPECT_EQ(lines[11], "");
    }
}

// Zero correct answers meet all four zero thresholds, and the expected grade is 5, so the first
// threshold met from the top decides.
TEST(FormatResultReportTest, CountsAndGrade) {
    WorkRun run = LoadedRun("r.dat");
    run.answeredCount = 0;
    run.correctCount = 0;
    run.definition.gradeThreshold = {0, 0, 0, 0};
    std::vector<std::string> lines = Lines(FormatResultReport(run, {}));
    EXPECT_EQ(lines[6], Cp("+  Выполнено заданий: 0") + std::string(36, ' ') + "+");
    EXPECT_EQ(lines[7], Cp("+  Из них выполнено правильно: 0") + std::string(27, ' ') + "+");
    EXPECT_EQ(lines[8], Cp("+  Рекомендуемая оценка: 5") + std::string(33, ' ') + "+");
}

class WriteResultReportTest : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(WriteResultReportTest, CreatesAMissingFileWithOneBlock) {
    WorkRun run = LoadedRun(dir.File("result.dat"));
    WriteResultReport(run, Ivanov());
    EXPECT_EQ(ReadBytes(dir.File("result.dat")), FormatResultReport(run, Ivanov()));
}

TEST_F(WriteResultReportTest, AppendsAfterTheExistingContent) {
    const std::string path = dir.File("result.dat");
    const std::string earlier = FormatResultReport(LoadedRun(path), {"a", "b", "c"});
    WriteBytes(path, earlier);
    WorkRun run = LoadedRun(path);
    WriteResultReport(run, Ivanov());
    // Makes the second block differ from the first, so swapped or overwritten blocks would show.
    // The expected text therefore needs a fresh LoadedRun for the first one.
    run.correctCount = 1;
    WriteResultReport(run, {});
    EXPECT_EQ(ReadBytes(path), earlier + FormatResultReport(LoadedRun(path), Ivanov()) +
                                   FormatResultReport(run, {}));
}

// The run holds the name in CP1251, while the file is looked up by its UTF-8 name, so the writer
// has to convert it before opening.
TEST_F(WriteResultReportTest, CyrillicResultFileName) {
    WorkRun run = LoadedRun(Cp(dir.File("итоги.txt")));
    WriteResultReport(run, Ivanov());
    EXPECT_EQ(ReadBytes(dir.File("итоги.txt")), FormatResultReport(run, Ivanov()));
}

TEST_F(WriteResultReportTest, NothingLoadedWritesNothing) {
    WorkRun run = LoadedRun(dir.File("result.dat"));
    // The file name stays usable, so this flag alone must prevent the write; even an empty file
    // left behind fails the test.
    run.workLoaded = false;
    WriteResultReport(run, Ivanov());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// /dev/full can be opened and fails only when written to, so the expected reason shows that the
// kind of file is checked, not the write error.
TEST_F(WriteResultReportTest, FailuresNameTheFileAndTheReason) {
    struct Case {
        const char* name;
        std::string file;
        const char* reason;
    } cases[] = {
        {"Folder", dir.path().string(), "это папка, а не файл"},
        {"MissingFolder", dir.File("none/result.dat"), "нет такого файла или папки"},
        {"Device", "/dev/full", "это не обычный файл"},
        {"EmptyName", "", "нет такого файла или папки"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            WriteResultReport(LoadedRun(c.file), Ivanov());
            ADD_FAILURE() << "no failure reported";
        } catch (const ResultReportError& error) {
            // The exception text is in CP1251, the expected pieces in UTF-8.
            std::string message = Cp1251ToUtf8(error.what());
            EXPECT_NE(message.find("\"" + c.file + "\""), std::string::npos) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
    }
}

// A class on one shared folder: every student's block arrives whole.
TEST_F(WriteResultReportTest, ConcurrentAppendsNeverInterleave) {
    const std::string path = dir.File("result.dat");
    constexpr int kStudents = 8;
    constexpr int kReportsEach = 40;
    std::vector<pid_t> children;
    for (int student = 0; student < kStudents; ++student) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child must never return into the test runner or run the fixture's destructors, which
        // belong to the parent. So it catches everything, reports through its exit status and
        // leaves by _exit.
        if (child == 0) {
            int status = 0;
            try {
                for (int i = 0; i < kReportsEach; ++i) {
                    WorkRun run = LoadedRun(path);
                    // Together with the surname this makes all 320 blocks distinct, so a lost or
                    // repeated one can be told apart.
                    run.answeredCount = i;
                    WriteResultReport(run, {std::string(40 + student, 'a' + student), "", ""});
                }
            } catch (...) {
                status = 1;
            }
            ::_exit(status);
        }
        children.push_back(child);
    }
    // All writers must have ended before the file is read; EXPECT keeps the loop going so that the
    // remaining children are waited for too.
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::string bytes = ReadBytes(path);
    std::map<std::string, int> blocks;
    for (int student = 0; student < kStudents; ++student) {
        for (int i = 0; i < kReportsEach; ++i) {
            WorkRun run = LoadedRun(path);
            run.answeredCount = i;
            ++blocks[FormatResultReport(run, {std::string(40 + student, 'a' + student), "", ""})];
        }
    }
    size_t position = 0;
    int found = 0;
    while (position < bytes.size()) {
        // A block's only empty line is its last, so the first double CR LF ends it; the 4 added
        // below keeps those bytes in the block.
        size_t end = bytes.find("\r\n\r\n", position);
        ASSERT_NE(end, std::string::npos);
        std::string block = bytes.substr(position, end + 4 - position);
        ASSERT_EQ(blocks.count(block), 1u) << "a damaged block at byte " << position;
        // The count drops from 1 to 0 on the first sighting, so a second copy compares 0 with 0
        // and fails. The check above runs first because operator[] would insert an unknown block.
        ASSERT_GT(blocks[block]--, 0) << "a block written twice";
        position = end + 4;
        ++found;
    }
    // With damaged and repeated blocks ruled out, finding 8 * 40 = 320 proves that none was lost.
    EXPECT_EQ(found, kStudents * kReportsEach);
}

}  // namespace
}  // namespace radix
