// File names in any alphabet reach the system as chosen; only the report shows them in
// Windows-1251.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "core/run/run_report.h"
#include "core/run/work_run.h"
#include "core/work/work_file.h"
#include "recording_view.h"
#include "scripted_random.h"
#include "test_support.h"

namespace radix {
namespace {

namespace fs = std::filesystem;
using testing::Cp;
using testing::DefaultFieldTexts;
using testing::ReadBytes;
using testing::TempDir;

struct NamedCase {
    const char* label;
    std::string name;       // the host's bytes
    std::string shownUtf8;  // as the report's line shows it, read back as UTF-8
};

// Pairs that Windows-1251 would squeeze into one name stand side by side.
const std::vector<NamedCase>& Names() {
    static const std::vector<NamedCase> names{
        {"LatinWithDiacritics", "Müller", "M?ller"},
        {"OtherLatinWithDiacritics", "Mäller", "M?ller"},
        {"KazakhCyrillic", "Қазақ", "?аза?"},
        {"Japanese", "日本", "??"},
        {"Chinese", "中国", "??"},
        {"Emoji", "урок🙂", "урок?"},
        {"NotUtf8", "\xff\xfe 7a", "?? 7a"},
        {"Russian", "Урок 5", "Урок 5"},
    };
    return names;
}

class CurrentFolder {
public:
    explicit CurrentFolder(const fs::path& folder) : previous_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~CurrentFolder() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

TEST(HostNamesTest, EveryNameIsSavedOpenedAndReportedAsItself) {
    TempDir dir;
    for (const NamedCase& c : Names()) {
        SCOPED_TRACE(c.label);
        fs::create_directory(dir.path() / c.name);
        ASSERT_TRUE(WriteWorkFile(HostPath((dir.path() / c.name / (c.name + ".exm")).string()),
                                  DefaultFieldTexts()));
    }
    // No two names landed on one file.
    std::set<std::string> folders;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
        folders.insert(entry.path().filename().string());
        EXPECT_TRUE(fs::is_regular_file(entry.path() / (entry.path().filename().string() + ".exm")))
            << entry.path();
    }
    EXPECT_EQ(folders.size(), Names().size());

    for (const NamedCase& c : Names()) {
        SCOPED_TRACE(c.label);
        const fs::path folder = dir.path() / c.name;
        const HostPath work(c.name + ".exm");
        CurrentFolder inWorkFolder(folder);
        EXPECT_TRUE(CheckWorkFile(work).valid());

        WorkRun run;
        testing::RecordingView view;
        testing::ScriptedRandom random;
        WorkRunServices services{view, random, [] { return StudentInfo{"a", "b", "c"}; }};
        ASSERT_TRUE(StartRun(run, services, work));
        EXPECT_EQ(Cp1251ToUtf8(run.workFileName), c.shownUtf8 + ".exm");
        run.answeredCount = 1;
        WriteResultReport(run, services.studentInfo());
        std::string report = Cp1251ToUtf8(ReadBytes((folder / "result.dat").string()));
        EXPECT_NE(report.find("+  Выполнялась работа из файла: " + c.shownUtf8 + ".exm "),
                  std::string::npos)
            << report;
    }
}

// A result file named in Windows-1251 inside the work becomes the host name of its text.
TEST(HostNamesTest, ResultNameFromTheWorkFileBecomesAHostName) {
    TempDir dir;
    CurrentFolder inFolder(dir.path());
    WorkRun run;
    run.workLoaded = true;
    run.definition.resultFileName = Cp("итоги 7А.dat");
    WriteResultReport(run, {});
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "итоги 7А.dat"));
}

}  // namespace
}  // namespace radix
