// The keyboard alone: the administration window's pages turned from wherever the focus is,
// and the menu bar showing which menu Alt has put the keyboard on.
#include <QDialog>
#include <QImage>
#include <QMenuBar>
#include <QTabWidget>

#include "program_fixture.h"
#include "ui/admin/Admin.h"
#include "window_checks.h"

namespace radix::ui {
namespace {

class KeyboardTest : public testing::ProgramTest {
public:
    // Keys and focus work only in an active window, and the window system may activate it some
    // time after the request; hence the wait before a test sets the focus.
    QWidget* Administration() {
        QWidget* window = windows->form2();
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return window;
    }
};

TEST_F(KeyboardTest, AdministrationPagesTurnWithCtrlTabAndCtrlPageKeysWhereverTheFocusIs) {
    // Pages count from 0 and there are four, so one step back from page 0 gives page 3. Focus in a
    // field moves to a field of the new page; focus on the button or the tab bar stays where it
    // was. Ctrl+Shift+Tab is written as Key_Backtab, the key Qt reports for it.
    struct Case {
        const char* name;
        const char* focus;  // where the focus is on the first page
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int page;
        const char* focusAfter;
    } cases[] = {
        {"CtrlTabFromAField", "Edit3", Qt::Key_Tab, Qt::ControlModifier, 1, "Edit13"},
        {"CtrlPageDownFromAField", "Edit1", Qt::Key_PageDown, Qt::ControlModifier, 1, "Edit13"},
        {"CtrlTabFromTheButton", "Button1", Qt::Key_Tab, Qt::ControlModifier, 1, "Button1"},
        {"CtrlShiftTabGoesRoundToTheLast", "Edit1", Qt::Key_Backtab,
         Qt::ControlModifier | Qt::ShiftModifier, 3, "Edit35"},
        {"CtrlPageUpGoesRoundToTheLast", "Edit12", Qt::Key_PageUp, Qt::ControlModifier, 3,
         "Edit35"},
        {"CtrlTabOnTheTabBar", "XPPageControl1/QTabBar", Qt::Key_Tab, Qt::ControlModifier, 1,
         "XPPageControl1/QTabBar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New windows for each case: all start on the first page, whatever page the last case
        // turned to.
        BuildWindows();
        QWidget* window = Administration();
        auto* pages = Find<QTabWidget>(window, "XPPageControl1");
        // A slash marks the tab bar, which is found by its type inside the page control; other
        // names are object names. Describe gives the same spelling back, so both columns can be
        // compared.
        QWidget* focus =
            QString(c.focus).contains('/') ? pages->findChild<QTabBar*>() : Find(window, c.focus);
        focus->setFocus(Qt::TabFocusReason);
        // Checked before the key is sent; otherwise a case could pass from a place other than the
        // one it names.
        ASSERT_EQ(QApplication::focusWidget(), focus);
        QTest::keyClick(focus, c.key, c.modifiers);
        EXPECT_EQ(pages->currentIndex(), c.page);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(testing::Describe(QApplication::focusWidget()), c.focusAfter);
    }
}

// A dialog over a dialog over the window: as each closes, the one under it has the keyboard.
TEST_F(KeyboardTest, TheWindowUnderADialogTakesTheKeyboardBackWhenItCloses) {
    QWidget* window = Administration();
    // The order of these two matters: inner is destroyed first and leaves its parent. The other
    // way round, outer would delete a child that lies on the stack.
    QDialog outer(window);
    QDialog inner(&outer);
    bool outerActiveAgain = false;
    // Each step is arranged before the exec that needs it, because exec returns only when its
    // dialog closes. The first step runs inside outer's loop, arranges the closing of inner and
    // then opens it.
    testing::WhenModal([&](QWidget*) {
        testing::WhenModal(
            [&](QWidget* dialog) {
                EXPECT_EQ(dialog, &inner);
                inner.accept();
            },
            &outer);
        inner.exec();
        // Measured while outer is still open, after inner has closed; accepting outer first would
        // leave nothing to measure.
        outerActiveAgain = QTest::qWaitForWindowActive(&outer, 1000);
        outer.accept();
    });
    outer.exec();
    EXPECT_TRUE(outerActiveAgain);
    EXPECT_TRUE(QTest::qWaitForWindowActive(window, 1000));
}

/// How many pixels of `colour` the widget shows within `area`.
int PixelsOf(QWidget* widget, const QRect& area, QColor colour) {
    // The widget is drawn into an image and colours are compared exactly, so blended edges of
    // letters do not count. The loops use the image's size, which on a scaled screen is larger
    // than that of the area.
    QImage image = widget->grab(area).toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += image.pixelColor(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

TEST_F(KeyboardTest, AltShowsTheFirstMenuMarked) {
    // The student's window needs a work under way; the administration window is then put through
    // the same steps.
    StartStudentMode(MakeWork("work.exm", {3}));
    for (QMainWindow* window :
         {static_cast<QMainWindow*>(form1()), static_cast<QMainWindow*>(windows->form2())}) {
        SCOPED_TRACE(window->objectName().toStdString());
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QMenuBar* bar = window->menuBar();
        QAction* first = bar->actions().front();
        const QRect item = bar->actionGeometry(first);
        const QColor marked = bar->palette().color(QPalette::Highlight);
        // The highlight colour must be absent at first, or finding it later would prove nothing.
        EXPECT_EQ(PixelsOf(bar, item, marked), 0);

        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // Alt is pressed and released with no other key between, which is what hands the keyboard
        // to the menu bar. Both events go to the control with the focus, as they would from a real
        // keyboard.
        QTest::keyPress(focus, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyRelease(focus, Qt::Key_Alt);
        EXPECT_TRUE(bar->hasFocus());
        EXPECT_EQ(bar->activeAction(), first);
        // More pixels than the item is wide: for an item 60 wide at least 61, so a line one pixel
        // thick along it is not enough.
        EXPECT_GT(PixelsOf(bar, item, marked), item.width());

        // Esc gives the keyboard back to the control that had it.
        QTest::keyClick(bar, Qt::Key_Escape);
        EXPECT_EQ(QApplication::focusWidget(), focus);
        // Hidden before the next round, so that this window does not compete with the other for
        // activation.
        window->hide();
    }
}

}  // namespace
}  // namespace radix::ui
