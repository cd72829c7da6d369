// The store of reports kept on the student's machine: keeping, listing, sending again.
#include "core/report/kept_reports.h"
#include "core/run/run_report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/report/report_folder.h"
#include "test_reports.h"
#include "test_support.h"

namespace radix {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

class KeptReportsTest : public ::testing::Test {
protected:
    KeptReportsTest() {
        std::filesystem::create_directories(dir.File("a"));
        std::filesystem::create_directories(dir.File("b"));
    }

    std::string Block(const std::string& surname, int answered) {
        return testing::TestReport{.surname = surname,
                                   .firstName = "",
                                   .classGroup = "7А",
                                   .workFile = "work.exm",
                                   .answered = answered,
                                   .correct = 0,
                                   .gradeThresholds = {0, 0, 0, 0}}
            .Block();
    }
    std::string Keep(const HostPath& destination, const std::string& block,
                     const std::string& unique) {
        std::string name = ReportFileName(block, 0, unique);
        KeepReport(documents, destination, block, name);
        return name;
    }
    // Counts its calls and saves for real.
    ReportAppend Counting(int& calls) {
        return [&calls](const HostPath& file, std::string_view block, std::string name) {
            ++calls;
            return AppendResultBlock(file, block, std::move(name));
        };
    }

    TempDir dir;
    HostPath documents{dir.File("home/Documents")};
    HostPath inA{dir.File("a/result.dat")};
    HostPath inB{dir.File("b/result.dat")};
};

// Two result files of the same name share the store's folder; the notes tell them apart, and
// the reports go each to its own file in the order of their names.
TEST_F(KeptReportsTest, KeptReportsGoEachToItsOwnResultFile) {
    const std::string first = Block("Иванов", 1), second = Block("Петров", 2),
                      other = Block("Сидоров", 3);
    Keep(inA, second, "2");
    Keep(inA, first, "1");
    const std::string otherName = Keep(inB, other, "3");
    EXPECT_EQ(KeptReportsFolder(documents, inA).bytes(),
              dir.File("home/Documents/result.dat.отчёты"));
    EXPECT_EQ(KeptReportsFor(documents, inA).size(), 2u);
    ASSERT_EQ(KeptReportsFor(documents, HostPath()).size(), 3u);

    int calls = 0;
    KeptReportsSent sent = SendKeptReports(documents, inA, Counting(calls));
    EXPECT_EQ(sent.sent, 2);
    EXPECT_EQ(sent.left, 0);
    EXPECT_EQ(ReadBytes(inA.bytes()), first + second);
    EXPECT_FALSE(std::filesystem::exists(inB.bytes()));
    const std::vector<KeptReport> left = KeptReportsFor(documents, HostPath());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].destination, inB);
    EXPECT_EQ(left[0].name, otherName);
    EXPECT_EQ(ReadBytes(left[0].file.bytes()), other);
    // The folder holds the reports alone beside their notes: nothing temporary is left.
    int files = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(KeptReportsFolder(documents, inA).bytes())) {
        EXPECT_NE(entry.path().filename().string().front(), '.');
        ++files;
    }
    EXPECT_EQ(files, 2);
}

// A result file that refuses keeps its reports, and is asked only once in a sending.
TEST_F(KeptReportsTest, RefusedReportsStayKept) {
    Keep(inA, Block("Иванов", 1), "1");
    Keep(inA, Block("Петров", 2), "2");
    std::filesystem::create_directories(inA.bytes());  // a folder where the file should be
    int calls = 0;
    KeptReportsSent sent = SendKeptReports(documents, inA, Counting(calls));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(sent.sent, 0);
    EXPECT_EQ(sent.left, 2);
    EXPECT_EQ(KeptReportsFor(documents, inA).size(), 2u);
}

// A report another sender holds is left to it: a report on its way is never sent twice at once.
TEST_F(KeptReportsTest, ClaimedReportIsLeftToItsSender) {
    const std::string name = Keep(inA, Block("Иванов", 1), "1");
    int calls = 0;
    {
        KeptReportClaim claim(KeptReportFile(documents, inA, name));
        ASSERT_TRUE(claim.held());
        EXPECT_FALSE(KeptReportClaim(KeptReportFile(documents, inA, name)).held());
        KeptReportsSent sent = SendKeptReports(documents, inA, Counting(calls));
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(sent.left, 1);
    }
    EXPECT_EQ(SendKeptReports(documents, inA, Counting(calls)).sent, 1);
}

// What is in the store's folders but is not a kept report of ours is left alone.
TEST_F(KeptReportsTest, ListingTakesOnlyReportsWithTheirNote) {
    const std::string name = Keep(inA, Block("Иванов", 1), "1");
    const std::string folder = KeptReportsFolder(documents, inA).bytes();
    WriteBytes(folder + "/без записки.txt", Block("Петров", 1));
    WriteBytes(folder + "/" + TemporaryReportName("x"), Block("Сидоров", 1));
    WriteBytes(folder + "/.скрытый.txt", Block("Кузнецов", 1));
    std::filesystem::create_directories(dir.File("home/Documents/.скрытая.отчёты"));
    WriteBytes(dir.File("home/Documents/.скрытая.отчёты/x.txt"), Block("Смирнов", 1));
    WriteBytes(dir.File("home/Documents/.скрытая.отчёты/x.куда"), inA.bytes());
    const std::vector<KeptReport> kept = KeptReportsFor(documents, HostPath());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].name, name);
    EXPECT_TRUE(KeptReportsFor(documents, HostPath(dir.File("c/result.dat"))).empty());
}

TEST_F(KeptReportsTest, KeepingWhereNoFolderCanBeMadeFails) {
    WriteBytes(dir.File("home"), "");
    try {
        Keep(inA, Block("Иванов", 1), "1");
        FAIL() << "kept nowhere";
    } catch (const ResultReportError& error) {
        EXPECT_NE(std::string(error.what()).find("home"), std::string::npos) << error.what();
        EXPECT_EQ(error.failure(), FileFailure::System(ENOTDIR));
    }
}

}  // namespace
}  // namespace radix
