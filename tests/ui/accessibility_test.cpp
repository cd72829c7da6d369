// What a screen reader is given: the whole task in the answer field, what is told after each
// answer, the counts and the grade with their values; the administration window by its own
// name, its pages by theirs, its fields' text whole; the help window as a window that the
// keyboard leaves, whose links are links; About's links as links and its pictures by name, and
// a banner whose text can be read.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <map>

#include "core/text/cp1251.h"
#include "program_fixture.h"
#include "ui/admin/Admin.h"
#include "ui/common/about.h"
#include "ui/common/help_window.h"
#include "ui/common/link_label.h"
#include "ui/common/screen_reader.h"
#include "ui/common/text.h"
#include "ui/student/Razbor.h"
#include "ui/student/spoken_task.h"

namespace radix::ui {
namespace {

/// The names of the accessible tree under `root`, depth first.
QStringList AccessibleNames(QAccessibleInterface* root) {
    QStringList names;
    // A null interface gives an empty list, which lets the recursion below pass on each child
    // without checking it.
    if (root == nullptr) {
        return names;
    }
    names << root->text(QAccessible::Name);
    for (int i = 0; i < root->childCount(); ++i) {
        names += AccessibleNames(root->child(i));
    }
    return names;
}

// Asks the accessibility interface, as a screen reader would, so a name that Qt derives from a
// label or the text counts too. The widget must have such an interface.
QString NameOf(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

class AccessibilityTest : public testing::ProgramTest {};

TEST_F(AccessibilityTest, StudentWindowTellsTheCountsTheGradeAndTheEndOfTheWork) {
    // Before any work: the answer field says what it is for.
    EXPECT_EQ(NameOf(Find(form1(), "Edit1")), "Ответ");

    // Three tasks, grades 5 for 3, 4 for 2.
    StartStudentMode(MakeWork("work.exm", {3}, {3, 2, 1, 0}));
    // The whole task, the maximum 0 giving the number 0.
    const QString task =
        "Переведите число в двоичной системе счисления в десятичную систему счисления. Число в "
        "двоичной системе счисления: 0. Введите это число в десятичной системе счисления";
    EXPECT_EQ(NameOf(Find(form1(), "Edit1")), task);
    EXPECT_EQ(TextLastTold(form1()), "");
    auto* status = Find<QLabel>(form1(), "XPStatusBar1Panel");
    EXPECT_EQ(status->text(), "Выполнение работы");
    Answer("0");
    Answer("1");
    EXPECT_EQ(NameOf(Find(form1(), "Label6")), "Выполнено заданий: 2");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(Find(form1(), "Edit1"))
                  ->text(QAccessible::Description),
              "Выполнено заданий: 2. Из них выполнено правильно: 1.");
    // Told after each answer without moving the focus: the counts, then the next task.
    EXPECT_EQ(TextLastTold(form1()),
              "Выполнено заданий: 2. Из них выполнено правильно: 1. " + task);
    EXPECT_EQ(status->text(), "Выполнение работы");
    Answer("0");
    EXPECT_EQ(ButtonText(), "Еще раз");
    EXPECT_EQ(TextLastTold(form1()),
              "Выполнено заданий: 3. Из них выполнено правильно: 2. Работа завершена. "
              "Рекомендуемая оценка: 4. Кнопка «Еще раз» начинает работу заново.");

    QStringList names = AccessibleNames(QAccessible::queryAccessibleInterface(form1()));
    for (const char* told :
         {"Выполнено заданий: 3", "Из них выполнено правильно: 2", "Рекомендуемая оценка: 4"}) {
        EXPECT_TRUE(names.contains(told)) << told << "\n" << names.join("|").toStdString();
    }
    EXPECT_EQ(status->text(), "Работа завершена. Рекомендуемая оценка: 4");
    // Told by the focused answer field.
    QWidget* field = Find(form1(), "Edit1");
    EXPECT_EQ(form1()->focusWidget(), field);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Description),
              "Работа завершена. Рекомендуемая оценка: 4. Кнопка «Еще раз» начинает работу "
              "заново.");

    // The next press starts the work again, and the status bar says so.
    QTest::keyClick(Find(form1(), "Button1"), Qt::Key_Return);
    EXPECT_EQ(status->text(), "Выполнение работы");
    EXPECT_EQ(NameOf(Find(form1(), "Label10")), "Рекомендуемая оценка");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Description), "");
    EXPECT_EQ(TextLastTold(form1()), "Работа начата заново. " + task);
}

TEST(SpokenNumberTest, DigitsOtherThanDecimalAreSpokenOneByOneInGroupsOfFour) {
    struct Case {
        const char* digits;
        int base;
        const char* spoken;
    };
    const Case cases[] = {
        {"0", 2, "0"},
        {"1011", 2, "1 0 1 1"},
        {"10110", 2, "1, 0 1 1 0"},
        {"1111111111111111111111111111111", 2,
         "1 1 1, 1 1 1 1, 1 1 1 1, 1 1 1 1, 1 1 1 1, 1 1 1 1, 1 1 1 1, 1 1 1 1"},
        {"777", 8, "7 7 7"},
        {"7FFFFFFF", 16, "7 F F F, F F F F"},
        {"2147483647", 10, "2147483647"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SpokenNumber(c.digits, c.base), c.spoken) << c.digits;
    }
}

TEST(SpokenTaskTest, BothOperandsInTheirBaseAndTheDecimalNumberWhole) {
    Task sum{TaskKind::HexAdd,
             Utf8ToCp1251("Найдите сумму чисел в шестнадцатеричной системе счисления."),
             Utf8ToCp1251("Числа в шестнадцатеричной системе счисления:"),
             "1F",
             "A",
             true,
             Utf8ToCp1251("Введите сумму этих чисел в шестнадцатеричной системе счисления:"),
             "29"};
    EXPECT_EQ(SpokenTask(sum),
              "Найдите сумму чисел в шестнадцатеричной системе счисления. Числа в "
              "шестнадцатеричной системе счисления: 1 F и A. Введите сумму этих чисел в "
              "шестнадцатеричной системе счисления");
    Task fromDecimal{TaskKind::DecToBin,
                     Utf8ToCp1251("Переведите."),
                     Utf8ToCp1251("Число в десятичной системе счисления:"),
                     "1011",
                     "",
                     false,
                     Utf8ToCp1251("Введите:"),
                     "1111110011"};
    EXPECT_EQ(SpokenTask(fromDecimal),
              "Переведите. Число в десятичной системе счисления: 1011. Введите");
}

TEST_F(AccessibilityTest, TeachersWindowIsHeardByItsNameItsPagesAndItsFieldsWholeValues) {
    QWidget* admin = windows->form2();
    // Its caption stays the program's title.
    EXPECT_EQ(admin->windowTitle(), kApplicationTitle);
    EXPECT_EQ(NameOf(admin), "Администрирование");
    EXPECT_EQ(NameOf(form1()), kApplicationTitle);

    // Each page is a page named by its tab.
    auto* pages = Find<QTabWidget>(admin, "XPPageControl1");
    for (int i = 0; i < pages->count(); ++i) {
        QAccessibleInterface* page = QAccessible::queryAccessibleInterface(pages->widget(i));
        EXPECT_EQ(page->role(), QAccessible::PageTab) << i;
        EXPECT_EQ(page->text(QAccessible::Name), pages->tabText(i)) << i;
    }

    // A field's text is one run of attributes, so that a reader reads it whole.
    auto* field = Find<QLineEdit>(admin, "Edit2");
    field->setText("20");
    field->selectAll();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);
    EXPECT_EQ(accessible->text(QAccessible::Value), "20");
    EXPECT_EQ(accessible->text(QAccessible::Name),
              "Перевод из двоичной в десятичную систему счисления: Максимальное число");
    EXPECT_TRUE(accessible->state().editable);
    QAccessibleTextInterface* text = accessible->textInterface();
    ASSERT_NE(text, nullptr);
    for (int offset : {0, 1}) {
        int start = -1, end = -1;
        text->attributes(offset, &start, &end);
        EXPECT_EQ(start, 0) << offset;
        EXPECT_EQ(end, 2) << offset;
    }
    int start = -1, end = -1;
    EXPECT_EQ(text->textAtOffset(1, QAccessible::LineBoundary, &start, &end), "20");
    ASSERT_EQ(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    EXPECT_EQ(text->text(start, end), "20");
    EXPECT_EQ(text->cursorPosition(), 2);
    // A reader that edits the field edits its text.
    accessible->editableTextInterface()->replaceText(0, 1, "3");
    EXPECT_EQ(field->text(), "30");
    // The fields of the other windows are the same.
    EXPECT_NE(QAccessible::queryAccessibleInterface(Find(parameters(), "Edit1"))->textInterface(),
              nullptr);
}

// Each case closes the window by another route from the keyboard, and the outcome checked is the
// same: the window is no longer visible.
TEST_F(AccessibilityTest, HelpWindowIsAWindowThatTheKeyboardLeaves) {
    struct Case {
        const char* name;
        std::function<void(QWidget*)> leave;
    } cases[] = {
        {"Esc", [](QWidget* help) { QTest::keyClick(help->focusWidget(), Qt::Key_Escape); }},
        {"CtrlW",
         [](QWidget* help) {
             QTest::keyClick(help->focusWidget(), Qt::Key_W, Qt::ControlModifier);
         }},
        {"EscFromTheSearchField",
         [](QWidget* help) {
             // A text field may take keys for itself, so Esc is tried with the focus there as
             // well.
             QWidget* search = help->findChild<QWidget*>("SearchEdit");
             search->setFocus();
             QTest::keyClick(search, Qt::Key_Escape);
         }},
        {"CloseButton",
         [](QWidget* help) {
             auto* close = help->findChild<QPushButton*>("CloseButton");
             // A failed assertion returns from this lambda alone; the caller goes on and then also
             // finds the window still visible.
             ASSERT_NE(close, nullptr);
             EXPECT_EQ(close->text(), "Закрыть");
             close->setFocus();
             QTest::keyClick(close, Qt::Key_Return);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget owner;
        HelpWindow* help = ShowHelpWindow(&owner);
        // Focus and key presses are reliable in an active window only, so activation is awaited
        // before them.
        ASSERT_TRUE(QTest::qWaitForWindowActive(help));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(help)->role(), QAccessible::Window);
        ASSERT_NE(help->focusWidget(), nullptr);
        c.leave(help);
        EXPECT_FALSE(help->isVisible());
    }
}

TEST_F(AccessibilityTest, HelpPageTellsTheLinkTheKeyboardIsOn) {
    QWidget owner;
    HelpWindow* help = ShowHelpWindow(&owner);
    ASSERT_TRUE(QTest::qWaitForWindowActive(help));
    auto* page = help->findChild<HelpBrowser*>("HelpBrowser");
    page->setFocus(Qt::TabFocusReason);
    // Tab inside the page goes to its first link.
    QTest::keyClick(page, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), page);
    const QString link = page->textCursor().selectedText();
    ASSERT_FALSE(link.isEmpty());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(page);
    EXPECT_EQ(accessible->text(QAccessible::Description), "Ссылка: " + link.simplified());
    // A document whose text, caret and selection a reader follows.
    EXPECT_EQ(accessible->role(), QAccessible::Document);
    QAccessibleTextInterface* text = accessible->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(0, text->characterCount()), page->toPlainText());
    EXPECT_EQ(text->cursorPosition(), page->textCursor().position());
    // The link the keyboard is on is a link of the page, not text selected.
    EXPECT_EQ(text->selectionCount(), 0);
    ASSERT_EQ(accessible->childCount(), 1);
    QAccessibleInterface* told = accessible->child(0);
    EXPECT_EQ(told->role(), QAccessible::Link);
    EXPECT_EQ(told->text(QAccessible::Name), link.simplified());
    EXPECT_EQ(told->parent(), accessible);
    EXPECT_EQ(accessible->indexOfChild(told), 0);
    // The next link is another one, met as a new focus.
    QTest::keyClick(page, Qt::Key_Tab);
    const QString next = page->textCursor().selectedText();
    ASSERT_NE(next, link);
    ASSERT_EQ(accessible->childCount(), 1);
    EXPECT_NE(accessible->child(0), told);
    EXPECT_EQ(accessible->child(0)->text(QAccessible::Name), next.simplified());
    // Text selected by hand is selected text again.
    QTextCursor cursor = page->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    page->setTextCursor(cursor);
    int start = -1, end = -1;
    ASSERT_EQ(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    EXPECT_EQ(text->text(start, end), page->toPlainText().left(5));
}

TEST_F(AccessibilityTest, AboutsLinksAreLinksTheKeyboardFollowsAndItsPicturesHaveNames) {
    QWidget* about = windows->aboutBox();
    about->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(about));
    struct Case {
        const char* control;
        QString opened;
    } cases[] = {
        {"Label4", kWebAddress},
        {"Label2", "MailTo: " + kMailAddress},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        auto* link = Find<LinkLabel>(about, c.control);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(link);
        EXPECT_EQ(accessible->role(), QAccessible::Link);
        EXPECT_EQ(accessible->text(QAccessible::Name), link->text());
        EXPECT_TRUE(link->focusPolicy() & Qt::TabFocus);
        // A button in a dialog often takes Return and a link often ignores Space, so both keys are
        // tried. The list is emptied before each press, and the comparison with one element means
        // that the address was opened exactly once.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
            toolkit.opened.clear();
            link->setFocus(Qt::TabFocusReason);
            QTest::keyClick(link, key);
            EXPECT_EQ(toolkit.opened, std::vector<QString>{c.opened});
            // Return must follow the link and not also close the window.
            EXPECT_TRUE(about->isVisible());
        }
        toolkit.opened.clear();
        // The route a screen reader takes to activate the link, with no key press involved.
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(toolkit.opened, std::vector<QString>{c.opened});
    }
    for (const char* picture : {"Image1", "Image2"}) {
        QAccessibleInterface* accessible =
            QAccessible::queryAccessibleInterface(Find(about, picture));
        EXPECT_EQ(accessible->role(), QAccessible::Graphic) << picture;
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << picture;
    }
}

// Relative luminance of an sRGB colour, from 0 for black to 1 for white. Each channel is first
// made linear: 10 / 255 is about 0.039 and takes the straight part, 11 / 255 is about 0.043 and
// takes the curve. The weights differ since the eye is most sensitive to green and least to blue.
double Luminance(QRgb colour) {
    auto linear = [](int channel) {
        double value = channel / 255.0;
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) +
           0.0722 * linear(qBlue(colour));
}

// The ratio does not depend on the order of the colours: equal ones give 1, black and white (1 +
// 0.05) / (0 + 0.05) = 21. The 0.05 also keeps the divisor above zero.
double Contrast(QRgb a, QRgb b) {
    double light = std::max(Luminance(a), Luminance(b));
    double dark = std::min(Luminance(a), Luminance(b));
    return (light + 0.05) / (dark + 0.05);
}

// The banner as the About window draws it: each of its texts, taken at its strongest pixel,
// stands out from the ground by at least 4.5 to 1.
TEST_F(AccessibilityTest, BannerTextsStandOutFromTheirGround) {
    QWidget* about = windows->aboutBox();
    about->show();
    // RGB32 carries no transparency, so equal colours make equal keys in the count below.
    QImage drawn = Find(about, "Image2")->grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, int> counts;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            ++counts[drawn.pixel(x, y)];
        }
    }
    // The ground is taken to be the most frequent colour, which holds as long as no single text or
    // picture colour covers more pixels than it does.
    const QRgb ground = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                            return a.second < b.second;
                        })->first;
    // Places are x, y, width and height in pixels of the drawn banner and must be moved along with
    // the texts. The first spans x 4 to 75 and y 6 to 33.
    struct Text {
        const char* name;
        QRect place;
    } texts[] = {
        {"Radix", {4, 6, 72, 28}},
        {"255 = FF (16)", {82, 6, 110, 13}},
        {"1010 + 11 = 1101 (2)", {82, 22, 120, 13}},
    };
    for (const Text& text : texts) {
        SCOPED_TRACE(text.name);
        double strongest = 0;
        // For a QRect, bottom() and right() are the last row and column inside it, so both loops
        // include them. Smoothed edges blend into the ground, which is why the strongest pixel
        // counts and not an average.
        for (int y = text.place.top(); y <= text.place.bottom(); ++y) {
            for (int x = text.place.left(); x <= text.place.right(); ++x) {
                strongest = std::max(strongest, Contrast(drawn.pixel(x, y), ground));
            }
        }
        EXPECT_GE(strongest, 4.5);
    }
}

// The review of a work of one task of each kind, every other answer wrong: each task's text
// shows whole in its column, at the review's width and in a narrow review, and each mark has
// a colour that reads on the list and an icon beside its word.
TEST_F(AccessibilityTest, ReviewShowsEachTaskWholeAndMarksWithColourAndIcon) {
    std::array<int, 15> counts;
    counts.fill(1);
    StartStudentMode(MakeWork("all.exm", counts));
    for (int kind = 1; kind <= kTaskKindCount; ++kind) {
        Answer(kind % 2 == 0 ? "1" : "0");
    }
    TRazborDlg review(form1()->taskRecord(), 1, form1());
    review.show();
    auto* list = Find<QTreeWidget>(&review, "ListView1");
    // Item views leave this margin on each side of a cell's text. Without it the text would be
    // measured wider than it is drawn, and a line that wraps in the list could be missed.
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    for (int width : {800, 560}) {
        SCOPED_TRACE(width);
        review.resize(width, review.height());
        // Lets the resize reach the columns and rows before they are measured; otherwise the sizes
        // could be those of the previous width.
        QCoreApplication::processEvents();
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            QTreeWidgetItem* item = list->topLevelItem(row);
            const QRect cell = list->visualItemRect(item);
            const int column = list->header()->sectionSize(TaskColumn) - 2 * margin;
            // Wraps the text at the column's real width in a box too tall to matter, so the result
            // is the height that the whole text needs.
            const int needed = list->fontMetrics()
                                   .boundingRect(QRect(0, 0, column, 10000), Qt::TextWordWrap,
                                                 item->text(TaskColumn))
                                   .height();
            EXPECT_GE(cell.height(), needed) << item->text(TaskColumn).toStdString();
        }
    }
    const QColor ground = list->palette().color(QPalette::Base);
    std::map<QString, QColor> colours;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list->topLevelItem(row);
        const QColor colour = item->foreground(MarkColumn).color();
        EXPECT_FALSE(item->icon(MarkColumn).isNull()) << row;
        EXPECT_GE(Contrast(colour.rgb(), ground.rgb()), 4.5) << row;
        // Keyed by the mark's word, so two entries at the end mean that right and wrong answers
        // both occurred and no third mark did.
        colours[item->text(MarkColumn)] = colour;
    }
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_NE(colours["верно"], colours["неверно"]);
}

}  // namespace
}  // namespace radix::ui
