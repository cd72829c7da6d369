// A result file and the report folder beside it read as one, through the result file's parser.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "collected_results.h"
#include "core/files/file_system_kind.h"
#include "core/files/system_calls.h"
#include "core/report/report_folder.h"
#include "core/results/report_folder_reading.h"
#include "core/run/run_report.h"
#include "test_reports.h"
#include "test_support.h"

namespace radix {
namespace {

namespace fs = std::filesystem;
using testing::Cp;
using testing::TempDir;

std::string Block(const std::string& surname, int correct = 7) {
    return testing::TestReport{.surname = surname,
                               .classGroup = "7А",
                               .workFile = "/уроки/дроби.exm",
                               .correct = correct,
                               .gradeThresholds = {9, 7, 5, 3}}
        .Block();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The blocks and problems given, and which report's file each came from ("" for the result
// file); what could not be read; and, as a seam, what to do just before a file is opened.
struct FolderResults : ReportFolderVisitor {
    testing::CollectedResults results;
    std::vector<std::string> sources;  // per record
    std::vector<std::string> started;
    std::vector<std::pair<std::string, FileFailure>> unread;
    std::set<std::string> kept;
    std::function<void(const std::string&)> beforeOpen;
    std::string current;

    bool KeepsReport(const std::string& name) override {
        if (kept.count(name) > 0) {
            return true;
        }
        if (beforeOpen) {
            beforeOpen(name);
        }
        return false;
    }
    void StartReportFile(const std::string& name) override {
        started.push_back(name);
        current = name;
    }
    void OnUnreadReport(const std::string& name, const FileFailure& failure) override {
        unread.emplace_back(name, failure);
    }
    void OnRecord(const ResultRecordView& view) override {
        results.OnRecord(view);
        sources.push_back(current);
    }
    void OnProblem(const ResultFileProblem& problem) override { results.OnProblem(problem); }

    std::vector<std::string> Surnames() const {
        std::vector<std::string> surnames;
        for (const ResultRecord& record : results.records) {
            surnames.push_back(Cp1251ToUtf8(record.student.surname));
        }
        return surnames;
    }
};

class ReportFolderReadingTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directory(folder); }
    std::string InFolder(const std::string& name) const { return folder + "/" + name; }

    CallsReplacedForTesting calls;
    TempDir dir;
    std::string result = dir.File("7а.dat");
    std::string folder = ReportFolderOf(HostPath(result)).bytes();
};

// The file's blocks first, then the folder's reports by name, each once; a temporary file, a
// file that is no report and a report's own hidden name are never read.
TEST_F(ReportFolderReadingTest, FileThenFolderByNameEachReportOnce) {
    WriteBytes(result, Block("Абрамов") + Block("Борисов"));
    WriteBytes(InFolder("7А Яковлев 2024-05-01 10-00-00 b.txt"), Block("Яковлев"));
    // One file may hold more than one block, as the result file does.
    WriteBytes(InFolder("7А Ершов 2024-05-01 09-00-00 a.txt"), Block("Ершов") + Block("Ершова"));
    WriteBytes(InFolder(TemporaryReportName("c")), Block("Временный"));
    WriteBytes(InFolder(".скрытый.txt"), Block("Скрытый"));
    WriteBytes(InFolder("заметки.doc"), Block("Заметки"));

    FolderResults seen;
    FileFailure failure;
    ASSERT_TRUE(ReadResultFileAndReports(HostPath(result), seen, failure));
    EXPECT_EQ(seen.Surnames(),
              (std::vector<std::string>{"Абрамов", "Борисов", "Ершов", "Ершова", "Яковлев"}));
    EXPECT_EQ(seen.started, (std::vector<std::string>{"7А Ершов 2024-05-01 09-00-00 a.txt",
                                                      "7А Яковлев 2024-05-01 10-00-00 b.txt"}));
    // Lines count from each report's own file.
    EXPECT_EQ(seen.results.records[1].line, 13);
    EXPECT_EQ(seen.results.records[3].line, 13);
    EXPECT_EQ(seen.results.records[4].line, 1);
    EXPECT_TRUE(seen.results.problems.empty());
    EXPECT_TRUE(seen.unread.empty());

    ReportFolderListing listing;
    ASSERT_TRUE(ListReportFolder(HostPath(result), listing, failure));
    EXPECT_TRUE(listing.exists);
    EXPECT_EQ(listing.reports, seen.started);
}

// Which of the two is there decides what a reading gives and whether it failed.
TEST_F(ReportFolderReadingTest, MissingFileOrFolderIsNormalWhileTheOtherIsThere) {
    struct Case {
        const char* name;
        bool file, folder;
        bool read;
        std::vector<std::string> surnames;
    } cases[] = {
        {"both", true, true, true, {"Абрамов", "Яковлев"}},
        {"only the file", true, false, true, {"Абрамов"}},
        {"only the folder, as on a share before any collection", false, true, true, {"Яковлев"}},
        {"neither", false, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::remove(result);
        if (c.file) {
            WriteBytes(result, Block("Абрамов"));
        }
        if (c.folder) {
            fs::create_directory(folder);
            WriteBytes(InFolder("7А Яковлев x.txt"), Block("Яковлев"));
        }
        FolderResults seen;
        FileFailure failure;
        EXPECT_EQ(ReadResultFileAndReports(HostPath(result), seen, failure), c.read);
        EXPECT_EQ(seen.Surnames(), c.surnames);
        EXPECT_EQ(failure, c.read ? FileFailure{} : FileFailure::System(ENOENT));
        EXPECT_TRUE(seen.unread.empty());
    }
}

// A result file that cannot be read is a failure, but the folder's reports still come.
TEST_F(ReportFolderReadingTest, UnreadableFileStillGivesTheFoldersReports) {
    ASSERT_EQ(::mkfifo(result.c_str(), 0600), 0);
    WriteBytes(InFolder("7А Яковлев x.txt"), Block("Яковлев"));
    FolderResults seen;
    FileFailure failure;
    EXPECT_FALSE(ReadResultFileAndReports(HostPath(result), seen, failure));
    EXPECT_EQ(failure, FileFailure::Refused(FileRefusal::NotARegularFile));
    EXPECT_EQ(seen.Surnames(), std::vector<std::string>{"Яковлев"});
}

// A report listed and then collected or taken back before it is opened is left out without a
// word; one that is there but no file is named, and the reading goes on past it.
TEST_F(ReportFolderReadingTest, VanishedReportSkippedSilentlyUnreadableOneNamed) {
    WriteBytes(InFolder("1 Абрамов.txt"), Block("Абрамов"));
    WriteBytes(InFolder("2 Борисов.txt"), Block("Борисов"));
    ASSERT_EQ(::mkfifo(InFolder("3 канал.txt").c_str(), 0600), 0);
    fs::create_directory(InFolder("4 папка.txt"));
    WriteBytes(InFolder("5 Яковлев.txt"), Block("Яковлев"));

    FolderResults seen;
    seen.beforeOpen = [&](const std::string& name) {
        if (name == "2 Борисов.txt") {
            fs::remove(InFolder(name));
        }
    };
    ReportFolderListing listing;
    EXPECT_TRUE(ReadReportFolder(HostPath(result), -1, seen, listing));
    EXPECT_EQ(seen.Surnames(), (std::vector<std::string>{"Абрамов", "Яковлев"}));
    ASSERT_EQ(seen.unread.size(), 2u);
    EXPECT_EQ(seen.unread[0].first, "3 канал.txt");
    EXPECT_EQ(seen.unread[0].second, FileFailure::Refused(FileRefusal::NotARegularFile));
    EXPECT_EQ(seen.unread[1].first, "4 папка.txt");
    EXPECT_EQ(seen.unread[1].second, FileFailure::System(EISDIR));
    EXPECT_EQ(listing.reports, (std::vector<std::string>{"1 Абрамов.txt", "3 канал.txt",
                                                         "4 папка.txt", "5 Яковлев.txt"}));
}

// A reader that keeps what it read before is not made to open those files again: here the
// kept one could not even be opened.
TEST_F(ReportFolderReadingTest, ReportsTheVisitorKeepsArePassedOverUnopened) {
    fs::create_directory(InFolder("1 прочитан раньше.txt"));
    WriteBytes(InFolder("2 Яковлев.txt"), Block("Яковлев"));
    FolderResults seen;
    seen.kept = {"1 прочитан раньше.txt"};
    ReportFolderListing listing;
    EXPECT_TRUE(ReadReportFolder(HostPath(result), -1, seen, listing));
    EXPECT_TRUE(seen.unread.empty());
    EXPECT_EQ(seen.started, std::vector<std::string>{"2 Яковлев.txt"});
    EXPECT_EQ(listing.reports,
              (std::vector<std::string>{"1 прочитан раньше.txt", "2 Яковлев.txt"}));
}

// A damaged report's file is parsed as a damaged result file would be: skipped up to the next
// block, its lines named from the file's own start.
TEST_F(ReportFolderReadingTest, DamageInAReportsFileIsNamedByItsOwnLines) {
    std::string damaged = Block("Порченый");
    damaged.erase(damaged.find("\r\n", 200), 20);
    WriteBytes(InFolder("1.txt"), damaged + Block("Целый"));
    FolderResults seen;
    ReportFolderListing listing;
    EXPECT_TRUE(ReadReportFolder(HostPath(result), -1, seen, listing));
    EXPECT_EQ(seen.Surnames(), std::vector<std::string>{"Целый"});
    ASSERT_EQ(seen.results.problems.size(), 1u);
    EXPECT_EQ(seen.results.problems[0].firstSkipped, 1);
    EXPECT_EQ(seen.results.records[0].line, 12);
}

// What stands under the folder's name and is no folder, a file or a link, is none, as it is
// for the writers, who then append to the result file.
TEST_F(ReportFolderReadingTest, FileOrLinkUnderTheFoldersNameIsNoFolder) {
    fs::remove_all(folder);
    WriteBytes(folder, Block("Файл"));
    ReportFolderListing listing;
    FileFailure failure;
    EXPECT_TRUE(ListReportFolder(HostPath(result), listing, failure));
    EXPECT_FALSE(listing.exists);
    fs::remove(folder);
    fs::create_directory_symlink(dir.File("."), folder);
    EXPECT_TRUE(ListReportFolder(HostPath(result), listing, failure));
    EXPECT_FALSE(listing.exists);
}

// A report saved through the product's own road on a share lands in the folder, and the
// reader shows it beside the file's own.
TEST_F(ReportFolderReadingTest, ReportSavedOnAShareIsReadFromTheFolder) {
    fs::remove_all(folder);
    AppendResultBlock(HostPath(result), Block("Местный"));
    calls->fileSystemKind = [](int) { return FileSystemKind::Smb; };
    SavedReport saved = AppendResultBlock(HostPath(result), Block("Сетевой"));
    ASSERT_TRUE(saved.inReportFolder);
    FolderResults seen;
    FileFailure failure;
    ASSERT_TRUE(ReadResultFileAndReports(HostPath(result), seen, failure));
    EXPECT_EQ(seen.Surnames(), (std::vector<std::string>{"Местный", "Сетевой"}));
    EXPECT_EQ(fs::path(saved.path.bytes()).filename().string(), seen.started.at(0));
}

}  // namespace
}  // namespace radix
