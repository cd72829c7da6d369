// Every window and dialog of the program, walked with the same checks: whole texts, no
// overlapping controls, an accessible name on every control the focus reaches, the Tab cycle,
// and which action Enter and Space take on each focused control.

#include <QListWidget>
#include <QMessageBox>
#include <QRadioButton>
#include <QTabWidget>

#include "program_fixture.h"
#include "ui/admin/Admin.h"
#include "ui/common/about.h"
#include "ui/common/help_window.h"
#include "ui/common/qt_toolkit.h"
#include "ui/common/text.h"
#include "ui/results/results_main_window.h"
#include "ui/student/Razbor.h"
#include "ui/student/report_sending.h"
#include "window_checks.h"

namespace radix::ui {
namespace {

using testing::ControlsWithoutNames;
using testing::FocusWalk;
using testing::LayoutProblems;
using testing::WhenModal;

class WindowsTest : public testing::ProgramTest {
public:
    /// A window of the program, shown and active, in the state a user first meets it.
    struct Window {
        const char* name;
        std::function<QWidget*(WindowsTest&)> open;
    };

    /// The student window over a work that gives one task of each kind.
    QWidget* StudentWindow() {
        std::array<int, 15> counts;
        counts.fill(1);
        StartStudentMode(MakeWork("all.exm", counts));
        return form1();
    }
    /// Runs `check` on the window, and again with each other page of each of its page controls.
    static void OnEveryPage(QWidget* window, const std::function<void()>& check) {
        check();
        for (QTabWidget* pages : window->findChildren<QTabWidget*>()) {
            for (int page = 1; page < pages->count(); ++page) {
                SCOPED_TRACE(pages->tabText(page).toStdString());
                pages->setCurrentIndex(page);
                check();
            }
            pages->setCurrentIndex(0);
        }
    }
    /// The review of a finished work of one task of each kind, every answer "0".
    QWidget* Review() {
        StudentWindow();
        for (int kind = 1; kind <= kTaskKindCount; ++kind) {
            Answer("0");
        }
        return new TRazborDlg(form1()->taskRecord(), 1, form1());
    }
    QWidget* Shown(QWidget* window) {
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window)) << window->objectName().toStdString();
        // The platform may still be handing the activation over from the window it came from.
        EXPECT_TRUE(QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }))
            << window->objectName().toStdString();
        return window;
    }

    /// Each window a user can meet. A new window gets a line here.
    std::vector<Window> AllWindows() {
        return {
            {"mode dialog", [](WindowsTest& t) { return t.Shown(t.windows->modeDialog()); }},
            {"Parameters", [](WindowsTest& t) { return t.Shown(t.parameters()); }},
            {"student window", [](WindowsTest& t) { return t.Shown(t.StudentWindow()); }},
            {"administration window", [](WindowsTest& t) { return t.Shown(t.windows->form2()); }},
            {"About", [](WindowsTest& t) { return t.Shown(t.windows->aboutBox()); }},
            {"review", [](WindowsTest& t) { return t.Shown(t.Review()); }},
            {"help window",
             [](WindowsTest& t) { return t.Shown(ShowHelpWindow(t.windows->form2())); }},
            {"saving report",
             [](WindowsTest& t) { return t.Shown(NewSavingReportDialog(t.StudentWindow())); }},
        };
    }
};

TEST_F(WindowsTest, EveryTextIsWholeAndNoControlsOverlap) {
    for (const Window& window : AllWindows()) {
        SCOPED_TRACE(window.name);
        BuildWindows();
        QWidget* shown = window.open(*this);
        OnEveryPage(shown, [shown] { EXPECT_EQ(LayoutProblems(shown), QStringList()); });
    }
}

// The instruction, operands and prompt of every kind of task fit the student window.
TEST_F(WindowsTest, EveryKindOfTaskShowsWhole) {
    QWidget* window = StudentWindow();
    for (int kind = 1; kind <= kTaskKindCount; ++kind) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(LayoutProblems(window), QStringList());
        Answer("0");
    }
    EXPECT_EQ(ButtonText(), "Еще раз");
}

// With the largest numbers the administration window lets a teacher set (five digits), each
// kind's operands show whole: the binary ones are the longest.
TEST_F(WindowsTest, EveryKindOfTaskShowsWholeWithTheLargestNumbers) {
    QByteArray bytes;
    for (int kind = 1; kind <= kTaskKindCount; ++kind) {
        bytes += "3\r\n99999\r\n";
    }
    bytes += "10\r\n8\r\n5\r\n3\r\nresult.dat\r\n";
    StartStudentMode(WriteFile("largest.exm", bytes));
    QWidget* window = form1();
    for (int task = 1; task <= 3 * kTaskKindCount; ++task) {
        SCOPED_TRACE(task);
        EXPECT_EQ(LayoutProblems(window), QStringList());
        Answer("0");
    }
    EXPECT_EQ(ButtonText(), "Еще раз");
}

// The boxes Qt lays out itself, with the program's longest texts.
TEST_F(WindowsTest, MessageBoxesShowTheirTextsWhole) {
    const MessageRequest requests[] = {
        {"Заданный файл не является корректным файлом проверочной работы", "Ошибка",
         MessageIcon::Error, Ok, Ok, Ok},
        {"Вы действительно хотите выйти?", "Уверены?", MessageIcon::Question, Ok | Cancel, Ok,
         Cancel},
        {"Сохранить изменения?", "Администрирование", MessageIcon::Warning, Yes | No | Cancel, Yes,
         Cancel},
        {"Сохранить файл не удалось", "Ошибка", MessageIcon::Error, Ok, Ok, Ok},
        {"Файл сохранён, но ученики не смогут открыть его как проверочную работу: строка 31: "
         "не число",
         "Администрирование", MessageIcon::Warning, Ok, Ok, Ok},
        // The longest: a report that the class's folder refused, kept in the documents.
        {"Не удалось записать результат в файл \"/srv/класс/7А/контрольные/результаты.dat\": "
         "доступ запрещён: нет права на запись в этот файл или в его папку\n\nОтчёт сохранён на "
         "этом компьютере в папке «/home/ученик/Документы/результаты.dat.отчёты». Программа "
         "отправит его ещё раз вместе со следующим отчётом в этот файл результатов и при "
         "следующем запуске в режиме «Выполнить работу». Если отправить его не удастся, "
         "передайте эту папку учителю.",
         "Системы счисления: перевод и вычисления", MessageIcon::Error, Ok, Ok, Ok},
    };
    QtToolkit real;
    for (const MessageRequest& request : requests) {
        SCOPED_TRACE(request.text.toStdString());
        WhenModal([](QWidget* box) {
            EXPECT_EQ(LayoutProblems(box), QStringList());
            QTest::keyClick(box, Qt::Key_Escape);
        });
        real.ShowMessage(windows->modeDialog(), request);
    }
}

TEST_F(WindowsTest, EveryControlTheFocusReachesHasAnAccessibleName) {
    for (const Window& window : AllWindows()) {
        SCOPED_TRACE(window.name);
        BuildWindows();
        QWidget* shown = window.open(*this);
        OnEveryPage(shown, [shown] { EXPECT_EQ(ControlsWithoutNames(shown), QStringList()); });
    }
    // A field that one label cannot describe takes the texts of its row.
    auto accessibleName = [this](const char* field) {
        return QAccessible::queryAccessibleInterface(Find(windows->form2(), field))
            ->text(QAccessible::Name);
    };
    EXPECT_EQ(accessibleName("Edit1"), "Перевод из двоичной в десятичную систему счисления: Всего");
    EXPECT_EQ(accessibleName("Edit30"),
              "Умножение в шестнадцатеричной системе счисления: Максимальный ответ");
    EXPECT_EQ(accessibleName("Edit35"), "Результаты выполнения работы записать в файл:");
}

TEST_F(WindowsTest, TabGoesRoundInOrderAndShiftTabBack) {
    // The administration window's pages: each page's fields in their order, then the button
    // and the tab bar, whichever page is shown.
    auto adminPage = [](int first, int last) {
        QStringList cycle;
        for (int number = first; number <= last; ++number) {
            cycle << QStringLiteral("Edit%1").arg(number);
        }
        return cycle + QStringList{"Button1", "XPPageControl1/QTabBar"};
    };
    struct Case {
        const char* window;
        QStringList cycle;  // from the control focused when the window opens
        int page = -1;      // a page of the window's tabs shown first, its first field focused
    } cases[] = {
        // Tab reaches the checked one of the two radio buttons; the arrows move between them.
        {"mode dialog", {"OKBtn", "CancelBtn", "XPRadioButton1"}},
        {"Parameters", {"Edit1", "Edit2", "Edit3", "OKBtn", "CancelBtn", "XPPageControl1/QTabBar"}},
        {"student window", {"Edit1", "Button1", "Button2"}},
        {"administration window",
         {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6", "Edit7", "Edit8", "Edit9", "Edit10",
          "Edit11", "Edit12", "Button1", "XPPageControl1/QTabBar"}},
        {"administration window", adminPage(13, 30), 1},
        {"administration window", adminPage(31, 34), 2},
        {"administration window", adminPage(35, 35), 3},
        // The links of the About window take the focus too.
        {"About", {"OKButton", "Label4", "Label2"}},
        {"review", {"ListView1", "Memo1", "Button1"}},
    };
    std::vector<Window> all = AllWindows();
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1, page %2").arg(c.window).arg(c.page + 1).toStdString());
        BuildWindows();
        auto window = std::find_if(all.begin(), all.end(), [&](const Window& w) {
            return QString::fromLatin1(w.name) == QString::fromLatin1(c.window);
        });
        ASSERT_NE(window, all.end());
        QWidget* shown = window->open(*this);
        if (c.page >= 0) {
            auto* pages = shown->findChild<QTabWidget*>("XPPageControl1");
            ASSERT_NE(pages, nullptr);
            pages->setCurrentIndex(c.page);
            auto* first = shown->findChild<QWidget*>(c.cycle.front());
            ASSERT_NE(first, nullptr);
            first->setFocus();
        }
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(testing::Describe(QApplication::focusWidget()), c.cycle.front());
        QStringList forward = c.cycle.mid(1) + QStringList{c.cycle.front()};
        EXPECT_EQ(FocusWalk(shown, Qt::Key_Tab, static_cast<int>(c.cycle.size())), forward);
        QStringList expected;
        for (qsizetype i = c.cycle.size() - 1; i >= 0; --i) {
            expected << c.cycle[(i + c.cycle.size()) % c.cycle.size()];
        }
        // Backwards from the first control: the last, then on towards the first.
        EXPECT_EQ(FocusWalk(shown, Qt::Key_Backtab, static_cast<int>(c.cycle.size())), expected);
    }
}

// In the help window Tab also goes from link to link inside the page, as a browser does, so
// the page is one stop however many links it has.
TEST_F(WindowsTest, TabGoesRoundTheHelpWindowAndThroughThePagesLinks) {
    BuildWindows();
    QWidget* shown = Shown(ShowHelpWindow(windows->form2()));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    const QStringList cycle = {"HomeButton", "HelpTabs/QTabBar", "ContentsList", "HelpBrowser",
                               "CloseButton"};
    EXPECT_EQ(testing::Describe(QApplication::focusWidget()), cycle.front());
    // The stops met from the focus on, each once however many links it has.
    auto stops = [&](Qt::Key key) {
        QStringList walked = {testing::Describe(QApplication::focusWidget())};
        walked += testing::FocusWalk(shown, key, 40);
        QStringList distinct;
        for (const QString& stop : walked) {
            if (distinct.isEmpty() || distinct.last() != stop) {
                distinct << stop;
            }
        }
        return distinct.mid(0, cycle.size() + 1);
    };
    EXPECT_EQ(stops(Qt::Key_Tab), cycle + QStringList{cycle.front()});
    shown->findChild<QWidget*>("HomeButton")->setFocus();
    EXPECT_EQ(stops(Qt::Key_Backtab),
              (QStringList{"HomeButton", "CloseButton", "HelpBrowser", "ContentsList",
                           "HelpTabs/QTabBar", "HomeButton"}));
}

TEST(KeptOnScreenTest, MovedJustEnoughToStayWithinTheArea) {
    const QRect area(0, 0, 640, 512);
    struct Case {
        const char* name;
        QRect outer;
        QPoint place;
    } cases[] = {
        {"FitsWhereItIs", {167, 112, 399, 300}, {167, 112}},
        {"TooLow", {167, 112, 399, 526}, {167, 0}},
        {"TooFarRight", {300, 10, 399, 300}, {241, 10}},
        {"LargerThanTheArea", {167, 112, 800, 700}, {0, 0}},
        {"OffTheTopLeft", {-20, -5, 100, 100}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeptOnScreen(c.outer, area), c.place);
    }
    EXPECT_EQ(KeptOnScreen({10, 10, 100, 100}, {50, 40, 640, 480}), QPoint(50, 40));
}

// Run again by CTest at a scale factor of 2 on a 1280 x 1024 screen, where the fixed places
// would run off the screen.
TEST_F(WindowsTest, MainWindowsStayWithinTheScreen) {
    for (QWidget* window :
         {static_cast<QWidget*>(windows->form2()), static_cast<QWidget*>(form1())}) {
        SCOPED_TRACE(window->objectName().toStdString());
        QRect available = window->screen()->availableGeometry();
        QRect outer(window->pos(), window->size() + QSize(6, 31));
        // Within the area along each side, or at its start where the window is the larger.
        bool across = outer.left() >= available.left() && outer.right() <= available.right();
        bool down = outer.top() >= available.top() && outer.bottom() <= available.bottom();
        EXPECT_TRUE(across || outer.left() == available.left());
        EXPECT_TRUE(down || outer.top() == available.top());
        EXPECT_TRUE(across && down
                        ? true
                        : outer.width() > available.width() || outer.height() > available.height())
            << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height()
            << " in " << available.width() << "x" << available.height();
    }
    if (windows->form2()->screen()->availableGeometry().height() >= 800) {
        EXPECT_EQ(windows->form2()->pos(), QPoint(167, 112));
        EXPECT_EQ(form1()->pos(), QPoint(194, 116));
    }
}

// Run by CTest on screens of 800 x 600 and 1024 x 768, and at a scale factor of 2 on 1280 x
// 1024: every window, frame included, lies within the screen's available area, and a window
// that has an owner opens over it.
TEST_F(WindowsTest, EveryWindowFitsTheScreenItOpensOn) {
    std::vector<Window> all = AllWindows();
    all.push_back({"results window", [](WindowsTest& t) {
                       QWidget* owner = t.Shown(t.windows->form2());
                       auto* results = new ResultsMainWindow(t.toolkit, t.toolkit, owner);
                       results->setAttribute(Qt::WA_DeleteOnClose);
                       return t.Shown(results);
                   }});
    for (const Window& window : all) {
        SCOPED_TRACE(window.name);
        BuildWindows();
        QWidget* shown = window.open(*this);
        QCoreApplication::processEvents();
        const QRect available = shown->screen()->availableGeometry();
        const QRect outer(shown->pos(), shown->size() + FrameAllowance());
        EXPECT_TRUE(available.contains(outer))
            << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height()
            << " in " << available.width() << "x" << available.height();
        QWidget* owner = shown->parentWidget();
        if (owner != nullptr && owner->isVisible()) {
            EXPECT_TRUE(outer.intersects(owner->frameGeometry()));
        }
        shown->hide();
    }
}

// However small the screen leaves the administration window, Tab brings each field and the
// button of each page into view.
TEST_F(WindowsTest, EveryAdministrationFieldIsInViewWhenFocusedOnTheScreen) {
    QWidget* window = Shown(windows->form2());
    auto* pages = Find<QTabWidget>(window, "XPPageControl1");
    const int firstFields[] = {1, 13, 31, 35};
    const int lastFields[] = {12, 30, 34, 35};
    for (int page = 0; page < pages->count(); ++page) {
        SCOPED_TRACE(page);
        pages->setCurrentIndex(page);
        Find(window, QStringLiteral("Edit%1").arg(firstFields[page]).toLatin1())
            ->setFocus(Qt::TabFocusReason);
        for (int step = firstFields[page]; step <= lastFields[page] + 1; ++step) {
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            SCOPED_TRACE(testing::Describe(focus).toStdString());
            EXPECT_EQ(focus->visibleRegion(), QRegion(focus->rect()));
            const QRect place(focus->mapTo(window, QPoint()), focus->size());
            EXPECT_TRUE(window->rect().contains(place));
            QTest::keyClick(focus, Qt::Key_Tab);
        }
    }
}

TEST_F(WindowsTest, EnterPressesTheFocusedButtonElseTheDefaultOne) {
    struct Case {
        const char* name;
        std::function<QWidget*(WindowsTest&)> open;
        const char* focus;
        Qt::Key key;
        std::function<void(WindowsTest&)> expectations;  // scripted before the key
        std::function<void(WindowsTest&, QWidget*)> check;
    };
    auto modeDialog = [](WindowsTest& t) {
        QWidget* dialog = t.Shown(t.windows->modeDialog());
        t.Find<QRadioButton>(dialog, "XPRadioButton2")->setChecked(true);
        return dialog;
    };
    auto administrationShown = [](WindowsTest& t, QWidget*) {
        EXPECT_TRUE(t.windows->form2()->isVisible());
        EXPECT_EQ(t.programEnds, 0);
    };
    auto programEnded = [](WindowsTest& t, QWidget*) {
        EXPECT_EQ(t.programEnds, 1);
        EXPECT_FALSE(t.windows->form2()->isVisible());
    };
    auto parameters = [](WindowsTest& t) {
        QWidget* dialog = t.Shown(t.parameters());
        testing::TypeText(t.Find(dialog, "Edit1"), "Петров");
        return dialog;
    };
    auto textsKept = [](WindowsTest& t, QWidget* dialog) {
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(t.parameters()->result(), QDialog::Accepted);
        EXPECT_EQ(t.Find<QLineEdit>(dialog, "Edit1")->text(), "Петров");
    };
    auto textsRestored = [](WindowsTest& t, QWidget* dialog) {
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(t.parameters()->result(), QDialog::Rejected);
        EXPECT_EQ(t.Find<QLineEdit>(dialog, "Edit1")->text(), "");
    };
    auto student = [](WindowsTest& t) {
        t.StartStudentMode(t.MakeWork("work.exm", {5}));
        return t.Shown(t.form1());
    };
    auto answerCounted = [](WindowsTest& t, QWidget*) {
        EXPECT_EQ(t.form1()->run().answeredCount, 1);
    };
    auto exitAsked = [](WindowsTest& t) {
        t.toolkit.ExpectMessage("Вы действительно хотите выйти?", Cancel);
    };
    auto stillOpen = [](WindowsTest& t, QWidget* window) {
        EXPECT_TRUE(t.toolkit.AllAnswered());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(t.form1()->run().answeredCount, 0);
    };
    auto administration = [](WindowsTest& t) { return t.Shown(t.windows->form2()); };
    auto about = [](WindowsTest& t) { return t.Shown(t.windows->aboutBox()); };
    auto closed = [](WindowsTest&, QWidget* window) { EXPECT_FALSE(window->isVisible()); };
    const Case cases[] = {
        {"ModeOk", modeDialog, "OKBtn", Qt::Key_Return, {}, administrationShown},
        {"ModeExit", modeDialog, "CancelBtn", Qt::Key_Return, {}, programEnded},
        {"ModeExitKeypadEnter", modeDialog, "CancelBtn", Qt::Key_Enter, {}, programEnded},
        {"ModeExitSpace", modeDialog, "CancelBtn", Qt::Key_Space, {}, programEnded},
        {"ModeRadioGivesTheDefault",
         modeDialog,
         "XPRadioButton2",
         Qt::Key_Return,
         {},
         administrationShown},
        {"ParametersOk", parameters, "OKBtn", Qt::Key_Return, {}, textsKept},
        {"ParametersCancel", parameters, "CancelBtn", Qt::Key_Return, {}, textsRestored},
        {"ParametersCancelSpace", parameters, "CancelBtn", Qt::Key_Space, {}, textsRestored},
        {"ParametersFieldGivesTheDefault", parameters, "Edit3", Qt::Key_Return, {}, textsKept},
        {"StudentSubmit", student, "Button1", Qt::Key_Return, {}, answerCounted},
        {"StudentSubmitSpace", student, "Button1", Qt::Key_Space, {}, answerCounted},
        {"StudentAnswerField", student, "Edit1", Qt::Key_Return, {}, answerCounted},
        {"StudentExit", student, "Button2", Qt::Key_Return, exitAsked, stillOpen},
        {"AdministrationExit",
         administration,
         "Button1",
         Qt::Key_Return,
         {},
         [](WindowsTest& t, QWidget* window) {
             EXPECT_FALSE(window->isVisible());
             EXPECT_EQ(t.programEnds, 1);
         }},
        {"AboutOk", about, "OKButton", Qt::Key_Return, {}, closed},
        {"ReviewClose",
         [](WindowsTest& t) { return t.Shown(t.Review()); },
         "Button1",
         Qt::Key_Return,
         {},
         closed},
        {"HelpHome",
         [](WindowsTest& t) {
             QWidget* help = t.Shown(ShowHelpWindow(t.windows->form2()));
             auto* contents = t.Find<QListWidget>(help, "ContentsList");
             emit contents->itemActivated(contents->item(3));
             EXPECT_NE(static_cast<HelpWindow*>(help)->currentPage(), "index.html");
             return help;
         },
         "HomeButton",
         Qt::Key_Return,
         {},
         [](WindowsTest&, QWidget* help) {
             EXPECT_EQ(static_cast<HelpWindow*>(help)->currentPage(), "index.html");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuildWindows();
        QWidget* window = c.open(*this);
        QWidget* focus = Find(window, c.focus);
        focus->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), focus);
        if (c.expectations) {
            c.expectations(*this);
        }
        if (c.key == Qt::Key_Enter) {
            QTest::keyClick(focus, c.key, Qt::KeypadModifier);
        } else {
            QTest::keyClick(focus, c.key);
        }
        c.check(*this, window);
        toolkit.ExpectAllAnswered();
    }
}

}  // namespace
}  // namespace radix::ui
