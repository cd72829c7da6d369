// The program's command line: what each form asks for, and the start it leads to.
#include <QCoreApplication>
#include <QLineEdit>

#include "program_fixture.h"
#include "ui/admin/Admin.h"
#include "ui/start/command_line.h"

namespace radix::ui {
namespace {

using Action = CommandLineRequest::Action;

// Puts a program name in front, so that each case lists just what is typed after it. The list is
// taken by value: the insertion changes a copy, and the constant case tables below stay as they
// are.
CommandLineRequest Read(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "/usr/bin/radix");
    return ReadCommandLine(arguments);
}

TEST(CommandLineTest, FormsAndWhatTheyAskFor) {
    // The mode and files columns count only where the action is Start; for Fail and Print they are
    // filler that the loop does not look at.
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        Action action;
        StartMode mode;
        std::vector<std::string> files;
    } cases[] = {
        {"Nothing", {}, Action::Start, StartMode::Choose, {}},
        {"WorkFile", {"урок5.exm"}, Action::Start, StartMode::Student, {"урок5.exm"}},
        {"AdminAlone", {"--admin"}, Action::Start, StartMode::Administration, {}},
        {"AdminWithWork",
         {"--admin", "a.exm"},
         Action::Start,
         StartMode::Administration,
         {"a.exm"}},
        {"AdminAfterTheWork",
         {"a.exm", "--admin"},
         Action::Start,
         StartMode::Administration,
         {"a.exm"}},
        {"WorkNamedLikeTheOption",
         {"--admin", "--", "--admin"},
         Action::Start,
         StartMode::Administration,
         {"--admin"}},
        // A name in Windows-1251 is no UTF-8: its bytes reach the file system unchanged.
        {"NameThatIsNoUtf8",
         {"\xF3\xF0\xEE\xEA.exm"},
         Action::Start,
         StartMode::Student,
         {"\xF3\xF0\xEE\xEA.exm"}},
        {"TwoWorks", {"a.exm", "b.exm"}, Action::Fail, StartMode::Choose, {}},
        {"AdminWithTwoWorks", {"--admin", "a.exm", "b.exm"}, Action::Fail, StartMode::Choose, {}},
        {"ResultsAlone", {"--results"}, Action::Start, StartMode::Results, {}},
        {"ResultsOfAClass",
         {"--results", "7а.dat", "/mnt/share/7б.dat", "\xF0\xE5\xE7.dat"},
         Action::Start,
         StartMode::Results,
         {"7а.dat", "/mnt/share/7б.dat", "\xF0\xE5\xE7.dat"}},
        {"TwoModes", {"--admin", "--results"}, Action::Fail, StartMode::Choose, {}},
        {"UnknownOption", {"--review"}, Action::Fail, StartMode::Choose, {}},
        {"EmptyName", {""}, Action::Fail, StartMode::Choose, {}},
        {"Help", {"--help"}, Action::Print, StartMode::Choose, {}},
        {"ShortHelp", {"-h", "a.exm"}, Action::Print, StartMode::Choose, {}},
        {"Version", {"--version"}, Action::Print, StartMode::Choose, {}},
    };
    // One table serves two kinds of outcome. A start is judged by its mode and files, in the order
    // given; help, version and errors are judged by exit status and text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandLineRequest request = Read(c.arguments);
        // The request's own text is shown on a mismatch, so a form refused by mistake says why.
        EXPECT_EQ(request.action, c.action) << request.text.toStdString();
        if (c.action == Action::Start) {
            EXPECT_EQ(request.mode, c.mode);
            std::vector<std::string> files;
            for (const HostPath& file : request.files) {
                // Names are compared as raw bytes. Through QString the Windows-1251 case, which is
                // not valid UTF-8, would lose its bytes and could no longer be told from a damaged
                // name.
                files.push_back(file.bytes());
            }
            EXPECT_EQ(files, c.files);
        } else {
            // A refused command line ends with status 2, help and version with 0. With "-h a.exm"
            // the file does not turn the request into a start: it still prints and gives 0.
            EXPECT_EQ(request.exitStatus, c.action == Action::Fail ? 2 : 0);
            EXPECT_TRUE(request.text.endsWith('\n'));
        }
    }
}

TEST(CommandLineTest, HelpVersionAndErrorsAreRussian) {
    // Translations and version are set before the first Read, since the texts are built while the
    // arguments are read. The version is a process-wide setting of QCoreApplication, and "radix
    // 1.0" below comes from it.
    LoadQtTranslations();
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));
    const QString help = Read({"--help"}).text;
    // Only fragments are looked for, so the layout of the help may change freely. They mix
    // headings, option names and descriptions, so a translation missing from one of these parts
    // shows.
    for (const char* part : {"Использование:", "Параметры:", "--admin", "ФАЙЛ",
                             "Вывод справки по параметрам командной строки.",
                             "Показать сведения о версии.", "Открыть окно администрирования"}) {
        EXPECT_TRUE(help.contains(QString::fromUtf8(part))) << part << "\n" << help.toStdString();
    }
    EXPECT_EQ(Read({"--version"}).text, "radix 1.0\n");
    const QString unknown = Read({"--bogus"}).text;
    EXPECT_TRUE(unknown.startsWith("radix: Неизвестный параметр")) << unknown.toStdString();
    EXPECT_TRUE(unknown.contains("radix --help"));
    // Here the whole text is compared: the reason on the first line, the hint to --help on the
    // second. The first file is accepted, so it is the second that is named as extra.
    EXPECT_EQ(Read({"a.exm", "b.exm"}).text,
              "radix: лишний параметр: \"b.exm\"\nПодробнее: radix --help\n");
}

// --variants with its options, in any order; the file names keep their bytes.
TEST(CommandLineTest, VariantsAreAskedWithTheirOptions) {
    const CommandLineRequest plain =
        Read({"--variants", "урок.exm", "--count", "30", "--pdf", "7б.pdf"});
    // The fields of variants mean something only for this action, so the test stops here if the
    // action is another one.
    ASSERT_EQ(plain.action, Action::WriteVariants);
    EXPECT_EQ(plain.variants.work.bytes(), "урок.exm");
    EXPECT_EQ(plain.variants.pdf.bytes(), "7б.pdf");
    EXPECT_EQ(plain.variants.count, 30);
    // What was not asked for keeps its default: numbering starts at 1, the key is written,
    // solutions are not.
    EXPECT_EQ(plain.variants.first, 1);
    EXPECT_TRUE(plain.variants.key);
    EXPECT_FALSE(plain.variants.solutions);

    // The last variant is the largest number radix-tool variant shows.
    const CommandLineRequest all =
        Read({"--pdf=\xff.pdf", "--solutions", "--first", "999500", "--count=500", "--variants",
              "\xfe.exm", "--title", "Контрольная 7б", "--key-file", "ключ.pdf", "--students",
              "7б.txt", "--two-up"});
    // The range ends exactly at the limit: 999500 + 500 - 1 = 999999. The same call mixes
    // "--name=value" with "--name value" and puts options before --variants. The bytes FE and FF
    // never occur in UTF-8, so the names below survive only if nobody decodes them.
    ASSERT_EQ(all.action, Action::WriteVariants);
    EXPECT_EQ(all.variants.work.bytes(), "\xfe.exm");
    EXPECT_EQ(all.variants.pdf.bytes(), "\xff.pdf");
    EXPECT_EQ(all.variants.count, 500);
    EXPECT_EQ(all.variants.first, 999500);
    EXPECT_TRUE(all.variants.solutions);
    EXPECT_EQ(all.variants.title, "Контрольная 7б");
    EXPECT_EQ(all.variants.keyFile.bytes(), "ключ.pdf");
    EXPECT_EQ(all.variants.students.bytes(), "7б.txt");
    EXPECT_TRUE(all.variants.twoUp);
    // A class list alone gives the count when the file is read.
    const CommandLineRequest listed =
        Read({"--variants", "a.exm", "--students", "7б.txt", "--pdf", "a.pdf"});
    ASSERT_EQ(listed.action, Action::WriteVariants);
    // Zero stands for "not stated". It is accepted only because --students is there; without both,
    // the NoCount case below is refused.
    EXPECT_EQ(listed.variants.count, 0);
    EXPECT_FALSE(
        Read({"--variants", "a.exm", "--count", "1", "--no-key", "--pdf", "a.pdf"}).variants.key);

    // The reason is a part of the message, so the cases need not repeat the program name in front
    // or the hint after it.
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* reason;
    } cases[] = {
        {"NoCount", {"--variants", "a.exm", "--pdf", "a.pdf"}, "не указано число вариантов"},
        {"NoPdf", {"--variants", "a.exm", "--count", "2"}, "не указан файл PDF"},
        {"CountTooLarge",
         {"--variants", "a.exm", "--count", "501", "--pdf", "a.pdf"},
         "число вариантов \"501\" не от 1 до 500"},
        {"CountNotANumber",
         {"--variants", "a.exm", "--count", "2x", "--pdf", "a.pdf"},
         "число вариантов \"2x\""},
        {"FirstZero",
         {"--variants", "a.exm", "--count", "2", "--first", "0", "--pdf", "a.pdf"},
         "номер первого варианта \"0\""},
        {"SolutionsWithoutKey",
         {"--variants", "a.exm", "--count", "2", "--no-key", "--solutions", "--pdf", "a.pdf"},
         "--solutions не сочетается с --no-key"},
        {"PastTheLastVariant",
         {"--variants", "a.exm", "--count", "20", "--first", "999990", "--pdf", "a.pdf"},
         "последний вариант 1000009 больше 999999"},
        {"FirstPastTheLast",
         {"--variants", "a.exm", "--count", "1", "--first", "1000000", "--pdf", "a.pdf"},
         "номер первого варианта \"1000000\" не от 1 до 999999"},
        {"KeyFileWithoutKey",
         {"--variants", "a.exm", "--count", "2", "--no-key", "--key-file", "k.pdf", "--pdf",
          "a.pdf"},
         "--key-file не сочетается с --no-key"},
        {"OptionAlone", {"--count", "2"}, "параметр --count действует только с --variants"},
        {"TitleAlone", {"--title", "x"}, "параметр --title действует только с --variants"},
        {"WithAMode",
         {"--results", "--variants", "a.exm", "--count", "2", "--pdf", "a.pdf"},
         "режимы работы можно выбрать только один"},
        {"ExtraFile",
         {"--variants", "a.exm", "b.exm", "--count", "2", "--pdf", "a.pdf"},
         "лишний параметр: \"b.exm\""},
    };
    // The bounds are tried one step outside: count 501 against 500, first 0 against 1, first
    // 1000000 against 999999. A range is refused by its last number too: 999990 + 20 - 1 =
    // 1000009, though both values are allowed on their own. An option that needs --variants is
    // refused without it, not ignored.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLineRequest request = Read(c.arguments);
        EXPECT_EQ(request.action, Action::Fail);
        EXPECT_EQ(request.exitStatus, 2);
        EXPECT_TRUE(request.text.contains(QString::fromUtf8(c.reason)))
            << request.text.toStdString();
    }
}

TEST(CommandLineTest, ToolkitOptionsAreLeftToTheApplication) {
    // The first element is the program's name and is skipped, which is why a lone "-platform"
    // gives false. A single dash raises the suspicion, with or without "=value"; double-dash
    // options and -h are the program's own, and after "--" everything is a file name.
    EXPECT_TRUE(MayHoldToolkitOptions({"radix", "-platform", "offscreen", "a.exm"}));
    EXPECT_TRUE(MayHoldToolkitOptions({"radix", "-style=fusion"}));
    EXPECT_FALSE(MayHoldToolkitOptions({"radix", "--admin", "-h", "a.exm"}));
    EXPECT_FALSE(MayHoldToolkitOptions({"radix", "--", "-style"}));
    EXPECT_FALSE(MayHoldToolkitOptions({"-platform"}));
}

class CommandLineStartTest : public testing::ProgramTest {};

// "radix FILE": the Parameters dialog, then the work as if chosen in the open dialog.
TEST_F(CommandLineStartTest, WorkFileStartsTheStudentRoadWithoutTheOpenDialog) {
    // The work lies one folder below the current one. That makes the relative path given to Start
    // a real test, and makes the later move of the current folder visible.
    QDir(dir.path()).mkdir("works");
    const QString work = MakeWork("works/work.exm", {2}, {2, 1, 1, 0});
    QDir::setCurrent(dir.path());
    // Arranged before Start, because the Parameters dialog comes up while Start runs and something
    // must fill it in then.
    FillParametersWhenShown("Иванов", "Иван", "7А");
    windows->Start(StartMode::Student, HostPath("works/work.exm"));
    EXPECT_TRUE(toolkit.dialogs.empty());
    EXPECT_FALSE(windows->modeDialog()->isVisible());
    EXPECT_TRUE(form1()->isVisible());
    // The current folder follows the work. The expected path is made canonical, since the system
    // reports the current folder with symbolic links resolved.
    EXPECT_EQ(QDir::currentPath(), QDir(dir.filePath("works")).canonicalPath());
    EXPECT_EQ(Text("StaticText1"), "0");
    EXPECT_EQ(ButtonText(), "Ввод");
    // Two answers finish this work: the button turns from "Ввод" to "Еще раз", and only then is
    // the result file looked at.
    Answer("0");
    Answer("0");
    EXPECT_EQ(ButtonText(), "Еще раз");
    // The report names the work by its full path, and lies beside it.
    EXPECT_TRUE(ReadFile("works/result.dat").contains(work.toUtf8()));

    // The next choice proposes the same file.
    toolkit.ExpectOpen("");
    // The answer to the open dialog is queued above, before the menu command asks for it. The name
    // proposed is the full path, although Start was given a relative one: by now the current
    // folder has changed, and the relative path would no longer lead to the file.
    Trigger(form1(), "N7");
    EXPECT_EQ(toolkit.dialogs.back().fileName, work);
    EXPECT_EQ(programEnds, 0);
}

TEST_F(CommandLineStartTest, BadWorkFileGivesTheInvalidFileMessageAndTheEndOfWork) {
    // Two ways to fail with one outcome: broken.exm exists but holds no work, missing.exm is never
    // written.
    for (const char* name : {"broken.exm", "missing.exm"}) {
        SCOPED_TRACE(name);
        // Each round gets new windows, so the state left by the first failure cannot pass for the
        // result of the second.
        BuildWindows();
        WriteFile("broken.exm", "not a work\r\n");
        // The dialog's filling and the expected message are both set up before Start, which meets
        // them one after the other while it runs.
        FillParametersWhenShown("Иванов", "Иван", "7А");
        toolkit.ExpectMessage(
            QStringLiteral("Заданный файл не является корректным файлом проверочной работы"));
        windows->Start(StartMode::Student, HostPath(dir.filePath(name).toStdString()));
        EXPECT_TRUE(toolkit.AllAnswered());
        EXPECT_EQ(toolkit.messages.back().caption, "Ошибка");
        // After the message the window stays in its finished state: another try is offered, no
        // work is loaded, and the program has not ended.
        EXPECT_EQ(ButtonText(), "Еще раз");
        EXPECT_FALSE(form1()->run().workLoaded);
        EXPECT_EQ(programEnds, 0);
    }
}

TEST_F(CommandLineStartTest, AdminWithAWorkShowsItsFieldsAndAloneStartsFromZeros) {
    // The values are chosen to be recognised in the fields: 7 must turn up in Edit1 and "7a.dat"
    // in Edit35.
    MakeWork("work.exm", {7}, {4, 3, 2, 1}, "7a.dat");
    windows->Start(StartMode::Administration, HostPath(dir.filePath("work.exm").toStdString()));
    TForm2* form2 = windows->form2();
    EXPECT_TRUE(form2->isVisible());
    EXPECT_FALSE(windows->modeDialog()->isVisible());
    EXPECT_EQ(Find<QLineEdit>(form2, "Edit1")->text(), "7");
    EXPECT_EQ(Find<QLineEdit>(form2, "Edit35")->text(), "7a.dat");
    // Loading a work fills the fields by program, and that must not count as the user's change.
    EXPECT_FALSE(form2->modified());
    EXPECT_EQ(QDir::currentPath(), QDir(dir.path()).canonicalPath());
    EXPECT_TRUE(toolkit.messages.empty());
    form2->close();
    // In this mode no other window is left to go back to, so closing it ends the program, exactly
    // once.
    EXPECT_EQ(programEnds, 1);

    // New windows again: the zero must come from a start without a work, not from fields the first
    // half left behind. An empty path means that no file was named.
    BuildWindows();
    windows->Start(StartMode::Administration, HostPath());
    EXPECT_EQ(Find<QLineEdit>(windows->form2(), "Edit1")->text(), "0");
    EXPECT_TRUE(toolkit.dialogs.empty());
}

TEST_F(CommandLineStartTest, NoArgumentShowsTheModeDialog) {
    windows->Start(StartMode::Choose, HostPath());
    EXPECT_TRUE(windows->modeDialog()->isVisible());
}

}  // namespace
}  // namespace radix::ui
