/*
 * Checks that result files are split into the right records and problems, both from bytes in
 * memory and from files on disk. Most tests produce text with the report writer itself, damage it
 * at a known place if need be, and compare the collected records and problems with expected ones.
 * Parsing in one call is also compared with parsing the same text in small pieces, which must make
 * no difference. The tests on disk add what only a file can bring: paths that must be refused,
 * holes, and writers in forked processes that hold a lock or append during the reading.
 */
#include "core/results/result_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <limits>

#include "collected_results.h"
#include "core/run/run_report.h"
#include "test_support.h"

namespace radix {

namespace {

using radix::testing::Cp;
using radix::testing::JoinLines;
using radix::testing::ReadBytes;
using radix::testing::TempDir;

using ResultFileContents = radix::testing::CollectedResults;

// Gives the parser all the bytes in one call, so whole blocks can be seen at once;
// ParseResultTextInPieces is the counterpart that cuts them up.
ResultFileContents Parsed(std::string_view bytes) {
    ResultFileContents contents;
    ParseResultText(bytes, contents);
    return contents;
}

constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Fills in just what a report needs. With these thresholds 9 correct answers give the grade 4,
// which the GradeOutOfRange case below counts on when it looks for "4 " in the grade line.
WorkRun FinishedRun(const std::string& resultFile, const std::string& workFile,
                    std::int32_t answered, std::int32_t correct) {
    WorkRun run;
    run.workLoaded = true;
    run.workFileName = workFile;
    run.definition.resultFileName = resultFile;
    run.definition.gradeThreshold = {10, 8, 5, 2};
    run.answeredCount = answered;
    run.correctCount = correct;
    return run;
}

// Replaces every occurrence, going on after the inserted text, so a replacement that contains the
// searched text is not replaced again. The searched text must not be empty: it would be found at
// every position and the loop would not end.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// "+  Фамилия: " is 12 bytes in Windows-1251 (21 in UTF-8); a value of 45 bytes fills the
// box to two blanks, 46 to one, and from 47 the line grows past the box.
TEST(ParseResultTextTest, ReadsBackWhatTheReportWrote) {
    struct Case {
        const char* name;
        StudentInfo student;
        std::string workFile;
        std::int32_t answered;
        std::int32_t correct;
    } cases[] = {
        {"Cyrillic", {Cp("Иванов"), Cp("Пётр"), Cp("7А")}, Cp("/home/учитель/урок 1.exm"), 12, 10},
        {"EmptyValues", {"", "", ""}, "", 0, 0},
        {"SurnameTwoBlanksShort", {std::string(45, Cp("ж")[0]), "x", "y"}, "w.exm", 3, 3},
        {"SurnameOneBlankShort", {std::string(46, Cp("ж")[0]), "x", "y"}, "w.exm", 3, 3},
        {"SurnamePastTheBox", {std::string(47, Cp("ж")[0]), "x", "y"}, "w.exm", 3, 3},
        {"LongWorkFileName", {"a", "b", "c"}, "/srv/" + std::string(300, 'w') + ".exm", 9, 8},
        {"BlanksPlusAndBarsInside", {Cp("Анна  Мария + 1"), Cp("+ +"), Cp(" 7 Б")}, "+.exm", 5, 2},
        {"LongValueEndingInBlanks", {"s", std::string(60, 'f') + "  ", "c"}, "w.exm", 1, 1},
        {"LargestCounts", {"s", "f", "c"}, "w.exm", kInt32Max, kInt32Max},
        {"NegativeCount", {"s", "f", "c"}, "w.exm", 4, std::numeric_limits<std::int32_t>::min()},
    };
    // All cases are appended to one file, so the records must come back in the order of the cases,
    // and a value that spoiled its block would also disturb its neighbours.
    TempDir dir;
    const std::string resultFile = dir.File("results.dat");
    for (const Case& c : cases) {
        WriteResultReport(FinishedRun(resultFile, c.workFile, c.answered, c.correct), c.student);
    }
    const std::string written = ReadBytes(resultFile);
    // A file copied through a tool that changed the line ends reads the same.
    for (const std::string& text : {written, Replaced(written, "\r\n", "\n")}) {
        SCOPED_TRACE(text == written ? "CR LF" : "LF");
        ResultFileContents contents = Parsed(text);
        EXPECT_TRUE(contents.problems.empty());
        // Stops the test here if the number is wrong, since the loop below indexes records by
        // case.
        ASSERT_EQ(contents.records.size(), std::size(cases));
        for (size_t index = 0; index < std::size(cases); ++index) {
            const Case& c = cases[index];
            const ResultRecord& record = contents.records[index];
            SCOPED_TRACE(c.name);
            EXPECT_EQ(record.student, c.student);
            EXPECT_EQ(record.workFileName, c.workFile);
            EXPECT_EQ(record.answeredCount, c.answered);
            EXPECT_EQ(record.correctCount, c.correct);
            // The expected grade is computed anew from the definition and the correct count; the
            // counts of the run built here play no part.
            EXPECT_EQ(record.grade, GradeFor(FinishedRun("", "", 0, 0).definition, c.correct));
            EXPECT_EQ(record.line, static_cast<std::int64_t>(1 + 12 * index));
        }
    }
}

// The box pads a short value to its width, so blanks a short value ended in are lost.
TEST(ParseResultTextTest, ShortValueLosesItsTrailingBlanks) {
    WorkRun run = FinishedRun("r.dat", "w.exm", 1, 1);
    // The two blanks after the surname cannot be told from the padding that follows them. A value
    // that runs past the box gets no padding, which is why LongValueEndingInBlanks above keeps its
    // blanks.
    ResultFileContents contents = Parsed(FormatResultReport(run, {Cp("Иванов  "), "x", "y"}));
    ASSERT_EQ(contents.records.size(), 1u);
    EXPECT_EQ(contents.records[0].student.surname, Cp("Иванов"));
}

// The lines of three reports: Аверин (lines 1 to 12), Борисов (13 to 24), Волков (25 to 36).
std::vector<std::string> ThreeReports() {
    std::string text;
    const char* surnames[] = {"Аверин", "Борисов", "Волков"};
    for (const char* surname : surnames) {
        text += FormatResultReport(FinishedRun("r.dat", "w.exm", 12, 9),
                                   {Cp(surname), Cp("Иван"), Cp("7А")});
    }
    std::vector<std::string> lines;
    // Every line ends in CR LF, so nothing is left over after the last one. The empty line that
    // closes each report stays as an empty entry, which makes 36 entries, with line n at index n -
    // 1.
    for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// Converted to UTF-8 so that the expected names can be plain literals; the order is that of the
// records.
std::vector<std::string> Surnames(const ResultFileContents& contents) {
    std::vector<std::string> surnames;
    for (const ResultRecord& record : contents.records) {
        surnames.push_back(Cp1251ToUtf8(record.student.surname));
    }
    return surnames;
}

TEST(ParseResultTextTest, DamagedBlockIsReportedAndTheRestIsRead) {
    using Lines = std::vector<std::string>;
    const Lines all = {"Аверин", "Борисов", "Волков"};
    const Lines firstAndLast = {"Аверин", "Волков"};
    struct Case {
        const char* name;
        std::function<void(Lines&)> damage;  // indices are 0-based: Борисов runs from 12
        std::vector<ResultFileProblem> problems;
        Lines surnames;
    } cases[] = {
        {"LetterInACount",
         [](Lines& l) { l[18] = Replaced(l[18], "12", "1O"); },
         {{19, Cp("не число"), 13, 24}},
         firstAndLast},
        {"GradeOutOfRange",
         [](Lines& l) { l[20] = Replaced(l[20], "4 ", "7 "); },
         {{21, Cp("оценка не от 1 до 5"), 13, 24}},
         firstAndLast},
        {"LineCutShort",
         [](Lines& l) { l[14].resize(30); },
         {{15, Cp("строка короче рамки"), 13, 24}},
         firstAndLast},
        {"ClosingPlusLost",
         [](Lines& l) { l[15].back() = ' '; },
         {{16, Cp("строка не оканчивается на « +»"), 13, 24}},
         firstAndLast},
        {"NoBlankBeforeThePlus",
         [](Lines& l) { l[15] = Replaced(l[15], " +", "x+"); },
         {{16, Cp("строка не оканчивается на « +»"), 13, 24}},
         firstAndLast},
        {"LabelChanged",
         [](Lines& l) { l[16] = Replaced(l[16], Cp("Класс"), Cp("Группа")); },
         {{17, Cp("ожидалась строка, начинающаяся с «+  Класс: »"), 13, 24}},
         firstAndLast},
        {"LineMissing",
         [](Lines& l) { l.erase(l.begin() + 17); },
         {{18, Cp("ожидалась строка, начинающаяся с «+  Выполнялась работа из файла: »"), 13, 23}},
         firstAndLast},
        {"EmptyBoxLineDamaged",
         [](Lines& l) { l[13][5] = '*'; },
         {{14, Cp("ожидалась пустая строка рамки"), 13, 24}},
         firstAndLast},
        {"ClosingBorderMissing",
         [](Lines& l) { l.erase(l.begin() + 22); },
         {{23, Cp("ожидалась строка из 60 знаков «+»"), 13, 23}},
         firstAndLast},
        {"EmptyLineAfterTheBoxMissing",
         [](Lines& l) { l.erase(l.begin() + 23); },
         {{24, Cp("ожидалась пустая строка после рамки"), 13, 23}},
         firstAndLast},
        {"BorderTooShort",
         [](Lines& l) { l[12].pop_back(); },
         {{13, Cp("строка вне блока отчёта"), 13, 24}},
         firstAndLast},
        {"TextBetweenBlocks",
         [](Lines& l) {
             l.insert(l.begin() + 12, {"note", "+"});
         },
         {{13, Cp("строка вне блока отчёта"), 13, 14}},
         all},
        {"FileEndsInsideTheLastBlock",
         [](Lines& l) { l.resize(30); },
         {{25, Cp("файл обрывается внутри блока"), 25, 30}},
         {"Аверин", "Борисов"}},
        {"TwoDamagedBlocks",
         [](Lines& l) {
             l[4].resize(20);
             l[26].resize(20);
         },
         {{5, Cp("строка короче рамки"), 1, 12}, {27, Cp("строка короче рамки"), 25, 36}},
         {"Борисов"}},
        {"LineLongerThanKept",
         [](Lines& l) { l[14] += std::string(70000, 'x'); },
         {{15, Cp("строка длиннее 65536 байт"), 13, 24}},
         firstAndLast},
        {"LongLineBetweenBlocks",
         [](Lines& l) { l.insert(l.begin() + 12, std::string(200000, '+')); },
         {{13, Cp("строка длиннее 65536 байт"), 13, 13}},
         all},
        {"DamagedBlockRightAfterAGoodOne",
         [](Lines& l) { l[12 + 11] = "x"; },
         {{24, Cp("ожидалась пустая строка после рамки"), 13, 24}},
         firstAndLast},
        {"TextAfterTheLastBlock",
         [](Lines& l) { l.push_back("tail"); },
         {{37, Cp("строка вне блока отчёта"), 37, 37}},
         all},
        // Torn blocks, as writers on a share leave them: the next block is read whole.
        {"TornBlockThenAWholeOne",
         [](Lines& l) { l.erase(l.begin() + 17, l.begin() + 24); },
         {{18, Cp("ожидалась строка, начинающаяся с «+  Выполнялась работа из файла: »"), 13, 17}},
         firstAndLast},
        {"TornValueJoinedToTheNextBorder",
         [](Lines& l) {
             l[16] = l[16].substr(0, 20) + l[24];
             l.erase(l.begin() + 17, l.begin() + 25);
         },
         {{17, Cp("строка не оканчивается на « +»"), 13, 16}},
         firstAndLast},
        {"TornBorderJoinedToTheNextBorder",
         [](Lines& l) {
             l[22] += l[24];
             l.erase(l.begin() + 23, l.begin() + 25);
         },
         {{23, Cp("ожидалась строка из 60 знаков «+»"), 13, 22}},
         firstAndLast},
        {"FragmentBetweenBlocksJoinedToABorder",
         [](Lines& l) { l[24] = "+++++" + l[24]; },
         {},
         all},
        {"TwoTornBlocksJoinedInTurn",
         [](Lines& l) {
             // Both joins are made before anything is erased, while the indices still mean the
             // original lines.
             l[2] = l[2].substr(0, 30) + l[12];
             l[16] = l[16].substr(0, 9) + l[24];
             l.erase(l.begin() + 17, l.begin() + 25);
             l.erase(l.begin() + 3, l.begin() + 13);
         },
         {{3, Cp("строка не оканчивается на « +»"), 1, 2},
          {7, Cp("ожидалась строка, начинающаяся с «+  Класс: »"), 3, 6}},
         {"Волков"}},
        {"EmptyLinesBetweenBlocks",
         [](Lines& l) {
             // Extra empty lines between reports are no damage: they give no problem and only move
             // the following reports down by two lines.
             l.insert(l.begin() + 12, {"", ""});
         },
         {},
         all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case damages a fresh copy, so the cases do not add up.
        Lines lines = ThreeReports();
        c.damage(lines);
        const std::string text = JoinLines(lines);
        ResultFileContents contents = Parsed(text);
        EXPECT_EQ(contents.problems, c.problems);
        EXPECT_EQ(Surnames(contents), c.surnames);
        // Cut anywhere by the read buffer's end, the file reads the same: pieces that end
        // between CR and LF, inside a label, at a line's end, and longer than a block.
        for (std::size_t piece : {1, 2, 7, 61, 62, 63, 745, 4096}) {
            SCOPED_TRACE(piece);
            ResultFileContents pieces;
            ParseResultTextInPieces(text, piece, pieces);
            EXPECT_EQ(pieces.problems, contents.problems);
            // Records are compared whole, line numbers included, so a piece boundary that made the
            // count slip would show here.
            EXPECT_EQ(pieces.records, contents.records);
        }
    }
}

// A whole block of the report's own layout is taken in one go; with any one byte changed, the
// file must read as it does line by line, which a byte at a time always is. Values and counts
// are short, as the quick look at a block takes them, and just past it.
TEST(ParseResultTextTest, ChangedByteReadsAsLineByLine) {
    std::string text;
    // The second name is too long for the box, so its line is wider than the others and the block
    // does not have the usual length.
    for (const char* workFile :
         {"w.exm", "/home/teacher/works/a-name-that-runs-past-the-box.exm"}) {
        text += FormatResultReport(FinishedRun("r.dat", workFile, 12, 9),
                                   {Cp("Аверин"), Cp("Иван"), Cp("7А")});
    }
    text += FormatResultReport(FinishedRun("r.dat", "w.exm", 100, 5),
                               {std::string(16, 'a'), std::string(17, 'b'), std::string(15, 'c')});
    // The text is doubled and only its first half gets changed, so each damaged byte is followed
    // by a whole undamaged copy in which the parser has to find its place again.
    text += text;
    for (std::size_t at = 0; at < text.size() / 2; ++at) {
        // These bytes can split or join lines, look like padding or a border, or pass for a digit
        // in a count.
        for (char changed : {'\n', '\r', ' ', '+', '0'}) {
            std::string damaged = text;
            damaged[at] = changed;
            // The byte already had this value, so there is no damage to test.
            if (damaged == text) {
                continue;
            }
            // The byte is printed as a number, since a line end would not be readable in the
            // message.
            SCOPED_TRACE(::testing::Message() << "byte " << at << " made " << int{changed});
            ResultFileContents whole = Parsed(damaged);
            ResultFileContents lineByLine;
            ParseResultTextInPieces(damaged, 1, lineByLine);
            // An ASSERT, so the first difference ends the test instead of being followed by a
            // failure for many of the remaining bytes.
            ASSERT_EQ(whole.problems, lineByLine.problems);
            ASSERT_EQ(whole.records, lineByLine.records);
        }
    }
}

// A writer stopped in the middle of a block: without its last CR LF the block is not whole.
TEST(ParseResultTextTest, FileCutInsideTheLastLineEndIsDamage) {
    std::string text = JoinLines(ThreeReports());
    // The last line of the text is nothing but CR LF, so cutting two bytes leaves 35 complete
    // lines and a block that lacks only its closing empty line.
    text.resize(text.size() - 2);
    ResultFileContents contents = Parsed(text);
    std::vector<ResultFileProblem> problems = {{25, Cp("файл обрывается внутри блока"), 25, 35}};
    EXPECT_EQ(contents.problems, problems);
    EXPECT_EQ(Surnames(contents), (std::vector<std::string>{"Аверин", "Борисов"}));
}

TEST(ReadResultFileTest, FixtureWithACutLineKeepsTheWholeReports) {
    ResultFileContents contents;
    FileFailure failure;
    ASSERT_TRUE(
        ReadResultFile(HostPath(RADIX_TEST_DATA "/tool/damaged_results.dat"), contents, failure))
        << FileFailureReason(failure);
    std::vector<ResultFileProblem> problems = {{20, Cp("строка короче рамки"), 13, 24}};
    EXPECT_EQ(contents.problems, problems);
    ASSERT_EQ(contents.records.size(), 2u);
    const std::string workFile = "/home/teacher/works/test1.exm";
    // After the work file come the answered count, the correct count, the grade and the line where
    // the report starts.
    EXPECT_EQ(contents.records[0],
              (ResultRecord{{Cp("Иванов"), Cp("Иван"), Cp("7А")}, workFile, 12, 10, 4, 1}));
    EXPECT_EQ(contents.records[1],
              (ResultRecord{{Cp("Петрова"), Cp("Анна"), Cp("7Б")}, workFile, 12, 6, 3, 25}));
}

TEST(ReadResultFileTest, FilesThatCannotBeReadAreRefused) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("folder"));
    // Failures of the system carry its error number, while files the reader itself turns away
    // carry a refusal. The name with a NUL is built with an explicit length, because a string made
    // from the bare literal would end at the NUL. /dev/zero would never come to an end if it were
    // read.
    struct Case {
        const char* name;
        std::string path;
        FileFailure failure;
    } cases[] = {
        {"Missing", dir.File("missing.dat"), FileFailure::System(ENOENT)},
        {"Folder", dir.File("folder"), FileFailure::System(EISDIR)},
        {"Device", "/dev/zero", FileFailure::Refused(FileRefusal::NotARegularFile)},
        {"NulInName", std::string("a\0b", 3), FileFailure::Refused(FileRefusal::NulInName)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultFileContents contents;
        FileFailure failure;
        EXPECT_FALSE(ReadResultFile(HostPath(c.path), contents, failure));
        EXPECT_EQ(failure, c.failure);
    }
}

// Enough reports that the read buffer ends inside one of them, and inside a line of it.
TEST(ReadResultFileTest, ReportsAcrossTheReadBufferEndAreWhole) {
    TempDir dir;
    const std::string file = dir.File("r.dat");
    const std::string block = FormatResultReport(FinishedRun("r.dat", "w.exm", 12, 9),
                                                 {Cp("Аверин"), Cp("Иван"), Cp("7А")});
    std::string text;
    // A block is 684 bytes, which does not divide 256 KiB: 383 blocks take 261972 bytes, so the
    // first 256 KiB boundary falls 172 bytes into a block, within its third line.
    while (text.size() < 3 * 256 * 1024) {
        text += block;
    }
    radix::testing::WriteBytes(file, text);
    ResultFileContents contents;
    FileFailure failure;
    ASSERT_TRUE(ReadResultFile(HostPath(file), contents, failure));
    EXPECT_TRUE(contents.problems.empty());
    // The text is made of whole copies of the block, so the division is exact and one lost or
    // doubled report would show.
    EXPECT_EQ(contents.records.size(), text.size() / block.size());
}

// Holes in a sparse file read as NULs; they are jumped over, and the file reads exactly as its
// bytes would: a hole too long for any line, a short one inside a value, one at the end.
TEST(ReadResultFileTest, SparseFilesReadAsTheirBytes) {
    TempDir dir;
    const std::string file = dir.File("r.dat");
    const std::string block = FormatResultReport(FinishedRun("r.dat", "w.exm", 12, 9),
                                                 {Cp("Аверин"), Cp("Иван"), Cp("7А")});
    // Bytes to write, followed by the length of the gap to leave unwritten after them.
    struct Piece {
        std::string bytes;
        off_t holeAfter;
    };
    // Lines 1 to 12 a report; 13 three GiB of NULs; 14 to 25 a report whose border holds 4 KiB
    // of NULs; 26 to 37 a report; 38 eight MiB of NULs with no line end.
    const Piece pieces[] = {
        {block, off_t{3} << 30},
        {"\r\n" + block.substr(0, 20), 4096},
        {block.substr(20) + block, off_t{8} << 20},
    };
    {
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        off_t end = 0;
        for (const Piece& piece : pieces) {
            ASSERT_EQ(::pwrite(fd, piece.bytes.data(), piece.bytes.size(), end),
                      static_cast<ssize_t>(piece.bytes.size()));
            // Moves past the gap without writing, so the next pwrite lands beyond it and the gap
            // becomes a hole, taking almost no disk space where the file system supports holes.
            end += static_cast<off_t>(piece.bytes.size()) + piece.holeAfter;
        }
        // No write follows the last gap, so the file has to be lengthened to take it in.
        ASSERT_EQ(::ftruncate(fd, end), 0);
        ::close(fd);
    }
    ResultFileContents contents;
    FileFailure failure;
    ASSERT_TRUE(ReadResultFile(HostPath(file), contents, failure));
    std::vector<ResultFileProblem> problems = {
        {13, Cp("строка длиннее 65536 байт"), 13, 25},
        {38, Cp("строка длиннее 65536 байт"), 38, 38},
    };
    EXPECT_EQ(contents.problems, problems);
    ASSERT_EQ(contents.records.size(), 2u);
    EXPECT_EQ(contents.records[0].line, 1);
    // The lines inside and after the holes are still counted, so the last report keeps its true
    // number, 26.
    EXPECT_EQ(contents.records[1].line, 26);
}

// A FIFO, with or without a writer that keeps it open, a socket and a device are refused at
// once: a reading of them could wait without end, or never end.
TEST(ReadResultFileTest, SpecialFilesAreRefusedAtOnce) {
    TempDir dir;
    const std::string fifo = dir.File("fifo.dat");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketFile = dir.File("socket.dat");
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The name must leave room for a final NUL. The copy below adds none, but the address was
    // zeroed, so the byte after the name already is one.
    ASSERT_LT(socketFile.size(), sizeof address.sun_path);
    socketFile.copy(address.sun_path, socketFile.size());
    // Binding is what creates the socket's entry in the folder; the file need not exist before.
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listening, 1), 0);
    const FileFailure special = FileFailure::Refused(FileRefusal::NotARegularFile);
    for (bool withWriter : {false, true}) {
        SCOPED_TRACE(withWriter ? "FIFO with a writer" : "FIFO without a writer");
        // Open for both ways, this test is a writer that never writes nor ends.
        const int writer = withWriter ? ::open(fifo.c_str(), O_RDWR | O_NONBLOCK) : -1;
        ResultFileContents contents;
        FileFailure failure;
        EXPECT_FALSE(ReadResultFile(HostPath(fifo), contents, failure));
        EXPECT_EQ(failure, special);
        if (writer >= 0) {
            ::close(writer);
        }
    }
    struct Case {
        const char* name;
        std::string path;
        FileFailure failure;
    } cases[] = {
        // A socket cannot be opened as a file at all.
        {"Socket", socketFile, FileFailure::System(ENXIO)},
        {"Device", "/dev/null", special},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultFileContents contents;
        FileFailure failure;
        EXPECT_FALSE(ReadResultFile(HostPath(c.path), contents, failure));
        EXPECT_EQ(failure, c.failure);
    }
    ::close(listening);
}

// A writer holds its lock over a half-written block; the reader waits for it, and so never
// sees the half.
TEST(ReadResultFileTest, WaitsForAWriterHoldingTheLock) {
    TempDir dir;
    const std::string file = dir.File("r.dat");
    const std::string block = FormatResultReport(FinishedRun("r.dat", "w.exm", 12, 9),
                                                 {Cp("Аверин"), Cp("Иван"), Cp("7А")});
    radix::testing::WriteBytes(file, block);
    int locked[2];
    ASSERT_EQ(::pipe(locked), 0);
    // The writer is a process of its own because fcntl locks do not hold back the process that
    // owns them.
    pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
        // The start and length are left at zero, which locks from the beginning to the end of the
        // file however far it grows, so the appended bytes are covered too.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // The order matters: first the lock, then 100 bytes of the block, then the signal. When
        // the parent starts reading, the half block is already in the file and locked.
        if (fd < 0 || ::fcntl(fd, F_SETLK, &lock) != 0 || ::write(fd, block.data(), 100) != 100 ||
            ::write(locked[1], "x", 1) != 1) {
            ::_exit(1);
        }
        ::usleep(300 * 1000);
        // Completes the block after a pause that gives the reader time to reach the lock. The lock
        // is released when the process exits, by which time the block is whole.
        bool rest = ::write(fd, block.data() + 100, block.size() - 100) ==
                    static_cast<ssize_t>(block.size() - 100);
        ::_exit(rest ? 0 : 1);
    }
    char signal = 0;
    // Waits for the writer's signal; without it the reading could come before the half block and
    // prove nothing.
    ASSERT_EQ(::read(locked[0], &signal, 1), 1);
    ResultFileContents contents;
    FileFailure failure;
    // An EXPECT, so that the child is still waited for if the reading fails.
    EXPECT_TRUE(ReadResultFile(HostPath(file), contents, failure));
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(locked[0]);
    ::close(locked[1]);
    EXPECT_TRUE(contents.problems.empty());
    // One report was there from the start and the other was completed under the lock. A reader
    // that did not wait would find one record and a damaged block.
    EXPECT_EQ(contents.records.size(), 2u);
}

// Students append while the teacher reads: every read sees whole blocks only, never fewer
// than the read before.
TEST(ReadResultFileTest, ReadsTakenDuringAppendsSeeOnlyWholeBlocks) {
    TempDir dir;
    const std::string file = dir.File("r.dat");
    // The file is created empty before the fork, so a reading that comes before the first append
    // finds a file with no reports instead of failing.
    radix::testing::WriteBytes(file, "");
    pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // An exception must not leave this block in the child, where it would unwind into the test
        // runner's copy; it becomes an exit status instead.
        try {
            for (int count = 0; count < 200; ++count) {
                // The remainder keeps the correct count between 0 and 12, no more than the 12
                // answered.
                WriteResultReport(FinishedRun(file, "w.exm", 12, count % 13),
                                  {Cp("Аверин"), Cp("Иван"), std::to_string(count)});
            }
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    std::size_t seen = 0;
    int reads = 0;
    // With WNOHANG, waitpid returns 0 while the writer is running, so the readings go on until it
    // has ended; the call that ends the loop also reaps it.
    for (int status = 0; ::waitpid(writer, &status, WNOHANG) == 0; ++reads) {
        ResultFileContents contents;
        FileFailure failure;
        ASSERT_TRUE(ReadResultFile(HostPath(file), contents, failure));
        ASSERT_TRUE(contents.problems.empty()) << "read " << reads;
        // Reports are only ever appended, so a smaller number than before would mean that a
        // reading lost some.
        ASSERT_GE(contents.records.size(), seen);
        seen = contents.records.size();
    }
    ResultFileContents contents;
    FileFailure failure;
    // The last reading in the loop may have come before the final appends, so the full count is
    // checked once more after the writer has ended.
    ASSERT_TRUE(ReadResultFile(HostPath(file), contents, failure));
    EXPECT_EQ(contents.records.size(), 200u);
}

}  // namespace
}  // namespace radix
