/*
 * Tests reading, checking and writing work files on real files in a temporary folder, then the
 * parsing of a single number and the wording of problems. A work file has 35 lines: a task count
 * and a maximum for each of 15 kinds, four grade thresholds and the result file name. The
 * table-driven reading test alters a known good example, sends the bytes through the checker and
 * the reader, and compares the result with the example definition altered in the same place.
 * Writing tests compare the bytes on disk and look at permissions, links and leftover files.
 */
#include "core/work/work_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>

#include "core/text/cp1251.h"
#include "test_support.h"

namespace radix {
namespace {

using testing::DefaultFieldTexts;
using testing::JoinLines;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

WorkDefinition ExampleDefinition() {
    WorkDefinition definition;
    definition.taskCount[0] = 3;
    definition.maxValue[0] = 255;
    definition.taskCount[6] = 5;
    definition.maxValue[6] = 100;
    definition.gradeThreshold = {8, 6, 4, 2};
    definition.resultFileName = "result.dat";
    return definition;
}

// lineNumber counts from 1, as the reported problem lines do, so 35 replaces element 34, the
// result file name. It must lie within the example, because the index is not checked.
std::vector<std::string> WithLine(int lineNumber, const std::string& text) {
    std::vector<std::string> lines = testing::ExampleWorkLines();
    lines[static_cast<size_t>(lineNumber - 1)] = text;
    return lines;
}

// A count above the example's length would not fail: resize would add empty lines.
std::vector<std::string> FirstLines(size_t count) {
    std::vector<std::string> lines = testing::ExampleWorkLines();
    lines.resize(count);
    return lines;
}

// A definition no file in the table describes, to see that a failed read leaves it alone.
WorkDefinition Sentinel() {
    WorkDefinition definition;
    // These values work in both directions. After a failed read they must still be there; after a
    // good one, a -7 left behind would differ from the expected definition and show a field that
    // was not filled.
    definition.taskCount.fill(-7);
    definition.maxValue.fill(12345);
    definition.gradeThreshold = {9, 9, 9, 9};
    definition.resultFileName = "before.dat";
    return definition;
}

using Kind = WorkFileProblemKind;

struct ReadCase {
    const char* name;
    std::string bytes;
    // Kind::None marks a valid file, for which the reported line must be 0.
    Kind problem;
    int line;  // of the problem
    // For valid files: the line changed from the example and the value expected there.
    int changedLine = 0;
    // Not used while changedLine is 0.
    std::int32_t changedValue = 0;
    std::string resultFileName = "result.dat";
};

std::vector<ReadCase> ReadCases() {
    // Range must be judged by value and not by digit count: a million zeros followed by 5 still
    // reads as 5.
    const std::string millionZeros(1000000, '0');
    return {
        {"CrLf", JoinLines(testing::ExampleWorkLines()), Kind::None, 0},
        {"Lf", JoinLines(testing::ExampleWorkLines(), "\n"), Kind::None, 0},
        {"LastLineWithoutEnd", JoinLines(FirstLines(34)) + "result.dat", Kind::None, 0},
        {"LoneCrIsDroppedFromTheLine", JoinLines(WithLine(2, "2\r55")), Kind::None, 0, 2, 255},
        {"LoneCrEndsNothing", JoinLines(testing::ExampleWorkLines(), "\r"), Kind::OutOfRange, 1},
        {"LeadingZeros", JoinLines(WithLine(1, "007")), Kind::None, 0, 1, 7},
        {"MillionLeadingZeros", JoinLines(WithLine(1, millionZeros + "5")), Kind::None, 0, 1, 5},
        {"LeadingBlanks", JoinLines(WithLine(3, "   12")), Kind::None, 0, 3, 12},
        {"PlusSign", JoinLines(WithLine(4, "+5")), Kind::None, 0, 4, 5},
        {"MinusSign", JoinLines(WithLine(5, "-5")), Kind::None, 0, 5, -5},
        {"BlanksThenSign", JoinLines(WithLine(5, "  -5")), Kind::None, 0, 5, -5},
        {"MinusZero", JoinLines(WithLine(6, "-0")), Kind::None, 0, 6, 0},
        {"Largest", JoinLines(WithLine(31, "2147483647")), Kind::None, 0, 31, 2147483647},
        {"Smallest", JoinLines(WithLine(34, "-2147483648")), Kind::None, 0, 34, INT32_MIN},
        {"ZerosBeforeLargest", JoinLines(WithLine(2, "0002147483647")), Kind::None, 0, 2,
         2147483647},
        {"TooLarge", JoinLines(WithLine(7, "2147483648")), Kind::OutOfRange, 7},
        {"TooSmall", JoinLines(WithLine(7, "-2147483649")), Kind::OutOfRange, 7},
        {"FarTooLarge", JoinLines(WithLine(8, "99999999999999999999")), Kind::OutOfRange, 8},
        {"BlankAfterDigits", JoinLines(WithLine(9, "12 ")), Kind::NotANumber, 9},
        {"BlankBetweenDigits", JoinLines(WithLine(10, "1 2")), Kind::NotANumber, 10},
        {"LetterAfterDigits", JoinLines(WithLine(11, "12a")), Kind::NotANumber, 11},
        {"SignAlone", JoinLines(WithLine(12, "+")), Kind::NotANumber, 12},
        {"BlankAfterSign", JoinLines(WithLine(12, "- 5")), Kind::NotANumber, 12},
        {"TwoSigns", JoinLines(WithLine(12, "+-5")), Kind::NotANumber, 12},
        {"Tab", JoinLines(WithLine(13, "\t5")), Kind::NotANumber, 13},
        {"HexPrefix", JoinLines(WithLine(14, "0x10")), Kind::NotANumber, 14},
        {"DollarHex", JoinLines(WithLine(14, "$10")), Kind::NotANumber, 14},
        {"EmptyLine", JoinLines(WithLine(20, "")), Kind::NotANumber, 20},
        {"BlanksOnly", JoinLines(WithLine(34, "   ")), Kind::NotANumber, 34},
        {"ByteOrderMark", "\xEF\xBB\xBF" + JoinLines(testing::ExampleWorkLines()), Kind::NotANumber,
         1},
        {"EmptyFile", "", Kind::FileEnds, 1},
        {"ThirtyThreeLines", JoinLines(FirstLines(33)), Kind::FileEnds, 34},
        {"ThirtyThreeLinesWithoutEnd", JoinLines(FirstLines(32)) + "4", Kind::FileEnds, 34},
        {"ThirtyFourLines", JoinLines(FirstLines(34)), Kind::None, 0, 0, 0, ""},
        {"ThirtyFourthWithoutEnd", JoinLines(FirstLines(33)) + "2", Kind::None, 0, 0, 0, ""},
        {"EmptyName", JoinLines(WithLine(35, "")), Kind::None, 0, 0, 0, ""},
        {"NameTakenWhole", JoinLines(WithLine(35, "  my result 1.txt ")), Kind::None, 0, 0, 0,
         "  my result 1.txt "},
        {"NameWithLoneCr", JoinLines(WithLine(35, "res\rult.dat\r")), Kind::None, 0},
        {"NameWithoutEndButCr", JoinLines(FirstLines(34)) + "result.dat\r", Kind::None, 0},
        {"CyrillicName", JoinLines(WithLine(35, "\xF0\xE5\xE7.dat")), Kind::None, 0, 0, 0,
         "\xF0\xE5\xE7.dat"},
        {"ExtraLines", JoinLines(testing::ExampleWorkLines()) + "junk\r\n\xFF\x00\r\nmore",
         Kind::None, 0},
        {"BinaryFile", std::string("\x1A\x45\xDF\xA3\x00\x00", 6) + std::string(4096, '\0'),
         Kind::NotANumber, 1},
        {"LongestName", JoinLines(FirstLines(34)) + std::string(4096, 'n') + "\r\n", Kind::None, 0,
         0, 0, std::string(4096, 'n')},
        // 34 good lines and a hole: the name would fill the memory before the file ends.
        {"NameLongerThanAnyPath", JoinLines(FirstLines(34)) + std::string(4097, '\0'),
         Kind::ResultNameTooLong, 35},
        {"NameAcrossTheReadBuffer", JoinLines(FirstLines(34)) + std::string(70000, 'n'),
         Kind::ResultNameTooLong, 35},
    };
}

TEST(ReadWorkFileTest, AcceptsAndRejectsLineForms) {
    TempDir dir;
    const std::string path = dir.File("work.exm");
    for (const ReadCase& c : ReadCases()) {
        SCOPED_TRACE(c.name);
        // One path serves the whole table, so this write has to replace the previous case's bytes
        // completely.
        WriteBytes(path, c.bytes);

        // The same bytes go through CheckWorkFile, CheckWorkFileBytes and ReadWorkFile, which must
        // agree on whether they are valid.
        WorkFileCheck check = CheckWorkFile(HostPath(path));
        EXPECT_EQ(check.problem.kind, c.problem);
        EXPECT_EQ(check.problem.line, c.line);
        EXPECT_EQ(CheckWorkFileBytes(c.bytes).problem.kind, c.problem);

        WorkDefinition target = Sentinel();
        bool read = ReadWorkFile(HostPath(path), target);
        EXPECT_EQ(read, c.problem == Kind::None);
        if (!read) {
            EXPECT_EQ(target, Sentinel());
            continue;
        }
        WorkDefinition expected = ExampleDefinition();
        if (c.changedLine >= 1 && c.changedLine <= 30) {
            auto kind = static_cast<size_t>((c.changedLine - 1) / 2);
            (c.changedLine % 2 == 1 ? expected.taskCount : expected.maxValue)[kind] =
                c.changedValue;
        } else if (c.changedLine > 30) {
            expected.gradeThreshold[static_cast<size_t>(c.changedLine - 31)] = c.changedValue;
        }
        expected.resultFileName = c.resultFileName;
        EXPECT_EQ(target, expected);
    }
}

// A folder counts as CannotOpen with EISDIR, not as NotARegularFile. On Linux, opening a folder
// for reading succeeds, so that error has to be found in a later step.
TEST(ReadWorkFileTest, FilesThatCannotBeOpenedLeaveTheTargetAlone) {
    TempDir dir;
    struct OpenCase {
        const char* name;
        std::string path;
        int error;
    } cases[] = {
        {"Missing", dir.File("missing.exm"), ENOENT},
        {"Folder", dir.path().string(), EISDIR},
        {"EmptyName", "", ENOENT},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        WorkDefinition target = Sentinel();
        EXPECT_FALSE(ReadWorkFile(HostPath(c.path), target));
        EXPECT_EQ(target, Sentinel());
        WorkFileCheck check = CheckWorkFile(HostPath(c.path));
        EXPECT_EQ(check.problem.kind, Kind::CannotOpen);
        EXPECT_EQ(check.problem.systemError, c.error);
    }
}

// Whatever a file's size, and whatever stands behind its name, reading ends at once with a
// bounded amount of it read; nothing waits for a writer.
TEST(ReadWorkFileTest, HugeEndlessAndSpecialFilesAreRefusedAtOnce) {
    TempDir dir;
    const std::string sparse = dir.File("sparse.exm");
    // 34 number lines of at least one character plus CR LF take 102 bytes or more, so a cut at 80
    // falls among them. The hole's zero bytes then stand in a number line that has no end, and the
    // reader must stop at the first bad byte.
    WriteBytes(sparse, JoinLines(testing::ExampleWorkLines()).substr(0, 80));
    ASSERT_EQ(::truncate(sparse.c_str(), off_t{16} << 30), 0);  // a 16 GiB hole
    const std::string fourLines = dir.File("four.exm");
    WriteBytes(fourLines, JoinLines(FirstLines(34)));
    // Here the 34 number lines are whole, so the hole is read as the name and the length limit has
    // to stop it.
    ASSERT_EQ(::truncate(fourLines.c_str(), off_t{16} << 30), 0);
    std::filesystem::create_symlink("/dev/zero", dir.File("zero.exm"));
    // A plain open of a FIFO for reading blocks until a writer appears, so a reader that did that
    // would hang here instead of failing.
    ASSERT_EQ(::mkfifo(dir.File("fifo.exm").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string path;
        Kind problem;
    } cases[] = {
        {"SparseNumberLines", sparse, Kind::NotANumber},
        {"SparseName", fourLines, Kind::ResultNameTooLong},
        {"DevZeroBehindALink", dir.File("zero.exm"), Kind::NotARegularFile},
        {"FifoWithoutWriter", dir.File("fifo.exm"), Kind::NotARegularFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckWorkFile(HostPath(c.path)).problem.kind, c.problem);
        WorkDefinition target = Sentinel();
        EXPECT_FALSE(ReadWorkFile(HostPath(c.path), target));
        EXPECT_EQ(target, Sentinel());
    }
}

TEST(WriteWorkFileTest, DefaultFieldsRoundTrip) {
    TempDir dir;
    const std::string path = dir.File("new.exm");
    ASSERT_TRUE(WriteWorkFile(HostPath(path), DefaultFieldTexts()));
    // 34 lines of 3 bytes and 12 bytes for the name, 114 in all.
    EXPECT_EQ(ReadBytes(path), JoinLines(std::vector<std::string>(34, "0")) + "result.dat\r\n");
    WorkDefinition target = Sentinel();
    ASSERT_TRUE(ReadWorkFile(HostPath(path), target));
    EXPECT_EQ(target, DefaultWorkDefinition());
}

TEST(WriteWorkFileTest, WritesTextsUnchangedEvenWhenTheReaderWillRejectThem) {
    TempDir dir;
    const std::string path = dir.File("odd.exm");
    auto lines = DefaultFieldTexts();
    lines[0] = "";
    lines[30] = "abc";
    lines[34] = "\xF0\xE5\xE7.dat";
    ASSERT_TRUE(WriteWorkFile(HostPath(path), lines));
    EXPECT_EQ(ReadBytes(path), JoinLines(std::vector<std::string>(lines.begin(), lines.end())));
    WorkDefinition target;
    EXPECT_EQ(CheckWorkFile(HostPath(path)).problem.line, 1);
    EXPECT_FALSE(ReadWorkFile(HostPath(path), target));
}

TEST(WriteWorkFileTest, ReplacingKeepsPermissionsAndFollowsSymbolicLinks) {
    TempDir dir;
    const std::string target = dir.File("real.exm");
    const std::string link = dir.File("link.exm");
    WriteBytes(target, "old");
    ::chmod(target.c_str(), 0640);
    // The relative target is resolved from the link's own folder, not from the working directory
    // of the test.
    std::filesystem::create_symlink("real.exm", link);

    // Written through the link: the link must stay a link and the file behind it must get the new
    // content. Mode 0640 differs from the 0644 a new file gets under umask 022, so lost
    // permissions would show.
    ASSERT_TRUE(WriteWorkFile(HostPath(link), DefaultFieldTexts()));

    EXPECT_TRUE(std::filesystem::is_symlink(link));
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask removes the file type bits, which st_mode also holds.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    WorkDefinition read;
    EXPECT_TRUE(ReadWorkFile(HostPath(target), read));
    // Nothing but the work file is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              2);
}

TEST(WriteWorkFileTest, NewFileGetsTheUsualPermissions) {
    TempDir dir;
    const std::string path = dir.File("fresh.exm");
    // The umask belongs to the whole process. It is fixed here so that 0666 without 022 gives 0644
    // on any machine, and put back before the first ASSERT, which could leave the test early.
    mode_t previous = ::umask(022);
    bool written = WriteWorkFile(HostPath(path), DefaultFieldTexts());
    ::umask(previous);
    ASSERT_TRUE(written);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

// A file size limit stands in for a disk that fills up part-way through the write.
TEST(WriteWorkFileTest, FailedWriteLeavesThePreviousFileWhole) {
    TempDir dir;
    const std::string path = dir.File("work.exm");
    ASSERT_TRUE(WriteWorkFile(HostPath(path), DefaultFieldTexts()));
    const std::string before = ReadBytes(path);

    auto huge = DefaultFieldTexts();
    // 65536 bytes of name against a limit of 4096, so the write must fail after it has begun. The
    // previous file, 114 bytes, is far below the limit.
    huge[34] = std::string(64 * 1024, 'x');
    struct sigaction ignore {
    }, previousAction{};
    // By default SIGXFSZ ends the process. When it is ignored, the write past the limit fails with
    // EFBIG instead, and WriteWorkFile can return false.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previousAction);
    rlimit previousLimit{};
    ::getrlimit(RLIMIT_FSIZE, &previousLimit);
    rlimit limit = previousLimit;
    // Only the soft limit is lowered, so the test may raise it again without privileges.
    limit.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    bool written = WriteWorkFile(HostPath(path), huge);
    ::setrlimit(RLIMIT_FSIZE, &previousLimit);
    ::sigaction(SIGXFSZ, &previousAction, nullptr);

    // Checked after limit and signal are restored, since both also apply to whatever else the
    // process writes.
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(WriteWorkFileTest, FailsWhereNoFileCanBeWritten) {
    TempDir dir;
    EXPECT_FALSE(WriteWorkFile(HostPath(dir.path().string()), DefaultFieldTexts()));
    EXPECT_FALSE(WriteWorkFile(HostPath(dir.File("no/such/folder.exm")), DefaultFieldTexts()));
    EXPECT_FALSE(WriteWorkFile(HostPath(""), DefaultFieldTexts()));
    // /dev/full refuses written data with ENOSPC. /dev/null accepts it, so the false expected
    // there cannot rest on a failed write to the device.
    EXPECT_FALSE(WriteWorkFile(HostPath("/dev/full"), DefaultFieldTexts()));
    EXPECT_FALSE(WriteWorkFile(HostPath("/dev/null"), DefaultFieldTexts()));
    // The length is given because the string would otherwise end at the zero byte and name the
    // file "a". System calls would cut the path there too, so such a name has to be refused.
    EXPECT_FALSE(WriteWorkFile(HostPath(std::string("a\0b.exm", 7)), DefaultFieldTexts()));
}

}  // namespace
}  // namespace radix

namespace radix {
namespace {

// "5\r" is refused here though a file line may contain CR: dropping it belongs to splitting the
// file into lines, not to parsing the number.
TEST(ParseNumberTextTest, FollowsTheNumberLineRule) {
    struct Case {
        const char* text;
        WorkFileProblemKind problem;
        std::int32_t value;
    } cases[] = {
        {"0", WorkFileProblemKind::None, 0},
        {"007", WorkFileProblemKind::None, 7},
        {"  -12", WorkFileProblemKind::None, -12},
        {"+5", WorkFileProblemKind::None, 5},
        {"-2147483648", WorkFileProblemKind::None, INT32_MIN},
        {"2147483648", WorkFileProblemKind::OutOfRange, 99},
        {"", WorkFileProblemKind::NotANumber, 99},
        {"   ", WorkFileProblemKind::NotANumber, 99},
        {"12 ", WorkFileProblemKind::NotANumber, 99},
        {"1a", WorkFileProblemKind::NotANumber, 99},
        {"5\n", WorkFileProblemKind::NotANumber, 99},
        {"5\r", WorkFileProblemKind::NotANumber, 99},
        {"0x1F", WorkFileProblemKind::NotANumber, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // No valid case has the value 99, so finding it afterwards shows that a rejected text left
        // the output alone.
        std::int32_t value = 99;
        EXPECT_EQ(ParseNumberText(c.text, value), c.problem);
        EXPECT_EQ(value, c.value);
    }
}

TEST(WorkFileProblemReasonTest, RussianWithTheLine) {
    struct Case {
        WorkFileProblem problem;
        const char* reason;
    } cases[] = {
        {{WorkFileProblemKind::NotANumber, 32, 0}, "строка 32: не число"},
        {{WorkFileProblemKind::OutOfRange, 3, 0}, "строка 3: число вне допустимых пределов"},
        {{WorkFileProblemKind::FileEnds, 20, 0}, "файл кончается на строке 20"},
        {{WorkFileProblemKind::ResultNameTooLong, 35, 0},
         "строка 35: слишком длинное имя файла результатов"},
        {{WorkFileProblemKind::NotARegularFile, 0, 0}, "это не обычный файл"},
        {{WorkFileProblemKind::CannotOpen, 0, ENOENT},
         "не удаётся открыть: нет такого файла или папки"},
        {{WorkFileProblemKind::None, 0, 0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // The reason is in CP1251 and the expected literals are UTF-8, so it is converted before
        // comparing.
        EXPECT_EQ(Cp1251ToUtf8(WorkFileProblemReason(c.problem)), c.reason);
    }
}

}  // namespace
}  // namespace radix
