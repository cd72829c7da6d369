/*
 * Drives the program's windows through real key presses, clicks and menu actions, and checks what
 * appears, what is hidden and when the program ends. The fixture owns the windows and a scripted
 * toolkit, which answers file choices and records messages and requests to open something on the
 * desktop. Tests first script the expected answers or arm a modal action, then trigger the event,
 * because a modal window keeps control until it is closed. The end of the program is seen as the
 * count of times the mode dialog finished. The last test needs no windows: it sends a failing
 * event through the application object itself.
 */
#include <QAction>
#include <QGroupBox>
#include <QRadioButton>

#include "program_fixture.h"
#include "ui/admin/Admin.h"
#include "ui/common/about.h"
#include "ui/common/help_window.h"
#include "ui/common/text.h"
#include "ui/start/radix_application.h"

namespace radix::ui {
namespace {

using testing::WhenModal;

class ModeDialogTest : public testing::ProgramTest {};

TEST_F(ModeDialogTest, Layout) {
    TOKBottomDlg* dialog = windows->modeDialog();
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), "Выберите режим работы");
    EXPECT_EQ(dialog->size(), QSize(213, 151));
    // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(Find<QGroupBox>(dialog, "XPGroupBox1")->title(), "Установить режим");
    EXPECT_EQ(Find(dialog, "XPGroupBox1")->geometry(), QRect(16, 8, 185, 97));
    auto* student = Find<QRadioButton>(dialog, "XPRadioButton1");
    auto* admin = Find<QRadioButton>(dialog, "XPRadioButton2");
    EXPECT_EQ(student->text(), "Выполнить работу");
    // Wider than the layout's where the text needs it on this machine's fonts.
    EXPECT_EQ(student->pos(), QPoint(40, 40));
    EXPECT_GE(student->width(), 113);
    EXPECT_EQ(student->height(), 17);
    EXPECT_EQ(admin->text(), "Администрирование");
    EXPECT_EQ(admin->pos(), QPoint(40, 72));
    EXPECT_GE(admin->width(), 129);
    EXPECT_TRUE(student->isChecked());
    // Choosing one mode must release the other, so the click on the second button is checked
    // through the state of the first.
    admin->click();
    EXPECT_FALSE(student->isChecked());
    auto* ok = Find<QPushButton>(dialog, "OKBtn");
    // A dialog passes Return to its default button. The tests that start a mode by sending Return
    // to the dialog depend on this.
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(ok->geometry(), QRect(27, 116, 75, 25));
    EXPECT_EQ(dialog->focusWidget(), ok);
    EXPECT_EQ(Find<QPushButton>(dialog, "CancelBtn")->text(), "Выход");
    EXPECT_EQ(ok->nextInFocusChain(), Find(dialog, "CancelBtn"));
}

// Start-up makes the mode dialog alone; the windows of a mode come when it is chosen.
TEST_F(ModeDialogTest, StartUpMakesOnlyTheModeDialog) {
    // Counts the windows of the whole application, not just those of this fixture. The count can
    // start at 0 only because the fixture destroys its windows at the end of each test.
    auto made = [] {
        int count = 0;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            count += qobject_cast<TForm1*>(window) != nullptr ||
                     qobject_cast<TForm2*>(window) != nullptr ||
                     qobject_cast<TAboutBox*>(window) != nullptr ||
                     qobject_cast<TOKBottomDlg1*>(window) != nullptr;
        }
        return count;
    };
    EXPECT_EQ(made(), 0);
    StartStudentMode(MakeWork("work.exm", {3}));
    EXPECT_EQ(made(), 3);
    // Asking twice must give the same window, not a new one each time.
    EXPECT_EQ(windows->aboutBox(), windows->aboutBox());
}

TEST_F(ModeDialogTest, EveryWayOutEndsTheProgramAtOnce) {
    struct Case {
        const char* name;
        std::function<void(TOKBottomDlg*)> leave;
    } cases[] = {
        {"Button",
         [](TOKBottomDlg* d) {
             QTest::mouseClick(d->findChild<QPushButton*>("CancelBtn"), Qt::LeftButton);
         }},
        {"Esc", [](TOKBottomDlg* d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"CloseBox", [](TOKBottomDlg* d) { d->close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New windows for each way out: a dialog that has already finished would prove nothing,
        // and this also sets programEnds back to 0.
        BuildWindows();
        windows->modeDialog()->show();
        c.leave(windows->modeDialog());
        // Exactly one: leaving must not report the end of the program twice.
        EXPECT_EQ(programEnds, 1);
        EXPECT_FALSE(form1()->isVisible());
        EXPECT_FALSE(windows->form2()->isVisible());
    }
    // The home folder set by the fixture lies inside this one, so an empty folder also shows that
    // nothing was written to the home.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(ModeDialogTest, AdministrationModeShowsOnlyTheAdministrationWindow) {
    windows->modeDialog()->show();
    Find<QRadioButton>(windows->modeDialog(), "XPRadioButton2")->click();
    QTest::keyClick(windows->modeDialog(), Qt::Key_Return);
    EXPECT_TRUE(windows->form2()->isVisible());
    EXPECT_FALSE(form1()->isVisible());
    EXPECT_FALSE(windows->modeDialog()->isVisible());
    EXPECT_EQ(programEnds, 0);
    // Closing it ends the program although the mode dialog is hidden.
    windows->form2()->close();
    EXPECT_EQ(programEnds, 1);
}

TEST_F(ModeDialogTest, StudentModeKeepsTheModeDialogHiddenNotClosed) {
    StartStudentMode(MakeWork("work.exm", {3}));
    EXPECT_FALSE(windows->modeDialog()->isVisible());
    EXPECT_FALSE(windows->form2()->isVisible());
    // QDialog emits finished() when it is accepted, rejected or closed, but not on a plain hide().
    // A count of 0 therefore shows that the dialog is only out of sight and can still end the
    // program later.
    EXPECT_EQ(programEnds, 0);
}

class AboutAndHelpTest : public testing::ProgramTest {};

// The desktop's viewer only for a help file in the current folder that the desktop has a
// program for; every other case shows the program's own help window, with no message.
TEST_F(AboutAndHelpTest, HelpGoesToTheDesktopOnlyWithTheFileHereAndAViewer) {
    struct Case {
        const char* name;
        bool fileHere;
        bool desktopCanOpen;
        bool toDesktop;
    } cases[] = {
        {"FileAndViewer", true, true, true},
        {"FileWithoutViewer", true, false, false},
        {"NoFile", false, true, false},
        {"Neither", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuildWindows();
        // The help file is looked for by its bare name, so the current folder decides the outcome.
        // The fixture's destructor restores the previous one.
        QDir::setCurrent(dir.path());
        // The cases share one folder. Without this, the file written for "FileWithoutViewer" would
        // still be there in "NoFile".
        QFile::remove(dir.filePath("tavrohelp.chm"));
        if (c.fileHere) {
            WriteFile("tavrohelp.chm", "ITSF");
        }
        toolkit.desktopCanOpen = c.desktopCanOpen;
        // The toolkit outlives BuildWindows(), so requests from the case before must be cleared.
        // Messages are not cleared: the check at the end of the loop covers all cases so far.
        toolkit.opened.clear();
        toolkit.openedOwners.clear();
        Trigger(form1(), "N5");
        Trigger(windows->form2(), "N9");
        for (QWidget* window :
             {static_cast<QWidget*>(form1()), static_cast<QWidget*>(windows->form2())}) {
            auto* help = window->findChild<HelpWindow*>();
            // A help window that was never made counts as not shown, so one comparison serves both
            // outcomes: visible exactly when the desktop was not used.
            EXPECT_EQ(help != nullptr && help->isVisible(), !c.toDesktop);
        }
        if (c.toDesktop) {
            // The same bare name from both windows, each the owner of its request.
            EXPECT_EQ(toolkit.opened, (std::vector<QString>{"tavrohelp.chm", "tavrohelp.chm"}));
            EXPECT_EQ(toolkit.openedOwners, (std::vector<QWidget*>{form1(), windows->form2()}));
        } else {
            EXPECT_TRUE(toolkit.opened.empty());
        }
        EXPECT_TRUE(toolkit.messages.empty());
    }
}

// A help file in a folder the current one is not: the desktop is not asked to open it.
TEST_F(AboutAndHelpTest, HelpFileElsewhereThanTheCurrentFolderIsNotOpened) {
    QDir(dir.path()).mkdir("works");
    WriteFile("works/tavrohelp.chm", "ITSF");
    QDir::setCurrent(dir.path());
    Trigger(windows->form2(), "N9");
    EXPECT_TRUE(toolkit.opened.empty());
    // The program's own help window is made instead, as in the cases without a file.
    EXPECT_NE(windows->form2()->findChild<HelpWindow*>(), nullptr);
}

TEST_F(AboutAndHelpTest, AboutWindowFromEitherWindowEveryTime) {
    // The windows are visited twice in turn, because the one shared About window must open again
    // after it was closed, and from a different window than before.
    QWidget* about = windows->aboutBox();
    for (QWidget* window :
         {static_cast<QWidget*>(form1()), static_cast<QWidget*>(windows->form2()),
          static_cast<QWidget*>(form1()), static_cast<QWidget*>(windows->form2())}) {
        bool shown = false;
        // Armed before the action is triggered: Trigger() returns only when the modal window has
        // closed. For the same reason the lambda may hold references to local variables. Esc is
        // sent first and must leave the window open; Return then presses OK and lets Trigger()
        // return.
        WhenModal([&](QWidget* modal) {
            shown = modal == about;
            QTest::keyClick(modal, Qt::Key_Escape);
            EXPECT_TRUE(modal->isVisible()) << "Esc closed the About window";
            QTest::keyClick(modal, Qt::Key_Return);
        });
        Trigger(window, window == form1() ? "N6" : "N10");
        EXPECT_TRUE(shown);
        EXPECT_FALSE(about->isVisible());
    }
    // The close box ends it too.
    WhenModal([](QWidget* modal) { modal->close(); });
    // Closing a dialog by its close box counts as rejecting it, so exec() returns Rejected, while
    // OK would give Accepted.
    EXPECT_EQ(windows->aboutBox()->exec(), QDialog::Rejected);
}

TEST_F(AboutAndHelpTest, AboutWindowLayoutAndContacts) {
    TAboutBox* about = windows->aboutBox();
    EXPECT_EQ(about->windowTitle(), "О программе");
    EXPECT_EQ(about->size(), QSize(241, 166));
    EXPECT_EQ(Find(about, "Panel1")->geometry(), QRect(8, 8, 225, 123));
    EXPECT_EQ(Find(about, "Image2")->geometry(), QRect(8, 8, 209, 41));
    EXPECT_EQ(Find(about, "Image1")->geometry(), QRect(16, 56, 33, 33));
    EXPECT_EQ(Find<QLabel>(about, "Image2")->pixmap().size(), QSize(206, 42));
    EXPECT_EQ(Find<QLabel>(about, "Image1")->pixmap().size(), QSize(32, 32));
    EXPECT_EQ(Find<QLabel>(about, "Label1")->text(), "Radix 1.0");
    EXPECT_EQ(Find<QLabel>(about, "Label5")->text(), "E-Mail:");
    EXPECT_TRUE(Find<QLabel>(about, "Label3")->text().contains("2026"));
    auto* ok = Find<QPushButton>(about, "OKButton");
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(ok->geometry(), QRect(84, 136, 75, 25));
    struct Link {
        const char* name;
        QPoint place;
        QString item;
    } links[] = {{"Label4", {72, 72}, kWebAddress},
                 {"Label2", {104, 88}, "MailTo: " + kMailAddress}};
    // Each click adds to the toolkit's records, so the last entry is the one made by the label
    // just clicked. The owner must be the About window, not the window that it was opened from.
    for (const Link& link : links) {
        auto* label = Find<QLabel>(about, link.name);
        EXPECT_EQ(label->pos(), link.place);
        EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_TRUE(label->font().underline());
        EXPECT_EQ(label->foregroundRole(), QPalette::Link);
        QTest::mouseClick(label, Qt::LeftButton);
        EXPECT_EQ(toolkit.opened.back(), link.item);
        EXPECT_EQ(toolkit.openedOwners.back(), about);
    }
    // The mail label was clicked last, so its request is still at the back. Here the text is
    // written out in full, so a changed constant is noticed; the comparison in the loop would
    // follow the constant.
    EXPECT_EQ(toolkit.opened.back(), "MailTo: radix@example.org");
}

// Under a dark palette the links are drawn in its light link colour, not a fixed blue.
TEST_F(AboutAndHelpTest, LinksTakeTheirColourFromThePalette) {
    TAboutBox* about = windows->aboutBox();
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
    // Child widgets inherit the palette, so the label takes the new colours without being set
    // itself.
    about->setPalette(dark);
    auto* web = Find<QLabel>(about, "Label4");
    // grab() draws the label into a picture even though the window is not shown.
    QImage picture = web->grab().toImage();
    bool linkColour = false;
    bool blue = false;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            QColor pixel = picture.pixelColor(x, y);
            // An exact match is asked for. The smoothed edges of letters blend into the
            // background, so most text pixels may differ, but one fully covered pixel is enough.
            linkColour = linkColour || pixel == QColor(0x8a, 0xb4, 0xf8);
            blue = blue || pixel == QColor(Qt::blue);
        }
    }
    EXPECT_TRUE(linkColour);
    EXPECT_FALSE(blue);
    // A default palette removes the override, so the window follows the application's colours
    // again.
    about->setPalette(QPalette());
}

// A failure that no handler caught still never reaches Qt's event loop.
TEST(RadixApplicationTest, FailureInAnyEventIsReportedAndTheProgramGoesOn) {
    // Stands for any object whose event handler fails: whatever event it receives, it throws
    // instead of returning.
    class Throwing : public QObject {
    public:
        bool event(QEvent*) override { throw std::runtime_error("from an event"); }
    } thrower;
    testing::ScriptedToolkit toolkit;
    // The cast is unchecked, so the test needs a main() that created a RadixApplication and not a
    // plain QApplication.
    auto* app = static_cast<RadixApplication*>(qApp);
    app->SetToolkit(&toolkit);
    toolkit.ExpectMessage("from an event");
    QEvent event(QEvent::User);
    // The event goes through the application's own delivery, where the exception is caught. The
    // call must return normally, and false means that the event was not handled.
    EXPECT_FALSE(QCoreApplication::sendEvent(&thrower, &event));
    // The application outlives this test and would otherwise keep a pointer to a toolkit that is
    // destroyed at the end of it.
    app->SetToolkit(nullptr);
    // Stops the test if there is no message, because the next line reads the first element.
    ASSERT_EQ(toolkit.messages.size(), 1u);
    EXPECT_EQ(toolkit.messages[0].caption, kApplicationTitle);
}

}  // namespace
}  // namespace radix::ui
