/*
 * Calls the tool's entry point in this process and compares the listings of `results` and `check`,
 * mostly byte for byte. Reports are made by the program's own writing code, put into temporary
 * files or report folders, and read back through RunInProcess, so the tests cover the way from a
 * saved report to a printed row. Hostile text, damaged files, FIFOs and a file of several
 * megabytes go the same way. For that large file the expected text is not spelled out but built by
 * ParsedInOrder, which parses the same bytes on the test's thread.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../core/test_reports.h"
#include "../core/test_support.h"
#include "core/files/file_system_kind.h"
#include "core/files/system_calls.h"
#include "core/report/report_folder.h"
#include "core/report/report_layout.h"
#include "core/results/result_cells.h"
#include "core/run/run_report.h"
#include "core/text/csv.h"
#include "tool/commands.h"
#include "tool/result_table.h"

namespace radix::tool {
namespace {

using radix::testing::Cp;
using radix::testing::TempDir;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// The arguments start with the command, without a program name. Both streams are kept apart, since
// rows belong on one and complaints about files on the other.
Outcome RunInProcess(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int status = RunTool(args, out, err);
    return {status, out.str(), err.str()};
}

// Appends a report of `correct` right answers out of 10 (grades from 9, 7, 5 and 3).
void Report(const std::string& resultFile, const StudentInfo& student, int correct) {
    // The grade follows from the thresholds: 9 or more right answers give 5, from 7 a 4, from 5 a
    // 3, from 3 a 2, and fewer a 1. So 10, 8, 6, 4 and 2, the counts used below, give the grades
    // 5, 4, 3, 2 and 1. Each call adds one report, and the order of calls is the order of the
    // rows.
    WriteResultReport(testing::TestReport{.workFile = "/уроки/дроби.exm",
                                          .resultFile = resultFile,
                                          .correct = correct,
                                          .gradeThresholds = {9, 7, 5, 3}}
                          .Run(),
                      student);
}

// Two result files with three reports, graded 5, 3 and 1, so that a listing has grades that occur
// and grades that do not.
class ResultsCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        Report(first, {Cp("Иванов"), Cp("Пётр"), Cp("7А")}, 10);
        // This name has both quotes and a comma, the characters that force a CSV field into
        // quotes, and it is also the widest in its column.
        Report(first, {Cp("Ли"), Cp("Анна \"Аня\", младшая"), Cp("7Б")}, 6);
        Report(second, {Cp("Орлова"), Cp("Ольга"), Cp("10А")}, 2);
    }

    // The folder must be declared before the two paths: members are initialised in this order, and
    // both paths are asked of it.
    TempDir dir;
    std::string first = dir.File("7a.dat");
    std::string second = dir.File("10a.dat");
};

// Widths must be counted in characters, not bytes, as a Cyrillic letter takes two bytes in UTF-8.
// The longest name has 19 characters, so with a gap of two the class column starts 21 characters
// after the name column. Grades nobody got are still listed, with 0.
TEST_F(ResultsCommandTest, TableLinesUpCyrillicAndCountsTheGrades) {
    Outcome outcome = RunInProcess({"results", first, second});
    EXPECT_EQ(outcome.status, kExitSuccess);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out,
              "Фамилия  Имя                  Класс  Файл работы       Ответов  Верных  Оценка\n"
              "Иванов   Пётр                 7А     /уроки/дроби.exm       10      10       5\n"
              "Ли       Анна \"Аня\", младшая  7Б     /уроки/дроби.exm       10       6       3\n"
              "Орлова   Ольга                10А    /уроки/дроби.exm       10       2       1\n"
              "\n"
              "отчётов: 3\n"
              "оценка 5: 1\n"
              "оценка 4: 0\n"
              "оценка 3: 1\n"
              "оценка 2: 0\n"
              "оценка 1: 1\n");
}

// The quotes inside the name are doubled and the whole field is quoted because of them and the
// comma. The counts that close the table are left out, so that each line after the header is a
// report.
TEST_F(ResultsCommandTest, CsvIsUtf8WithAHeaderAndQuotedFields) {
    Outcome outcome = RunInProcess({"results", "--csv", first, second});
    EXPECT_EQ(outcome.status, kExitSuccess);
    EXPECT_EQ(outcome.out,
              "Фамилия,Имя,Класс,Файл работы,Ответов,Верных,Оценка\r\n"
              "Иванов,Пётр,7А,/уроки/дроби.exm,10,10,5\r\n"
              "Ли,\"Анна \"\"Аня\"\", младшая\",7Б,/уроки/дроби.exm,10,6,3\r\n"
              "Орлова,Ольга,10А,/уроки/дроби.exm,10,2,1\r\n");
}

TEST_F(ResultsCommandTest, UnreadableAndDamagedFilesAreNamedAndTheRestIsListed) {
    std::string damaged = dir.File("damaged.dat");
    radix::testing::WriteBytes(damaged, "stray line\r\n" + radix::testing::ReadBytes(second));
    std::string missing = dir.File("missing.dat");
    // The missing file comes first, so the rows of the other two also show that one failure does
    // not stop the run. Rows and messages keep the order of the arguments.
    Outcome outcome = RunInProcess({"results", "--csv", missing, damaged, first});
    EXPECT_EQ(outcome.status, kExitProblemsFound);
    EXPECT_EQ(outcome.err, missing + ": не удалось прочитать: нет такого файла или папки\n" +
                               damaged +
                               ": строка 1: строка вне блока отчёта; пропущена строка 1\n");
    EXPECT_EQ(outcome.out,
              "Фамилия,Имя,Класс,Файл работы,Ответов,Верных,Оценка\r\n"
              "Орлова,Ольга,10А,/уроки/дроби.exm,10,2,1\r\n"
              "Иванов,Пётр,7А,/уроки/дроби.exm,10,10,5\r\n"
              "Ли,\"Анна \"\"Аня\"\", младшая\",7Б,/уроки/дроби.exm,10,6,3\r\n");
}

// On a share each report is a file of its own in the folder beside the result file: the
// table and the CSV hold them after the file's own, each once, and a damaged or unreadable one
// is named by its own path.
TEST_F(ResultsCommandTest, ReportsSavedOnAShareInTheReportFolderAreListedAfterTheFilesOwn) {
    {
        // The replacement is confined to this block: the two reports below are saved as on a
        // share, while the listing further down runs after the object is gone.
        CallsReplacedForTesting calls;
        calls->fileSystemKind = [](int) { return FileSystemKind::Fuse; };
        // Grades 4 and 2 join the 5, 3 and 1 of SetUp, so that the counts of the table come out as
        // 1 for each grade.
        Report(first, {Cp("Яковлева"), Cp("Вера"), Cp("7А")}, 8);
        Report(second, {Cp("Павлов"), Cp("Павел"), Cp("10А")}, 4);
    }
    const std::string folder = ReportFolderOf(HostPath(first)).bytes();
    // An assertion that ends the test, because the later steps write into this folder and mean
    // nothing if the reports went into the result file.
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    // A report being written under its temporary name is no report yet.
    radix::testing::WriteBytes(folder + "/" + TemporaryReportName("x"),
                               radix::testing::ReadBytes(second));

    Outcome table = RunInProcess({"results", first, second});
    EXPECT_EQ(table.status, kExitSuccess);
    EXPECT_EQ(table.err, "");
    // The report from the folder of `first` follows that file's own rows and precedes those of
    // `second`. Its surname has eight letters, so the first column is one wider than in the plain
    // table test. The total of 5 shows that the temporary file was not counted.
    EXPECT_EQ(table.out,
              "Фамилия   Имя                  Класс  Файл работы       Ответов  Верных  Оценка\n"
              "Иванов    Пётр                 7А     /уроки/дроби.exm       10      10       5\n"
              "Ли        Анна \"Аня\", младшая  7Б     /уроки/дроби.exm       10       6       3\n"
              "Яковлева  Вера                 7А     /уроки/дроби.exm       10       8       4\n"
              "Орлова    Ольга                10А    /уроки/дроби.exm       10       2       1\n"
              "Павлов    Павел                10А    /уроки/дроби.exm       10       4       2\n"
              "\n"
              "отчётов: 5\n"
              "оценка 5: 1\n"
              "оценка 4: 1\n"
              "оценка 3: 1\n"
              "оценка 2: 1\n"
              "оценка 1: 1\n");

    // Before any collection there may be no result file at all, only its folder.
    std::filesystem::remove(second);
    radix::testing::WriteBytes(folder + "/7А Порченый.txt", "stray line\r\n");
    // The FIFO has a report's extension but no writer, so a plain blocking open for reading would
    // hang the listing; it must be named as unreadable instead.
    ASSERT_EQ(::mkfifo((folder + "/7А канал.txt").c_str(), 0600), 0);
    Outcome csv = RunInProcess({"results", "--csv", first, second});
    EXPECT_EQ(csv.status, kExitProblemsFound);
    // The messages name the files inside the folder, not the result file. The expected order is
    // that of the names' bytes: the capital П is D0 9F in UTF-8 and the small к is D0 BA.
    EXPECT_EQ(csv.err, folder +
                           "/7А Порченый.txt: строка 1: строка вне блока отчёта; пропущена "
                           "строка 1\n" +
                           folder +
                           "/7А канал.txt: не удалось прочитать: это не обычный файл (канал, "
                           "устройство, сокет или папка)\n");
    // Орлова was only in the removed file and is gone, while Павлов is still read from the folder
    // beside it. The missing result file itself earns no message.
    EXPECT_EQ(csv.out,
              "Фамилия,Имя,Класс,Файл работы,Ответов,Верных,Оценка\r\n"
              "Иванов,Пётр,7А,/уроки/дроби.exm,10,10,5\r\n"
              "Ли,\"Анна \"\"Аня\"\", младшая\",7Б,/уроки/дроби.exm,10,6,3\r\n"
              "Яковлева,Вера,7А,/уроки/дроби.exm,10,8,4\r\n"
              "Павлов,Павел,10А,/уроки/дроби.exm,10,4,2\r\n");
}

// Values are typed by students: in the table they cannot drive the terminal, in a CSV they
// cannot become formulas.
// Escaped in the CSV too, which may go to a terminal now or be printed on one later.
TEST(ResultsUntrustedTextTest, ControlsEscapedInTheTableAndTheCsvFormulasGuarded) {
    TempDir dir;
    const std::string file = dir.File("r.dat");
    // The first value holds terminal sequences made with ESC and BEL, the second reads as a
    // formula, and the third starts with a minus and ends in DEL.
    Report(file, {"\x1B]0;owned\x07\x1B[2J", "=1+1", "-7\x7F"}, 10);
    Outcome table = RunInProcess({"results", file});
    EXPECT_EQ(table.status, kExitSuccess);
    // Each control byte is shown as four characters, a backslash, an x and two hex digits. The
    // formula stays as typed, since a terminal does not evaluate it.
    EXPECT_NE(table.out.find("\\x1B]0;owned\\x07\\x1B[2J  =1+1  -7\\x7F"), std::string::npos)
        << table.out;
    // Finding the escaped form is not enough: a raw byte elsewhere in the output would still reach
    // the terminal.
    EXPECT_EQ(table.out.find('\x1B'), std::string::npos);
    EXPECT_EQ(table.out.find('\x7F'), std::string::npos);

    Outcome csv = RunInProcess({"results", "--csv", file});
    // An apostrophe goes before a value that starts with = or -, so that a spreadsheet takes it as
    // text. The first value gets none, since after escaping it starts with a backslash.
    EXPECT_EQ(csv.out,
              "Фамилия,Имя,Класс,Файл работы,Ответов,Верных,Оценка\r\n"
              "\\x1B]0;owned\\x07\\x1B[2J,'=1+1,'-7\\x7F,/уроки/дроби.exm,10,10,5\r\n");
}

// A FIFO put in a result file's place is refused at once, whether a writer holds it open or
// not, and the refusal is an exit status of 1, for the table and the CSV alike.
TEST(ResultsRefusalTest, FifoIsRefusedAtOnceWithStatusOne) {
    TempDir dir;
    const std::string fifo = dir.File("r.dat");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The two rounds cover two ways to hang: without a writer a blocking open waits for one, and
    // with a silent writer the open succeeds but a read waits for data.
    for (bool withWriter : {false, true}) {
        // Open both ways, this test is a writer that neither writes nor ends.
        const int writer = withWriter ? ::open(fifo.c_str(), O_RDWR | O_NONBLOCK) : -1;
        for (const char* form : {"", "--csv"}) {
            SCOPED_TRACE(::testing::Message() << withWriter << form);
            std::vector<std::string> args = {"results", fifo};
            if (*form != '\0') {
                // The option goes in at index 1, after the command and before the file; the empty
                // form leaves the arguments as they are and asks for the table.
                args.insert(args.begin() + 1, form);
            }
            Outcome outcome = RunInProcess(args);
            EXPECT_EQ(outcome.status, kExitProblemsFound);
            EXPECT_NE(outcome.err.find(fifo + ": не удалось прочитать: "), std::string::npos)
                << outcome.err;
        }
        if (writer >= 0) {
            ::close(writer);
        }
    }
}

// With the semicolon as separator the quoting changes sides: the name with a semicolon is quoted,
// while the class `7,Б` with its comma is not. The byte order mark comes once, before the header.
TEST(ResultsCsvTest, ExcelFormHasAByteOrderMarkAndSemicolons) {
    TempDir dir;
    const std::string file = dir.File("r.dat");
    Report(file, {Cp("Ли"), Cp("Анна; Мария"), Cp("7,Б")}, 6);
    Outcome outcome = RunInProcess({"results", "--csv=excel", file});
    EXPECT_EQ(outcome.status, kExitSuccess);
    EXPECT_EQ(outcome.out,
              "\xEF\xBB\xBF"
              "Фамилия;Имя;Класс;Файл работы;Ответов;Верных;Оценка\r\n"
              "Ли;\"Анна; Мария\";7,Б;/уроки/дроби.exm;10;6;3\r\n");
}

// The table and CSV of what a file gives parsed in order on this thread, with the counts.
struct ParsedInOrder : ResultFileVisitor {
    // The CSV header is written at once, while a table is created only when no dialect is given;
    // the other methods tell the two forms apart by the same choice.
    explicit ParsedInOrder(std::optional<CsvDialect> csv) : csv(csv) {
        if (csv) {
            out << CsvRecord(ResultHeader(), csv->separator);
        } else {
            table.emplace(out);
        }
    }
    void OnRecord(const ResultRecordView& record) override {
        // The grade is used directly as an index, so it must lie in 0 to 5; the slot for 0 is
        // never printed.
        ++grades[static_cast<std::size_t>(record.grade)];
        ++records;
        if (csv) {
            std::string row;
            AppendCsvRow(record, csv->separator, row);
            out << row;
        } else {
            table->Add(record);
        }
    }
    void OnProblem(const ResultFileProblem& problem) override {
        // Only the line number is kept, because the test compares where damage was found and in
        // what order, not the wording.
        problemLines.push_back(problem.line);
    }
    // Finishes the table and adds the closing counts, so it is to be called once, after the
    // parsing. For a CSV it only returns what is already written.
    std::string Text() {
        if (table) {
            table->Finish();
            out << "\nотчётов: " << records << '\n';
            for (int grade = 5; grade >= 1; --grade) {
                out << "оценка " << grade << ": " << grades[static_cast<std::size_t>(grade)]
                    << '\n';
            }
        }
        return out.str();
    }

    std::optional<CsvDialect> csv;
    // Declared before the table, which is built on this stream and writes to it, so the stream is
    // also destroyed after the table.
    std::ostringstream out;
    std::optional<ResultTable> table;
    std::int64_t records = 0;
    std::array<std::int64_t, 6> grades{};
    std::vector<std::int64_t> problemLines;
};

// A file large enough to be read in segments, whose rows are then written on the reading's
// threads: the same bytes as a file read in order, with a cell wider than the held rows',
// untrusted text, quotes, and damage whose lines are named in file order.
TEST(ResultsLargeFileTest, RowsWrittenOnTheReadingThreadsAreAsReadInOrder) {
    WorkRun run;
    run.workLoaded = true;
    run.workFileName = Cp("/уроки/дроби.exm");
    run.definition.resultFileName = "r.dat";
    run.definition.gradeThreshold = {9, 7, 5, 3};
    run.answeredCount = 10;
    std::string bytes;
    // The samples bring in quotes, a formula, control bytes and a comma. Taken by index modulo 5,
    // with the right answers going modulo 11, each name meets each count from 0 to 10 once in 55
    // reports.
    const std::string names[] = {Cp("Иванов"), Cp("Ёлкина \"Ёжик\""), "=1+1", "a\x1B]52;c;x\x07",
                                 Cp("Ли, Анна")};
    for (int index = 0; index < 9000; ++index) {
        run.correctCount = index % 11;
        std::string surname = names[index % 5];
        // One surname of 80 letters in the later part of the file must push its own row to the
        // right without changing the widths of the others.
        if (index == 6000) {
            surname = std::string(80, 'w');
        }
        bytes += FormatResultReport(run, {surname, Cp("Пётр") + std::to_string(index), Cp("7А")});
        // True for the indexes 700, 2200, 3700, 5200, 6700 and 8200, which makes the six problems
        // checked at the end. The stray line comes after a whole report, so no report is lost to
        // it.
        if (index % 1500 == 700) {
            bytes += "stray\r\n";
        }
    }
    // Guards the point of the test: if reports ever got shorter, the file might become too small
    // to be read in segments, and the comparison would pass without trying that path.
    ASSERT_GT(bytes.size(), 5u << 20);
    TempDir dir;
    const std::string file = dir.File("r.dat");
    radix::testing::WriteBytes(file, bytes);
    // The empty dialect stands for the table; the other two are the plain and the Excel CSV.
    for (std::optional<CsvDialect> csv :
         {std::optional<CsvDialect>(), std::optional(kRfc4180Csv), std::optional(kExcelCsv)}) {
        ParsedInOrder expected(csv);
        ParseResultText(bytes, expected);
        std::vector<std::string> args = {"results", file};
        if (csv) {
            args.insert(args.begin() + 1, csv->byteOrderMark ? "--csv=excel" : "--csv");
        }
        Outcome outcome = RunInProcess(args);
        EXPECT_EQ(outcome.status, kExitProblemsFound);
        const std::string text = expected.Text();
        // ParsedInOrder writes no byte order mark, so it is put in front here for the form that
        // has one.
        EXPECT_EQ(outcome.out,
                  (csv && csv->byteOrderMark ? std::string(kByteOrderMark) : "") + text);
        std::string lines;
        for (std::int64_t line : expected.problemLines) {
            lines += file + ": строка " + std::to_string(line) + ": ";
        }
        std::string named;
        // Cuts each message down to its path and line number. The first `: ` ends the path and the
        // second ends the number, so `r.dat: строка 5: ...` leaves `r.dat: строка 5: `. Then `at`
        // moves past the newline; the last message ends in one too, which brings `at` to the end
        // of the text.
        for (std::size_t at = 0; at < outcome.err.size();) {
            const std::size_t colon = outcome.err.find(": ", outcome.err.find(": ", at) + 2);
            named += outcome.err.substr(at, colon + 2 - at);
            at = outcome.err.find('\n', at) + 1;
        }
        // Comparing the joined text checks the order as well: messages from segments read side by
        // side must still come out in file order.
        EXPECT_EQ(named, lines);
        EXPECT_EQ(expected.problemLines.size(), 6u);
    }
}

// A file of nothing but damage names its first stretches and counts the rest in one line.
TEST(ResultsDamageTest, ManyDamagedStretchesAreCountedNotEachNamed) {
    TempDir dir;
    const std::string file = dir.File("r.dat");
    std::string border = ReportLayout().border + "\r\n";
    std::string text;
    for (int line = 0; line < 250; ++line) {
        text += border;
    }
    radix::testing::WriteBytes(file, text);
    Outcome outcome = RunInProcess({"results", file});
    EXPECT_EQ(outcome.status, kExitProblemsFound);
    std::size_t lines =
        static_cast<std::size_t>(std::count(outcome.err.begin(), outcome.err.end(), '\n'));
    // One hundred messages for single stretches and one line for the rest. The sums agree with the
    // last line: 100 named lines and 150 counted ones make the 250 written.
    EXPECT_EQ(lines, 101u) << outcome.err;
    // Each border but the last opens a block its neighbour breaks; the last is passed over.
    EXPECT_TRUE(outcome.err.starts_with(file + ": строка 2: ожидалась пустая строка рамки; "
                                               "пропущена строка 1\n"))
        << outcome.err;
    EXPECT_TRUE(
        outcome.err.ends_with(file + ": и ещё повреждённых мест: 149, пропущено строк: 150\n"))
        << outcome.err;
    // A file without one readable report still gets the full closing counts, all of them 0.
    EXPECT_TRUE(
        outcome.out.ends_with("отчётов: 0\nоценка 5: 0\nоценка 4: 0\nоценка 3: 0\n"
                              "оценка 2: 0\nоценка 1: 0\n"));
}

TEST(CheckCommandTest, EachFileIsListedInTurn) {
    TempDir dir;
    std::string valid = dir.File("valid.exm");
    std::string rejected = dir.File("rejected.exm");
    std::string lines;
    for (int line = 1; line <= 34; ++line) {
        lines += (line == 1 ? "4" : "0") + std::string("\r\n");
    }
    radix::testing::WriteBytes(valid, lines + "r.dat\r\n");
    radix::testing::WriteBytes(rejected, lines.substr(0, 30));
    Outcome outcome = RunInProcess({"check", rejected, valid});
    EXPECT_EQ(outcome.status, kExitProblemsFound);
    // The rejected file comes first and must not keep the valid one from its full listing; an
    // empty line parts the two.
    EXPECT_TRUE(outcome.out.starts_with(rejected + ": отвергнут: файл кончается на строке 11\n\n" +
                                        valid + ": правильный файл работы\n   №  вид задания"))
        << outcome.out;
    // The 4 on the first line is the only figure in the file that is not 0, and the total must
    // come out as 4.
    EXPECT_TRUE(outcome.out.ends_with("  заданий всего: 4\n  лучшая достижимая оценка: 5\n"))
        << outcome.out;
}

}  // namespace
}  // namespace radix::tool
