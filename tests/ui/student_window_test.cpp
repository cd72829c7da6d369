/*
 * Drives the student's window through its real fields, buttons and menus, and checks what it
 * shows, what lands in the result file and whether the program ends. A typical test makes a work
 * file in a temporary folder, starts student mode, gives answers and compares the result file byte
 * for byte with blocks built by the fixture from the same counters. Message boxes and file dialogs
 * are answered from a queue in the scripted toolkit, so each expected one has to be queued before
 * the action that brings it up, in the order of appearance. Several tests run a table of cases in
 * one folder and build the windows anew for each case, removing an old result file where its
 * contents would matter.
 */
#include <QAction>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

#include <fcntl.h>

#include <QGuiApplication>

#include "core/posix_file.h"
#include "core/result_report.h"
#include "program_fixture.h"
#include "ui/text.h"

namespace radix::ui {
namespace {

using testing::WhenModal;

// These texts are compared in full with what the program shows, so a change of wording there has
// to be made here too.
const QString kInvalid = "Заданный файл не является корректным файлом проверочной работы";
const QString kRestartQuestion = "Начать выполнение работы заново?";
const QString kExitQuestion = "Вы действительно хотите выйти?";

class StudentWindowTest : public testing::ProgramTest {
protected:
    /// The block the report of a run of `work` with these counters holds.
    QByteArray Report(const QString& work, int answered, int correct, std::array<int, 4> thresholds,
                      StudentInfo student = {}) {
        WorkRun run;
        run.workLoaded = true;
        run.workFileName = ToCp1251(work);
        run.answeredCount = answered;
        run.correctCount = correct;
        for (size_t i = 0; i < 4; ++i) {
            run.definition.gradeThreshold[i] = thresholds[i];
        }
        // An empty StudentInfo stands for the student the tests start with when they name none,
        // Иванов Иван of 7А. A report for a student with all fields empty therefore can't be asked
        // for through this helper.
        if (student == StudentInfo{}) {
            student = {ToCp1251("Иванов"), ToCp1251("Иван"), ToCp1251("7А")};
        }
        return QByteArray::fromStdString(FormatResultReport(run, student));
    }
    // isVisibleTo() asks whether the label would show if the window did, so the answer doesn't
    // depend on the window itself being on screen. The operand counts as shown when both its
    // caption and its number are.
    bool SecondOperandShown() {
        return Find(form1(), "Label2")->isVisibleTo(form1()) &&
               Find(form1(), "StaticText2")->isVisibleTo(form1());
    }
};

TEST_F(StudentWindowTest, MainRoadToTheEndOfAWorkAndItsReport) {
    // Two tasks of the first kind and one of the seventh, with no tasks of the kinds between.
    // After the second answer the window therefore goes straight to the sum of two numbers.
    QString work = MakeWork("work.exm", {2, 0, 0, 0, 0, 0, 1}, {3, 2, 1, 0});
    StartStudentMode(work);
    EXPECT_TRUE(form1()->isVisible());
    EXPECT_FALSE(windows->modeDialog()->isVisible());
    EXPECT_EQ(Text("Label9"),
              "Переведите число в двоичной системе счисления в десятичную систему счисления.");
    EXPECT_EQ(Text("Label1"), "Число в двоичной системе счисления:");
    EXPECT_EQ(Text("StaticText1"), "0");
    EXPECT_EQ(Text("Label3"), "Введите это число в десятичной системе счисления:");
    EXPECT_FALSE(SecondOperandShown());
    EXPECT_EQ(Text("Label6"), "0");
    EXPECT_EQ(Text("Label7"), "0");
    EXPECT_EQ(Text("Label10"), "");
    EXPECT_EQ(ButtonText(), "Ввод");

    Answer("0");
    EXPECT_EQ(Text("Label6"), "1");
    EXPECT_EQ(Text("Label7"), "1");
    EXPECT_TRUE(Find<QLineEdit>(form1(), "Edit1")->text().isEmpty());
    // A wrong answer raises the count of answers but not of right ones, and the run moves on to
    // the next task all the same.
    Answer("1");  // wrong
    EXPECT_EQ(Text("Label9"), "Найдите сумму чисел в двоичной системе счисления.");
    EXPECT_TRUE(SecondOperandShown());
    EXPECT_EQ(Text("StaticText2"), "0");
    EXPECT_TRUE(ReadFile("result.dat").isEmpty());

    // The last answer by the button rather than Enter.
    QTest::keyClicks(Find<QLineEdit>(form1(), "Edit1"), "0");
    QTest::mouseClick(Find<QPushButton>(form1(), "Button1"), Qt::LeftButton);
    EXPECT_EQ(ButtonText(), "Еще раз");
    // Two right answers miss the first threshold, 3, and reach the second, 2, so the recommended
    // grade is 4.
    EXPECT_EQ(Text("Label10"), "4");
    EXPECT_EQ(Text("Label6"), "3");
    EXPECT_EQ(Text("Label7"), "2");
    // The relative result file name is taken in the folder of the chosen work.
    EXPECT_EQ(ReadFile("result.dat"), Report(work, 3, 2, {3, 2, 1, 0}));
    EXPECT_EQ(programEnds, 0);
}

// A work in a folder named in any alphabet is opened, and its report lands beside it, with
// the name shown in Windows-1251 on the report's line.
TEST_F(StudentWindowTest, WorksInFoldersNamedInAnyAlphabet) {
    // These names hold characters that Windows-1251 lacks, and the last has one that takes two
    // UTF-16 units. A path that went through that encoding on its way to the file system would no
    // longer find the folder.
    for (const QString folder : {"Қазақ", "日本", "Müller", "урок🙂"}) {
        SCOPED_TRACE(folder.toStdString());
        ASSERT_TRUE(QDir(dir.path()).mkdir(folder));
        BuildWindows();
        QString work = MakeWork(folder + "/work.exm", {1}, {1, 1, 1, 1});
        StartStudentMode(work);
        EXPECT_EQ(Text("Label1"), "Число в двоичной системе счисления:");
        Answer("0");
        ASSERT_EQ(ButtonText(), "Еще раз");
        EXPECT_EQ(ReadFile(folder + "/result.dat"), Report(work, 1, 1, {1, 1, 1, 1}));
    }
}

// While the report waits for the result file's lock, the window shows that it is busy.
Qt::CursorShape cursorWhileLocking = Qt::ArrowCursor;
// Takes the place of the lock call and notes the cursor at that very moment, since the cursor is
// gone again by the time the answer returns. It then locks for real with F_SETLK, which returns at
// once instead of waiting. The result goes into a global because a plain function has nowhere else
// to leave it.
int RecordCursorAndLock(int fd, struct flock* lock) {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    cursorWhileLocking = cursor != nullptr ? cursor->shape() : Qt::ArrowCursor;
    return ::fcntl(fd, F_SETLK, lock);
}

TEST_F(StudentWindowTest, BusyCursorWhileTheReportWaitsForTheLock) {
    QString work = MakeWork("work.exm", {1}, {1, 1, 1, 1});
    StartStudentMode(work);
    ReplaceLockCallForTesting(RecordCursorAndLock);
    Answer("0");
    // The replacement is taken out before the ASSERT below, which may leave the test early and
    // would otherwise keep it in place for the tests that follow.
    ReplaceLockCallForTesting(nullptr);
    ASSERT_EQ(ButtonText(), "Еще раз");
    EXPECT_EQ(cursorWhileLocking, Qt::WaitCursor);
    // An override cursor left behind would stay over all the program's windows.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(StudentWindowTest, RestartAfterTheEndGivesTheWorkAgainWithoutWriting) {
    // The first kind has no tasks, so the run opens with the second, from decimal to binary. That
    // is the task text expected again after the restart.
    QString work = MakeWork("work.exm", {0, 1}, {1, 1, 1, 1});
    StartStudentMode(work);
    Answer("0");
    ASSERT_EQ(ButtonText(), "Еще раз");
    QByteArray afterFirst = ReadFile("result.dat");

    // The typed text isn't taken as an answer: both counters are back at 0 afterwards, and the
    // file is as it was.
    Answer("anything");  // Enter restarts as the button does
    EXPECT_EQ(ButtonText(), "Ввод");
    EXPECT_EQ(Text("Label6"), "0");
    EXPECT_EQ(Text("Label7"), "0");
    EXPECT_EQ(Text("Label10"), "");
    EXPECT_EQ(Text("Label9"),
              "Переведите число в десятичной системе счисления в двоичную систему счисления.");
    EXPECT_EQ(ReadFile("result.dat"), afterFirst);
    Answer("0");
    // The second run is appended after the first, with counts of its own.
    EXPECT_EQ(ReadFile("result.dat"), afterFirst + Report(work, 1, 1, {1, 1, 1, 1}));
}

TEST_F(StudentWindowTest, CancellingTheFirstWorkChoiceEndsTheProgram) {
    // An empty path cancels the file dialog. With no work to fall back on the program ends, and
    // the folder stays empty.
    StartStudentMode("");
    EXPECT_EQ(programEnds, 1);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(StudentWindowTest, FailedFirstLoadShowsTheEndOfWorkAndWritesNothing) {
    QString broken = WriteFile("broken.exm", "not a work\r\n");
    // The callback scripts the error box that follows the choice of the broken file.
    StartStudentMode(broken, "Иванов", "Иван", "7А", [this] { toolkit.ExpectMessage(kInvalid); });
    EXPECT_EQ(toolkit.messages.back().caption, "Ошибка");
    EXPECT_EQ(toolkit.messages.back().icon, MessageIcon::Error);
    // Without a work the window goes to the same state as after the last answer, but the program
    // keeps running and no report file appears beside the broken work.
    EXPECT_EQ(ButtonText(), "Еще раз");
    EXPECT_EQ(Text("Label10"), "5");
    EXPECT_FALSE(form1()->run().workLoaded);
    EXPECT_EQ(programEnds, 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"broken.exm"});
}

// Every path of the work choice from the menu, in the middle of a run with one answer.
TEST_F(StudentWindowTest, WorkChoiceFromTheMenu) {
    // One row for each way the choice can go. In the last one the student agrees to start again
    // and the new file turns out to be broken: the report of the old run is written by then, and
    // the first work stays loaded with its count back at 0.
    struct Case {
        const char* name;
        bool chooseFile;
        bool brokenFile;
        MessageButton restartAnswer;  // for a chosen file
        bool reported;                // the run being left appended its report
        int answeredAfter;
        QString fileAfter;
    };
    const QString kFirst = "first.exm";
    const QString kSecond = "second.exm";
    const Case cases[] = {
        {"Cancelled", false, false, Ok, false, 1, kFirst},
        {"Declined", true, false, Cancel, false, 1, kFirst},
        {"Accepted", true, false, Ok, true, 0, kSecond},
        {"AcceptedButBroken", true, true, Ok, true, 0, kFirst},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuildWindows();
        // Reports are appended and the cases share one folder, so a file left by the case before
        // would pass for a report of this one.
        QFile::remove(dir.filePath("result.dat"));
        QString first = MakeWork(kFirst, {5}, {}, "result.dat");
        // The second work names a result file of its own, which shows by file name whether a
        // report belongs to the run being left or to the new one.
        QString second = c.brokenFile ? WriteFile(kSecond, "12a\r\n")
                                      : MakeWork(kSecond, {0, 5}, {}, "second.dat");
        StartStudentMode(first);
        Answer("0");
        // One task has been answered and the next is already on screen, so two have been given.
        ASSERT_EQ(form1()->run().tasksGivenInKind, 2);

        // The queue follows the order on screen: the file dialog, then the question about starting
        // again, then the complaint about the file. A cancelled dialog asks nothing further, and
        // the broken file is told about after the student has agreed.
        toolkit.ExpectOpen(c.chooseFile ? second : QString());
        if (c.chooseFile) {
            toolkit.ExpectMessage(kRestartQuestion, c.restartAnswer);
        }
        if (c.brokenFile) {
            toolkit.ExpectMessage(kInvalid);
        }
        Trigger(form1(), "N7");
        EXPECT_TRUE(toolkit.AllAnswered());

        EXPECT_EQ(form1()->run().answeredCount, c.answeredAfter);
        EXPECT_EQ(ReadFile("result.dat").isEmpty(), !c.reported);
        EXPECT_EQ(QFileInfo(FromCp1251(form1()->run().workFileName)).fileName(), c.fileAfter);
        // A task on screen is replaced on every path: a skipped one uses up its place.
        int expectedGiven = c.answeredAfter == 1 ? 3 : 1;
        // When the run goes on, the count is 3: the answered task, the one skipped by opening the
        // choice, and its replacement. When it starts again, the count is 1.
        EXPECT_EQ(form1()->run().tasksGivenInKind, expectedGiven);
        EXPECT_FALSE(QFile::exists(dir.filePath("second.dat")));
        EXPECT_EQ(programEnds, 0);
    }
}

TEST_F(StudentWindowTest, ChoosingAnotherWorkWithoutAnswersWritesNothing) {
    QString first = MakeWork("first.exm", {5});
    StartStudentMode(first);
    // Choosing the same file again still asks the question and starts the run anew. With no
    // answers given there is nothing to report, so the result file isn't even created.
    toolkit.ExpectOpen(first);
    toolkit.ExpectMessage(kRestartQuestion, Ok);
    Trigger(form1(), "N7");
    EXPECT_FALSE(QFile::exists(dir.filePath("result.dat")));
    EXPECT_EQ(form1()->run().currentKind, 1);
}

// The exit question, by every way of leaving, with and without answers.
TEST_F(StudentWindowTest, CloseQuery) {
    struct Case {
        const char* name;
        bool byButton;  // the "Выход" button; else the title bar
        int answers;
        MessageButton answer;
        bool closed;
        int reports;
    } cases[] = {
        {"ButtonOkWithAnswers", true, 1, Ok, true, 1},
        {"TitleBarOkWithAnswers", false, 2, Ok, true, 1},
        {"ButtonOkWithoutAnswers", true, 0, Ok, true, 0},
        {"CancelWithAnswers", true, 1, Cancel, false, 1},
        {"TitleBarCancelWithoutAnswers", false, 0, Cancel, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuildWindows();
        QFile::remove(dir.filePath("result.dat"));
        StartStudentMode(MakeWork("work.exm", {5}));
        // Five tasks are more than any case answers, so the run is never finished and a report
        // found in the file comes from the exit question.
        for (int i = 0; i < c.answers; ++i) {
            Answer("0");
        }
        toolkit.ExpectMessage(kExitQuestion, c.answer);
        if (c.byButton) {
            QTest::mouseClick(Find<QPushButton>(form1(), "Button2"), Qt::LeftButton);
        } else {
            form1()->close();
        }
        const MessageRequest& question = toolkit.messages.back();
        EXPECT_EQ(question.caption, "Уверены?");
        EXPECT_EQ(question.icon, MessageIcon::Question);
        EXPECT_EQ(question.buttons, Ok | Cancel);
        EXPECT_EQ(question.escapeButton, Cancel);
        EXPECT_EQ(form1()->isVisible(), !c.closed);
        // The cases that stay open come after ones that ended the program, so this holds only if
        // the count of program ends starts from zero in each round.
        EXPECT_EQ(programEnds > 0, c.closed);
        // The flag is set by leaving through the button. Closing by the title bar leaves it false
        // even when the answer was OK.
        EXPECT_EQ(form1()->exitConfirmed(), c.closed && c.byButton);
        // One report holds two rows of sixty plus signs. count() also counts overlapping matches,
        // so a row of 61 would be counted twice and the check would fail. Cancelling with answers
        // given writes a report as well.
        EXPECT_EQ(ReadFile("result.dat").count(QByteArray(60, '+')), 2 * c.reports);
        EXPECT_EQ(form1()->run().answeredCount, c.answers);
    }
}

TEST_F(StudentWindowTest, CancelledExitWithAnswersReportsAndTheEndCountsThemAgain) {
    QString work = MakeWork("work.exm", {2});
    StartStudentMode(work);
    Answer("0");
    toolkit.ExpectMessage(kExitQuestion, Cancel);
    Trigger(form1(), "N2");
    Answer("0");
    // The cancelled exit writes a block for one answer, and the end of the work writes another for
    // both. The counters are not reset in between, so the second block includes the first answer
    // again.
    EXPECT_EQ(ReadFile("result.dat"), Report(work, 1, 1, {}) + Report(work, 2, 2, {}));
}

TEST_F(StudentWindowTest, CancelledExitWithNoWorkReopensTheChoiceOnlyWhenAllFieldsAreFilled) {
    struct Case {
        const char* name;
        QString classGroup;
        bool reopens;
    } cases[] = {{"AllFilled", " ", true}, {"ClassEmpty", "", false}};
    // A single space counts as a filled field, and only an empty text keeps the choice from being
    // opened again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuildWindows();
        StartStudentMode(WriteFile("broken.exm", ""), "Иванов", "Иван", c.classGroup,
                         [this] { toolkit.ExpectMessage(kInvalid); });

        toolkit.ExpectMessage(kExitQuestion, Cancel);
        if (c.reopens) {
            toolkit.ExpectOpen("");  // cancelled with no work loaded: the program ends
        }
        form1()->close();
        EXPECT_TRUE(toolkit.AllAnswered());
        // The end of the program is requested, but the window isn't closed by it, since the exit
        // question was answered with Cancel.
        EXPECT_TRUE(form1()->isVisible());
        EXPECT_EQ(programEnds > 0, c.reopens);
    }
}

TEST_F(StudentWindowTest, ReportThatCannotBeWrittenShowsTheGeneralErrorAndKeepsTheWindow) {
    // A folder stands where the result file should be, so opening it for writing fails whatever
    // rights the test runs with.
    QDir(dir.path()).mkdir("folder.dat");
    QString work = MakeWork("work.exm", {1}, {}, "folder.dat");
    StartStudentMode(work);

    toolkit.ExpectMessageContaining("folder.dat");
    // This clears the record of boxes already shown and leaves the queue of expected ones alone,
    // so the check below counts just the box brought up by the answer.
    toolkit.messages.clear();
    Answer("0");
    ASSERT_EQ(toolkit.messages.size(), 1u);
    EXPECT_EQ(toolkit.messages[0].caption, kApplicationTitle);
    EXPECT_EQ(toolkit.messages[0].icon, MessageIcon::Error);
    EXPECT_TRUE(toolkit.messages[0].text.contains("folder.dat"));
    EXPECT_EQ(ButtonText(), "Еще раз");
    EXPECT_EQ(form1()->run().currentKind, kEndOfWork);
    EXPECT_EQ(form1()->run().answeredCount, 1);

    // Cancelling the exit question tries the report again: it fails and the window stays.
    QString failure = toolkit.messages[0].text;
    toolkit.ExpectMessage(kExitQuestion, Cancel);
    toolkit.ExpectMessage(failure);
    QTest::mouseClick(Find<QPushButton>(form1(), "Button2"), Qt::LeftButton);
    EXPECT_TRUE(form1()->isVisible());
    // Cancel doesn't use the fallback: the student is still there, and the copy in the documents
    // folder is made on leaving.
    EXPECT_FALSE(QFile::exists(documents() + "/folder.dat"));

    // Leaving: the report goes to the student's documents, the box says where, and the
    // window closes.
    toolkit.ExpectMessage(kExitQuestion, Ok);
    toolkit.ExpectMessageContaining(failure);
    QTest::mouseClick(Find<QPushButton>(form1(), "Button2"), Qt::LeftButton);
    EXPECT_TRUE(toolkit.messages.back().text.contains(documents() + "/folder.dat"));
    EXPECT_TRUE(toolkit.messages.back().text.contains("учителю"));
    EXPECT_EQ(toolkit.messages.back().icon, MessageIcon::Error);
    EXPECT_FALSE(form1()->isVisible());
    EXPECT_EQ(programEnds, 1);
    QFile kept(documents() + "/folder.dat");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Two failed attempts came before this one, yet the copy holds a single block.
    EXPECT_EQ(kept.readAll(), Report(work, 1, 1, {}));
}

TEST_F(StudentWindowTest, ReportThatCanBeWrittenNowhereKeepsTheWindowOpen) {
    QDir(dir.path()).mkdir("folder.dat");
    // The documents folder cannot be made: a file stands where it would be.
    QDir().mkpath(home());
    // An ordinary file takes the name of the documents folder, so the fallback has no folder to
    // write into.
    WriteFile("home/Documents", "");
    // With two tasks, one answer doesn't finish the work, so the report is first tried when the
    // student leaves.
    StartStudentMode(MakeWork("work.exm", {2}, {}, "folder.dat"));
    Answer("0");
    toolkit.ExpectMessage(kExitQuestion, Ok);
    toolkit.ExpectMessageContaining("folder.dat");
    QTest::mouseClick(Find<QPushButton>(form1(), "Button2"), Qt::LeftButton);
    // The word is part of the advice given when a copy was kept. Here there is no copy, and the
    // confirmed exit is withdrawn so that the answers aren't lost with the window.
    EXPECT_FALSE(toolkit.messages.back().text.contains("учителю"));
    EXPECT_TRUE(form1()->isVisible());
    EXPECT_FALSE(form1()->exitConfirmed());
    EXPECT_EQ(programEnds, 0);
}

// "Выход" and Cancel, again and again, write the run once; new answers make a new report.
TEST_F(StudentWindowTest, RepeatedCancelledExitsReportTheSameCountsOnce) {
    QString work = MakeWork("work.exm", {5});
    StartStudentMode(work);
    Answer("0");
    for (int i = 0; i < 3; ++i) {
        toolkit.ExpectMessage(kExitQuestion, Cancel);
        Trigger(form1(), "N2");
    }
    // Three cancelled exits with the same counters leave one block in the file.
    EXPECT_EQ(ReadFile("result.dat"), Report(work, 1, 1, {}));
    Answer("0");
    toolkit.ExpectMessage(kExitQuestion, Cancel);
    Trigger(form1(), "N2");
    toolkit.ExpectMessage(kExitQuestion, Ok);
    Trigger(form1(), "N2");
    // The second answer changes the counters, so the next cancelled exit writes a new block. The
    // final OK finds those counts already reported and adds nothing.
    EXPECT_EQ(ReadFile("result.dat"), Report(work, 1, 1, {}) + Report(work, 2, 2, {}));
    EXPECT_FALSE(form1()->isVisible());
}

TEST_F(StudentWindowTest, ParametersCancelRestoresAndTheTitleBarKeeps) {
    QString work = MakeWork("work.exm", {5});
    StartStudentMode(work, "Иванов", "Иван", "7А");
    // The order of the cases matters: the first two must find and leave the old surname, and the
    // title bar comes last because its surname stays and goes into the report below.
    struct Case {
        const char* name;
        std::function<void(QWidget*)> leave;
        QString surnameAfter;
    } cases[] = {
        {"Esc", [](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }, "Иванов"},
        {"CancelButton",
         [](QWidget* dialog) {
             QTest::mouseClick(dialog->findChild<QPushButton*>("CancelBtn"), Qt::LeftButton);
         },
         "Иванов"},
        {"TitleBar", [](QWidget* dialog) { dialog->close(); }, "Петров"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to be set up before the action, because Trigger() doesn't return until the modal
        // dialog has closed. The callback runs within that call, so its references to the loop's
        // variables are still good.
        WhenModal([&](QWidget* dialog) {
            auto* surname = dialog->findChild<QLineEdit*>("Edit1");
            EXPECT_TRUE(surname->hasFocus());
            // Selecting the old surname makes the typed one replace it instead of being added to
            // it.
            surname->selectAll();
            testing::TypeText(surname, "Петров");
            c.leave(dialog);
        });
        Trigger(form1(), "N3");
        EXPECT_EQ(FromCp1251(parameters()->Info().surname), c.surnameAfter);
    }
    // What the dialog holds when the report is written is what the report says.
    Answer("0");
    toolkit.ExpectMessage(kExitQuestion, Cancel);
    form1()->close();
    EXPECT_EQ(ReadFile("result.dat"),
              Report(work, 1, 1, {}, {ToCp1251("Петров"), ToCp1251("Иван"), ToCp1251("7А")}));
}

TEST_F(StudentWindowTest, MinimizeAndRestoreDoNotRunTheStartUpAgain) {
    StartStudentMode(MakeWork("work.exm", {5}));
    form1()->showMinimized();
    QTest::qWait(10);
    form1()->showNormal();
    QTest::qWait(10);
    // Hiding and showing sends the window another show event, which is where start-up work could
    // run twice.
    form1()->hide();
    form1()->show();
    EXPECT_TRUE(toolkit.AllAnswered());
    // No dialog is scripted, so a second start-up would fail on an unexpected one. A count of 1
    // shows that the task on screen was not replaced either.
    EXPECT_EQ(form1()->run().tasksGivenInKind, 1);
}

TEST_F(StudentWindowTest, LayoutTextsAndNames) {
    ui::TForm1* window = form1();
    EXPECT_EQ(window->windowTitle(), kApplicationTitle);
    EXPECT_EQ(window->pos(), QPoint(194, 116));
    // Equal minimum and maximum sizes mean the window can't be resized, which the fixed positions
    // below rely on.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    struct Place {
        const char* name;
        QRect geometry;
    } places[] = {
        {"XPGroupBox1", {16, 8, 441, 65}},   {"Label9", {8, 24, 425, 33}},
        {"StaticText1", {64, 102, 145, 20}}, {"StaticText2", {264, 102, 145, 20}},
        {"Edit1", {64, 152, 145, 21}},       {"Button1", {232, 152, 75, 25}},
        {"Button2", {320, 152, 75, 25}},     {"XPGroupBox2", {16, 192, 441, 88}},
        {"Label10", {256, 64, 38, 13}},
    };
    for (const Place& place : places) {
        // Geometry is relative to the parent widget: Label9 at 8, 24 is measured from the corner
        // of the box that holds it and not from the window.
        EXPECT_EQ(Find(window, place.name)->geometry(), place.geometry) << place.name;
    }
    EXPECT_EQ(Find(window, "Label2")->pos(), QPoint(232, 104));
    EXPECT_EQ(Text("Label2"), "и");
    EXPECT_EQ(Find<QGroupBox>(window, "XPGroupBox2")->title(), "Статистика");
    EXPECT_EQ(Text("Label4"), "Выполнено заданий:");
    EXPECT_EQ(Text("Label5"), "Из них выполнено правильно:");
    EXPECT_EQ(Text("Label8"), "Рекомендуемая оценка:");
    EXPECT_EQ(Text("XPStatusBar1Panel"), "Выполнение работы");
    for (QLabel* label : window->findChildren<QLabel*>()) {
        // Plain text keeps Qt from guessing that a text with angle brackets is markup and showing
        // it differently.
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }
    // Edit1, Button1 and Button2 in turn.
    EXPECT_EQ(Find(window, "Edit1")->nextInFocusChain(), Find(window, "Button1"));
    EXPECT_EQ(Find(window, "Button1")->nextInFocusChain(), Find(window, "Button2"));

    // The menu: items, separators, and no shortcut anywhere.
    QStringList bar;
    for (QAction* action : window->menuBar()->actions()) {
        bar << action->text();
    }
    EXPECT_EQ(bar, (QStringList{"Файл", "Параметры", "Справка"}));
    // Lists a menu's texts with "-" for a separator, and on the way checks that no item has a
    // shortcut or an ampersand, which Qt would turn into an underlined access key.
    auto items = [&](const char* menu) {
        QStringList texts;
        for (QAction* action : Find<QMenu>(window, menu)->actions()) {
            texts << (action->isSeparator() ? "-" : action->text());
            EXPECT_TRUE(action->shortcut().isEmpty());
            EXPECT_FALSE(action->text().contains('&'));
        }
        return texts;
    };
    EXPECT_EQ(items("N1"), (QStringList{"Выбрать работу...", "Разбор работы...", "-", "Выход"}));
    EXPECT_EQ(items("N4"), (QStringList{"Вызов справки", "-", "О программе..."}));
}

TEST_F(StudentWindowTest, ParametersDialogLayout) {
    ui::TOKBottomDlg1* dialog = parameters();
    EXPECT_EQ(dialog->windowTitle(), "Параметры");
    EXPECT_EQ(dialog->size(), QSize(313, 214));
    // The page control is placed within the dialog, while the fields checked below have small
    // offsets because they are measured from the page they lie on.
    EXPECT_EQ(Find(dialog, "XPPageControl1")->geometry(), QRect(16, 8, 289, 161));
    EXPECT_EQ(Find(dialog, "Edit1")->geometry(), QRect(8, 32, 121, 21));
    EXPECT_EQ(Find(dialog, "Edit2")->geometry(), QRect(152, 32, 121, 21));
    EXPECT_EQ(Find(dialog, "Edit3")->geometry(), QRect(8, 80, 121, 21));
    EXPECT_EQ(Find<QLabel>(dialog, "Label3")->text(), "Класс/Группа");
    // The default button is the one Enter presses while a text field has the focus.
    EXPECT_TRUE(Find<QPushButton>(dialog, "OKBtn")->isDefault());
    EXPECT_EQ(Find<QPushButton>(dialog, "CancelBtn")->text(), "Отмена");
    EXPECT_EQ(Find(dialog, "OKBtn")->nextInFocusChain(), Find(dialog, "CancelBtn"));
}

}  // namespace
}  // namespace radix::ui
