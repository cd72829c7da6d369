// Collecting a report folder into its result file: stopped at every step, stopped in the
// middle of a write, two collections at once, a disk that fills, and files that are no report.
#include "core/results/report_collect.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>

#include "collected_results.h"
#include "core/files/file_system_kind.h"
#include "core/files/posix_file.h"
#include "core/files/system_calls.h"
#include "core/report/report_folder.h"
#include "core/run/run_report.h"
#include "test_reports.h"
#include "test_support.h"

namespace radix {
namespace {

namespace fs = std::filesystem;
using testing::CollectedResults;
using testing::Cp;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

std::string BlockOf(const std::string& surname) {
    return testing::TestReport{.surname = surname}.Block();
}

FileSystemKind Fuse(int) {
    return FileSystemKind::Fuse;
}

// Where the result file lies: a local disk, or a share acted out on one (the lock file too).
struct Road {
    const char* name;
    FileSystemKind (*kind)(int);
};
constexpr Road kRoads[] = {{"LocalDisk", FileSystemKindOfMount}, {"Share", Fuse}};

std::vector<std::string> SurnamesIn(const std::string& bytes, size_t* problems = nullptr) {
    CollectedResults parsed;
    ParseResultText(bytes, parsed);
    std::vector<std::string> surnames;
    for (const ResultRecord& record : parsed.records) {
        surnames.push_back(Cp1251ToUtf8(record.student.surname));
    }
    if (problems != nullptr) {
        *problems = parsed.problems.size();
    }
    return surnames;
}

// The reports a reader of the result file and its folder takes, by surname: the file's blocks,
// then the folder's reports but the one a stopped collection already put into the file.
std::multiset<std::string> SeenReports(const std::string& result) {
    std::multiset<std::string> seen;
    for (const std::string& surname : SurnamesIn(ReadBytes(result))) {
        seen.insert(surname);
    }
    const std::string folder = result + ".отчёты";
    UniqueFd resultFd(::open(result.c_str(), O_RDONLY));
    UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY));
    const std::string skip = ReportAlreadyCollected(resultFd.get(), folderFd.get());
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (IsReportFileName(name) && name != skip && entry.is_regular_file()) {
            for (const std::string& surname : SurnamesIn(ReadBytes(entry.path().string()))) {
                seen.insert(surname);
            }
        }
    }
    return seen;
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Where a forked collection stops: at `step` of its `index`-th report.
CollectStep stopStep = CollectStep::JournalWritten;
int stopIndex = 0;
int reportsSeen = 0;
// Bytes written to the end of the result file just before stopping, as a write cut short
// leaves them; empty: none.
std::string resultPath, tornBytes;

void StopHere(CollectStep step, const char*) {
    if (step == CollectStep::JournalWritten) {
        ++reportsSeen;
    }
    if (step == stopStep && reportsSeen - 1 == stopIndex) {
        if (!tornBytes.empty()) {
            int fd = ::open(resultPath.c_str(), O_WRONLY | O_APPEND);
            [[maybe_unused]] ssize_t ignored = ::write(fd, tornBytes.data(), tornBytes.size());
        }
        ::_exit(0);
    }
}

// Collects in a child process; gives its exit status: 0 stopped by the hook, 1 ran to its
// end, 2 failed; `moved` reports through the status when `countMoved`.
int CollectInChild(const std::string& result, CollectStepHook hook, bool countMoved = false) {
    pid_t child = ::fork();
    if (child == 0) {
        ReplaceCollectStepHookForTesting(hook);
        try {
            CollectedReports collected = CollectReports(HostPath(result));
            ::_exit(countMoved ? static_cast<int>(collected.moved) : 1);
        } catch (...) {
            ::_exit(countMoved ? 255 : 2);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ReportCollectTest : public ::testing::TestWithParam<Road> {
protected:
    void SetUp() override { calls->fileSystemKind = GetParam().kind; }
    void TearDown() override {
        ReplaceCollectStepHookForTesting(nullptr);
        tornBytes.clear();
    }

    // A result file with one report in it and `surnames` saved by students into its folder.
    void MakeClass(const std::vector<std::string>& surnames) {
        WriteBytes(result, BlockOf("Ранняя"));
        everyone = {"Ранняя"};
        // Saved as a share's students save them.
        calls->fileSystemKind = Fuse;
        for (const std::string& surname : surnames) {
            ASSERT_TRUE(AppendResultBlock(HostPath(result), BlockOf(surname)).inReportFolder);
            everyone.insert(surname);
        }
        calls->fileSystemKind = GetParam().kind;
    }

    // Every report once in the file, none left in the folder, the file whole.
    void ExpectAllCollected() {
        size_t problems = 0;
        std::vector<std::string> inFile = SurnamesIn(ReadBytes(result), &problems);
        EXPECT_EQ(std::multiset<std::string>(inFile.begin(), inFile.end()), everyone);
        EXPECT_EQ(problems, 0u);
        EXPECT_EQ(FolderNames(folder), std::vector<std::string>{});
    }

    CallsReplacedForTesting calls;
    TempDir dir;
    const std::string result = dir.File("7а.dat");
    const std::string folder = result + ".отчёты";
    std::multiset<std::string> everyone;
};

TEST_P(ReportCollectTest, MovesEveryReportIntoTheFileInTheOrderOfTheirNames) {
    MakeClass({"Яшина", "Быстров", "Миронова"});
    std::vector<std::string> names = FolderNames(folder);
    CollectedReports collected = CollectReports(HostPath(result));
    EXPECT_EQ(collected.moved, 3u);
    EXPECT_EQ(collected.skipped, 0u);
    EXPECT_FALSE(collected.finishedInterrupted);
    ExpectAllCollected();
    // The names begin with the class and the surname.
    EXPECT_EQ(SurnamesIn(ReadBytes(result)),
              (std::vector<std::string>{"Ранняя", "Быстров", "Миронова", "Яшина"}));
    // Nothing left to do the second time.
    collected = CollectReports(HostPath(result));
    EXPECT_EQ(collected.moved, 0u);
    ExpectAllCollected();
}

TEST_P(ReportCollectTest, StoppedAtAnyStepEveryReportIsOnceInTheFileOrTheFolder) {
    const std::pair<CollectStep, const char*> steps[] = {
        {CollectStep::JournalWritten, "JournalWritten"},
        {CollectStep::Appended, "Appended"},
        {CollectStep::ReportRemoved, "ReportRemoved"},
        {CollectStep::JournalRemoved, "JournalRemoved"},
    };
    for (const auto& [step, stepName] : steps) {
        for (int index : {0, 2}) {
            SCOPED_TRACE(std::string(stepName) + " of report " + std::to_string(index));
            TempDir classDir;
            const std::string here = classDir.File("7а.dat");
            WriteBytes(here, BlockOf("Ранняя"));
            calls->fileSystemKind = Fuse;
            for (const char* surname : {"Быстров", "Миронова", "Яшина"}) {
                AppendResultBlock(HostPath(here), BlockOf(surname));
            }
            calls->fileSystemKind = GetParam().kind;
            const std::multiset<std::string> all = {"Ранняя", "Быстров", "Миронова", "Яшина"};
            const std::vector<std::string> names = FolderNames(here + ".отчёты");

            stopStep = step;
            stopIndex = index;
            reportsSeen = 0;
            ASSERT_EQ(CollectInChild(here, StopHere), 0);
            EXPECT_EQ(SeenReports(here), all);
            // Only between its append and its removal does a reader need telling.
            UniqueFd resultFd(::open(here.c_str(), O_RDONLY));
            UniqueFd folderFd(::open((here + ".отчёты").c_str(), O_RDONLY | O_DIRECTORY));
            EXPECT_EQ(ReportAlreadyCollected(resultFd.get(), folderFd.get()),
                      step == CollectStep::Appended ? names[static_cast<size_t>(index)] : "");

            CollectedReports collected = CollectReports(HostPath(here));
            EXPECT_EQ(collected.finishedInterrupted, step != CollectStep::JournalRemoved);
            EXPECT_EQ(
                collected.moved,
                static_cast<size_t>(3 - index - (step == CollectStep::JournalWritten ? 0 : 1)));
            std::vector<std::string> inFile = SurnamesIn(ReadBytes(here));
            EXPECT_EQ(std::multiset<std::string>(inFile.begin(), inFile.end()), all);
            EXPECT_EQ(FolderNames(here + ".отчёты"), std::vector<std::string>{});
        }
    }
}

// What a stopped collection may find in the result file after the noted place, besides what
// it wrote, and what the next collection makes of it.
TEST_P(ReportCollectTest, AStoppedWriteIsCutBackOnlyWhereCertainlyTheCollections) {
    struct Case {
        const char* name;
        size_t tornPart;        // bytes of the report written before the stop; 0: none
        std::string thenOther;  // what another program appended after them
        enum { CutBack, PartLeft } then;
    };
    const std::string block = BlockOf("Быстров");
    const Case cases[] = {
        {"NothingWritten", 0, "", Case::CutBack},
        {"HalfWritten", block.size() / 2, "", Case::CutBack},
        // A reader takes a block short of its last bytes for a whole one.
        {"AllButTheLastByte", block.size() - 1, "", Case::CutBack},
        {"HalfWrittenThenAnotherProgramsBytes", block.size() / 2, "чужое\r\n", Case::PartLeft},
        // Its last line no longer empty, the block is no report to a reader either.
        {"AllButTheLastByteThenAnotherProgramsBytes", block.size() - 1, "чужое\r\n",
         Case::PartLeft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir classDir;
        const std::string here = classDir.File("7а.dat");
        WriteBytes(here, BlockOf("Ранняя"));
        calls->fileSystemKind = Fuse;
        AppendResultBlock(HostPath(here), block);
        calls->fileSystemKind = GetParam().kind;
        const std::string before = ReadBytes(here);

        stopStep = CollectStep::JournalWritten;
        stopIndex = 0;
        reportsSeen = 0;
        resultPath = here;
        tornBytes = block.substr(0, c.tornPart) + c.thenOther;
        ASSERT_EQ(CollectInChild(here, StopHere), 0);
        tornBytes.clear();
        // The report is taken once: from the file where its part there reads as all of it,
        // from the folder otherwise.
        EXPECT_EQ(SeenReports(here), (std::multiset<std::string>{"Ранняя", "Быстров"}));

        CollectedReports collected = CollectReports(HostPath(here));
        EXPECT_TRUE(collected.finishedInterrupted);
        EXPECT_EQ(collected.moved, 1u);
        const std::string after = ReadBytes(here);
        const std::string left = before + block.substr(0, c.tornPart) + c.thenOther;
        switch (c.then) {
            case Case::CutBack:
                EXPECT_EQ(after, before + block);
                break;
            case Case::PartLeft:
                EXPECT_EQ(after, left + block);
                break;
        }
        EXPECT_EQ(SeenReports(here), (std::multiset<std::string>{"Ранняя", "Быстров"}));
        EXPECT_EQ(FolderNames(here + ".отчёты"), std::vector<std::string>{});
    }
}

TEST_P(ReportCollectTest, ANoteCutShortOrNotBorneOutIsDroppedAndNothingElseTouched) {
    MakeClass({"Быстров"});
    const std::string before = ReadBytes(result);
    const std::string report = FolderNames(folder).front();
    const std::string block = ReadBytes(folder + "/" + report);
    const std::string journal = folder + "/" + CollectionJournalName();
    auto note = [&](size_t start, const std::string& name) {
        return "radix-collect " + std::to_string(start) + " " + std::to_string(block.size()) + " " +
               std::to_string(name.size()) + "\n" + name + "\n";
    };
    const std::string whole = note(before.size(), report);
    const std::string notes[] = {
        whole.substr(0, whole.size() - 1),  // cut short
        whole.substr(0, 20),
        note(before.size(), "чужой.txt"),   // a report that is not there
        note(0, report),                    // where another report stands
        note(before.size() + 100, report),  // past the end
        "что-то другое",
    };
    for (const std::string& text : notes) {
        SCOPED_TRACE(text);
        WriteBytes(journal, text);
        UniqueFd resultFd(::open(result.c_str(), O_RDONLY));
        UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY));
        EXPECT_EQ(ReportAlreadyCollected(resultFd.get(), folderFd.get()), "");
        CollectedReports collected = CollectReports(HostPath(result));
        EXPECT_TRUE(collected.finishedInterrupted);
        EXPECT_EQ(collected.moved, 1u);
        EXPECT_EQ(ReadBytes(result), before + block);
        ExpectAllCollected();
        // As it was, for the next note.
        WriteBytes(result, before);
        WriteBytes(folder + "/" + report, block);
    }
}

TEST_P(ReportCollectTest, TwoCollectionsAtOnceMoveEachReportOnce) {
    std::vector<std::string> surnames;
    for (int i = 0; i < 40; ++i) {
        surnames.push_back("Ученик" + std::to_string(i));
    }
    MakeClass(surnames);
    std::vector<pid_t> children;
    int pipes[2][2];
    for (auto& p : pipes) {
        ASSERT_EQ(::pipe(p), 0);
    }
    for (int i = 0; i < 2; ++i) {
        pid_t child = ::fork();
        if (child == 0) {
            char go = 0;
            // Both start together.
            [[maybe_unused]] ssize_t ignored = ::read(pipes[i][0], &go, 1);
            try {
                ::_exit(static_cast<int>(CollectReports(HostPath(result)).moved));
            } catch (...) {
                ::_exit(255);
            }
        }
        children.push_back(child);
    }
    for (auto& p : pipes) {
        ASSERT_EQ(::write(p[1], "x", 1), 1);
    }
    int moved = 0;
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 255);
        moved += WEXITSTATUS(status);
    }
    for (auto& p : pipes) {
        ::close(p[0]);
        ::close(p[1]);
    }
    EXPECT_EQ(moved, 40);
    ExpectAllCollected();
}

TEST_P(ReportCollectTest, FilesThatAreNoReportAreLeftAndCounted) {
    MakeClass({"Быстров", "Яшина"});
    const std::string damaged = BlockOf("Испорченный").substr(0, 400);
    const std::map<std::string, std::string> others = {
        {"заметки учителя.txt", "Проверить до пятницы\n"},
        {"испорчен.txt", damaged},
        {"пустой.txt", ""},
        {"фото.jpg", BlockOf("НеОтчёт")},
        {".новый-abc.tmp", BlockOf("ЕщёПишется")},
    };
    for (const auto& [name, bytes] : others) {
        WriteBytes(folder + "/" + name, bytes);
    }
    fs::create_directory(folder + "/папка.txt");
    const std::string before = ReadBytes(result);

    CollectedReports collected = CollectReports(HostPath(result));
    EXPECT_EQ(collected.moved, 2u);
    EXPECT_EQ(collected.skipped, 4u);  // the notes, the damaged, the empty, the folder
    for (const auto& [name, bytes] : others) {
        EXPECT_EQ(ReadBytes(folder + "/" + name), bytes) << name;
    }
    EXPECT_TRUE(fs::is_directory(folder + "/папка.txt"));
    std::vector<std::string> inFile = SurnamesIn(ReadBytes(result));
    EXPECT_EQ(inFile, (std::vector<std::string>{"Ранняя", "Быстров", "Яшина"}));
}

TEST_P(ReportCollectTest, NoFolderMeansNothingToDoAndNoFileMade) {
    CollectedReports collected = CollectReports(HostPath(result));
    EXPECT_FALSE(collected.folderFound);
    EXPECT_EQ(collected.moved, 0u);
    EXPECT_FALSE(fs::exists(result));
}

TEST_P(ReportCollectTest, AResultFileMadeByAnotherProgramIsRefusedAndTheReportsStay) {
    MakeClass({"Быстров"});
    WriteBytes(result, "Это не файл результатов\r\n");
    const std::vector<std::string> names = FolderNames(folder);
    try {
        CollectReports(HostPath(result));
        ADD_FAILURE() << "collected into a file that is no result file";
    } catch (const ResultReportError& error) {
        EXPECT_EQ(error.failure(), FileFailure::Refused(FileRefusal::NotAResultFile));
    }
    EXPECT_EQ(ReadBytes(result), "Это не файл результатов\r\n");
    EXPECT_EQ(FolderNames(folder), names);
}

TEST_P(ReportCollectTest, AResultFileStillMissingIsMade) {
    MakeClass({"Быстров"});
    fs::remove(result);
    EXPECT_EQ(CollectReports(HostPath(result)).moved, 1u);
    EXPECT_EQ(SurnamesIn(ReadBytes(result)), std::vector<std::string>{"Быстров"});
}

TEST_P(ReportCollectTest, AReportThatCannotBeRemovedFromAStickyFolderIsLeftThere) {
    MakeClass({"Быстров", "Яшина"});
    // The students' files are root's; the teacher is another user.
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(result, fs::perms::all);
    fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
    const std::string before = ReadBytes(result);
    const std::vector<std::string> names = FolderNames(folder);
    pid_t child = ::fork();
    if (child == 0) {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) {
            ::_exit(100);
        }
        try {
            CollectedReports collected = CollectReports(HostPath(result));
            ::_exit(collected.moved == 0 && collected.notRemovable == 2 ? 0 : 1);
        } catch (...) {
            ::_exit(2);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 100) {
        FAIL() << "cannot become another user: needs root (tests/as_root.sh)";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadBytes(result), before);
    EXPECT_EQ(FolderNames(folder), names);
}

INSTANTIATE_TEST_SUITE_P(Roads, ReportCollectTest, ::testing::ValuesIn(kRoads),
                         [](const auto& info) { return std::string(info.param.name); });

// A real tmpfs that fills in the middle of a collection: its report stays in the folder, the
// file loses nothing, and the next collection, once there is room, moves the rest.
TEST(ReportCollectOnAFullDisk, AReportThatFindsNoRoomStaysAndIsMovedOnceThereIsRoom) {
    TempDir dir;
    const std::string mount = dir.File("tmpfs");
    fs::create_directory(mount);
    if (::mount("radix-test", mount.c_str(), "tmpfs", 0, "size=256k") != 0) {
        FAIL() << "cannot mount a tmpfs (needs root, tests/as_root.sh): " << SystemErrorText(errno);
    }
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{mount};
    const std::string result = mount + "/7а.dat";
    // The file's last page has less room than a report takes.
    std::string blocks;
    std::multiset<std::string> everyone;
    for (int i = 0; blocks.size() % 4096 < 4096 - BlockOf("x").size() || i < 5; ++i) {
        blocks += BlockOf("Ранний" + std::to_string(i));
        everyone.insert("Ранний" + std::to_string(i));
    }
    WriteBytes(result, blocks);
    {
        CallsReplacedForTesting calls;
        calls->fileSystemKind = Fuse;
        for (const char* surname : {"Быстров", "Миронова", "Яшина"}) {
            AppendResultBlock(HostPath(result), BlockOf(surname));
            everyone.insert(surname);
        }
    }
    // Every page taken but one, which the collection's note takes.
    WriteBytes(mount + "/spare", std::string(4096, 's'));
    {
        UniqueFd filler(::open((mount + "/filler").c_str(), O_WRONLY | O_CREAT, 0600));
        const std::string page(4096, 'f');
        while (::write(filler.get(), page.data(), page.size()) > 0) {
        }
    }
    fs::remove(mount + "/spare");

    try {
        CollectReports(HostPath(result));
        ADD_FAILURE() << "collected on a full disk";
    } catch (const ResultReportError& error) {
        EXPECT_EQ(error.failure(), FileFailure::System(ENOSPC));
    }
    EXPECT_EQ(ReadBytes(result), blocks);
    EXPECT_EQ(SeenReports(result), everyone);

    fs::remove(mount + "/filler");
    CollectedReports collected = CollectReports(HostPath(result));
    EXPECT_EQ(collected.moved, 3u);
    std::vector<std::string> inFile = SurnamesIn(ReadBytes(result));
    EXPECT_EQ(std::multiset<std::string>(inFile.begin(), inFile.end()), everyone);
    EXPECT_EQ(FolderNames(result + ".отчёты"), std::vector<std::string>{});
}

}  // namespace
}  // namespace radix
