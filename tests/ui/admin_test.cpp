/*
 * Drives the administration window through its fields, menus and keys, and checks what it shows,
 * what it writes and which dialogs it raises. Each test gets a new window, a temporary folder and
 * a scripted toolkit that supplies the answers to message boxes and file dialogs and records the
 * requests. Answers must be queued before the action that needs them, because the dialogs are
 * answered while that action runs. Field numbers match the lines of a work file, so the texts of
 * the 35 fields can be compared directly with the lines written or read. Most tests turn on two
 * things: the modified flag, which decides whether the save question comes up, and the working
 * copy, which holds the parsed values.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <map>
#include <ostream>

#include "core/work/work_file.h"
#include "modal.h"
#include "scripted_toolkit.h"
#include "typing.h"
#include "ui/admin/Admin.h"
#include "ui/common/text.h"
#include "window_checks.h"

namespace radix::ui {
namespace {

using testing::ScriptedToolkit;
using testing::WhenModal;

// The exact text of the question asked before unsaved edits are dropped. It has to be queued for
// each New, Open or close made while the window is modified.
const QString kSaveQuestion = QStringLiteral("Сохранить изменения?");
// The first line of the message for a file that cannot be read as a work. The tests add
// "\nПричина: " and the reason, so the two parts are checked together.
const QString kInvalidFile =
    QStringLiteral("Заданный файл не является корректным файлом проверочной работы");
// The first line of the message for a failed save; a line with the reason follows it.
const QString kSaveFailed = QStringLiteral("Сохранить файл не удалось");

/// The 35 lines of a work file: the default work with some lines (numbered from 1) replaced.
QStringList WorkLines(const std::map<int, QString>& changes = {}) {
    QStringList lines;
    // Lines are counted from 1 so that the last one, the result file's name, is met at
    // kWorkFileLineCount. The other lines are numbers and default to 0.
    for (int line = 1; line <= kWorkFileLineCount; ++line) {
        lines << (line == kWorkFileLineCount ? QStringLiteral("result.dat") : QStringLiteral("0"));
    }
    for (const auto& [line, text] : changes) {
        // The key is a line number and must lie between 1 and kWorkFileLineCount, because the
        // index is not checked. Key 1 changes the first task count, key 35 the result name.
        lines[line - 1] = text;
    }
    return lines;
}

/// A work file's bytes: Windows-1251, CR LF after every line.
QByteArray WorkBytes(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines) {
        // The line end is added after the last line too, so a saved file must end with CR LF to
        // compare equal.
        bytes += QByteArray::fromStdString(ToCp1251(line)) + "\r\n";
    }
    return bytes;
}

// Pastes by the keyboard shortcut, so the text passes through the field's own key handling, as a
// user's paste would. The clipboard keeps the text afterwards.
void Paste(QWidget* widget, const QString& clipboard) {
    QApplication::clipboard()->setText(clipboard);
    QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
}

// Public, so that the tables of cases can act through it.
class AdminTest : public ::testing::Test {
public:
    // The window is shown for each test because focus, key presses and visibility are checked on
    // it.
    AdminTest() { window.show(); }
    // The help tests make the temporary folder the current one. Going back here, before the
    // members are destroyed, means the folder is no longer in use when QTemporaryDir removes it.
    ~AdminTest() override { QDir::setCurrent(previousDir_); }

    // Returns null after a failed check when the field does not exist, because a fatal assertion
    // cannot be used in a function that returns a value. Odd numbers up to 29 are counts and the
    // even ones up to 30 their bounds; 31 to 34 are thresholds and 35 is the result name.
    QLineEdit* Field(int number) {
        auto* field = window.findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(number));
        EXPECT_NE(field, nullptr) << "Edit" << number;
        return field;
    }
    // Gives the fields in file order, so the list can be compared with WorkLines without any
    // mapping.
    QStringList FieldTexts() {
        QStringList texts;
        for (int number = 1; number <= kWorkFileLineCount; ++number) {
            texts << Field(number)->text();
        }
        return texts;
    }
    /// Replaces a field's text by typing, as the teacher would.
    void Retype(int number, const QString& text) {
        // Without the selection the new text would join the old: "0" and "12" would give "012".
        Field(number)->selectAll();
        testing::TypeText(Field(number), text);
    }
    // Finds a menu item by its object name, so the tests don't depend on its caption. A missing
    // item ends this helper but not the test that called it.
    void Trigger(const char* item) {
        auto* action = window.findChild<QAction*>(QString::fromLatin1(item));
        ASSERT_NE(action, nullptr) << item;
        action->trigger();
    }
    QString Path(const QString& name) const { return dir.filePath(name); }
    // The file is closed when the local QFile goes out of scope, so its bytes are on disk before
    // the caller hands the path to the window.
    QString WriteWork(const QString& name, const QStringList& lines) {
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(WorkBytes(lines));
        return Path(name);
    }
    // The marker keeps a file that was never written apart from one that was written empty.
    QByteArray ReadBytes(const QString& name) const {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir;
    // The window is built with a reference to this toolkit, so the toolkit must be declared before
    // it. Members are destroyed in reverse order, and the toolkit therefore outlives the window.
    ScriptedToolkit toolkit;
    TForm2 window{toolkit};

private:
    // Holds the folder that was current when the test began, before any test body can change it.
    QString previousDir_ = QDir::currentPath();
};

// --- The window as the teacher sees it --------------------------------------------------

using AdminLayoutTest = AdminTest;

// A new window must match the default work in both its fields and its working copy, with the
// modified flag clear, or the first New or Open would ask to save edits nobody made.
TEST_F(AdminLayoutTest, WindowIsFixedPlacedAndStartsFromTheDefaultWork) {
    EXPECT_EQ(window.windowTitle(), kApplicationTitle);
    // Equal smallest and largest sizes are what keep the window from being resized; the absent
    // maximize button goes with that.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_EQ(window.width(), 393);
    // The width is exact, but the height has only a lower limit, so it may grow with the machine's
    // fonts.
    EXPECT_GE(window.height(), 495);
    EXPECT_EQ(window.pos(), QPoint(167, 112));
    Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);

    auto* panel = window.statusBar()->findChild<QLabel*>("XPStatusBar1Panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->text(), "Администрирование");
    auto* pages = window.findChild<QTabWidget*>("XPPageControl1");
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->currentIndex(), 0);

    EXPECT_EQ(FieldTexts(), WorkLines());
    EXPECT_FALSE(window.modified());
    EXPECT_EQ(window.workingCopy(), DefaultWorkDefinition());
}

// Positions are checked at the ends of each column of fields. The conversion rows are 48 pixels
// apart, so Edit11 in the sixth row stands at 36 + 5 * 48 = 276. The calculation rows are 40
// apart, so Edit29 in the ninth row stands at 20 + 8 * 40 = 340.
TEST_F(AdminLayoutTest, PagesAndTheirFieldsSitWhereTheLayoutPutsThem) {
    auto* pages = window.findChild<QTabWidget*>("XPPageControl1");
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->geometry(), QRect(8, 8, 377, 409));
    const QStringList names{"XPTabSheet1", "XPTabSheet2", "XPTabSheet3", "XPTabSheet4"};
    const QStringList titles{"Перевод", "Вычисления", "Критерии оценки", "Результат"};
    ASSERT_EQ(pages->count(), 4);
    for (int page = 0; page < 4; ++page) {
        EXPECT_EQ(pages->widget(page)->objectName(), names[page]);
        EXPECT_EQ(pages->tabText(page), titles[page]);
    }
    auto* exit = window.findChild<QPushButton*>("Button1");
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->text(), "Выход");
    EXPECT_EQ(exit->geometry(), QRect(304, 422, 75, 25));

    struct Case {
        int field;
        int page;
        QRect geometry;
    } cases[] = {
        {1, 0, {56, 36, 49, 21}},    {2, 0, {248, 36, 57, 21}},   {11, 0, {56, 276, 49, 21}},
        {12, 0, {248, 276, 57, 21}}, {13, 1, {72, 20, 49, 21}},   {14, 1, {264, 20, 57, 21}},
        {29, 1, {72, 340, 49, 21}},  {30, 1, {264, 340, 57, 21}}, {31, 2, {296, 64, 57, 21}},
        {34, 2, {296, 184, 57, 21}}, {35, 3, {112, 72, 121, 21}},
    };
    // Field geometry is relative to the page, so the parent is checked as well. The same
    // coordinates on another page would otherwise pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(Field(c.field)->parentWidget(), pages->widget(c.page));
        EXPECT_EQ(Field(c.field)->geometry(), c.geometry);
    }
}

// The captions come from the kinds' table; each must stand beside its row.
TEST_F(AdminLayoutTest, RowCaptions) {
    // In the order of the task kinds: the first six are conversions on the first page, the other
    // nine are calculations on the second.
    const QString kinds[kTaskKindCount] = {
        "Перевод из двоичной в десятичную систему счисления:",
        "Перевод из десятичной в двоичную систему счисления:",
        "Перевод из восьмеричной в десятичную систему счисления:",
        "Перевод из десятичной в восьмеричную систему счисления:",
        "Перевод из шестнадцатеричной в десятичную систему счисления:",
        "Перевод из десятичной в шестнадцатеричную систему счисления:",
        "Сложение в двоичной системе счисления:",
        "Вычитание в двоичной системе счисления:",
        "Умножение в двоичной системе счисления:",
        "Сложение в восьмеричной системе счисления:",
        "Вычитание в восьмеричной системе счисления:",
        "Умножение в восьмеричной системе счисления:",
        "Сложение в шестнадцатеричной системе счисления:",
        "Вычитание в шестнадцатеричной системе счисления:",
        "Умножение в шестнадцатеричной системе счисления:",
    };
    // A label stands at its place, or a few pixels higher where its line would reach the field
    // below it on this machine's fonts.
    auto labelAt = [](QWidget* page, QPoint position) -> QString {
        for (QLabel* label : page->findChildren<QLabel*>()) {
            if (label->x() == position.x() && label->y() <= position.y() &&
                label->y() >= position.y() - 4) {
                EXPECT_EQ(label->textFormat(), Qt::PlainText);
                return label->text();
            }
        }
        return "<none>";
    };
    for (int kind = 1; kind <= kTaskKindCount; ++kind) {
        SCOPED_TRACE(kind);
        // The count field of a kind has the number 2 * kind - 1. Its parent is the page to search,
        // so kind 7 leads to Edit13 and the second page.
        QWidget* page = Field(2 * kind - 1)->parentWidget();
        bool conversion = kind <= 6;
        // The rows restart at the top of the second page, hence kind - 7. Kind 6 gives 16 + 48 * 5
        // = 256, and kind 15 gives 8 + 40 * 8 = 328. The small captions lie 24 or 16 pixels lower,
        // level with the fields.
        int y = conversion ? 16 + 48 * (kind - 1) : 8 + 40 * (kind - 7);
        int x = conversion ? 16 : 32;
        int captionDy = conversion ? 24 : 16;
        EXPECT_EQ(labelAt(page, {x, y}), kinds[kind - 1]);
        EXPECT_EQ(labelAt(page, {x, y + captionDy}), "Всего:");
        EXPECT_EQ(labelAt(page, {conversion ? 128 : 144, y + captionDy}),
                  conversion ? "Максимальное число:" : "Максимальный ответ:");
    }

    QWidget* grades = Field(31)->parentWidget();
    // The first four rows explain the threshold fields 31 to 34. The last has no field, because
    // grade 1 is what remains when no threshold is met.
    struct Row {
        QRect geometry;
        QString text;
    } rows[] = {
        {{24, 64, 265, 25},
         "Оценка \"5\" (\"Отлично\") ставится, если правильных ответов не меньше, чем"},
        {{24, 104, 265, 25},
         "Оценка \"4\" (\"Хорошо\") ставится, если правильных ответов не меньше, чем"},
        {{24, 144, 265, 25},
         "Оценка \"3\" (\"Удовлетворительно\") ставится, если правильных ответов не меньше, чем"},
        {{24, 184, 265, 25},
         "Оценка \"2\" (\"Неудовлетворительно\") ставится, если правильных ответов не меньше, "
         "чем"},
        {{24, 224, 281, 25}, "В остальных случаях ставится оценка \"1\" (\"Плохо\")"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        // Taller where the text needs more lines on this machine's fonts.
        QLabel* found = nullptr;
        for (QLabel* label : grades->findChildren<QLabel*>()) {
            // The corner and width must match exactly, while the height may be greater for wrapped
            // text.
            if (label->pos() == row.geometry.topLeft() && label->width() == row.geometry.width() &&
                label->height() >= row.geometry.height()) {
                found = label;
            }
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->text(), row.text);
        EXPECT_TRUE(found->wordWrap());
    }
    EXPECT_EQ(labelAt(Field(35)->parentWidget(), {56, 48}),
              "Результаты выполнения работы записать в файл:");
}

// Each menu and item has a mnemonic of its own letter; the captions are otherwise those of
// the desktop program.
TEST_F(AdminLayoutTest, MenuHasItsItemsInOrderWithMnemonicsWithoutShortcuts) {
    // The order counts as well as the captions: each action is compared by its index, and
    // separators take an index too.
    struct Item {
        const char* name;
        QString text;  // empty: a separator
    };
    struct Menu {
        const char* name;
        QString title;
        std::vector<Item> items;
    } menus[] = {
        {"N1",
         "&Файл",
         {{"N7", "&Новый"},
          {"N2", "&Открыть..."},
          {"N3", "&Сохранить..."},
          {"N11", "&Результаты..."},
          {"N12", "&Варианты для печати..."},
          {"N4", ""},
          {"N6", "В&ыход"}}},
        {"N5", "&Справка", {{"N9", "&Вызов справки"}, {"N8", ""}, {"N10", "&О программе..."}}},
    };
    QList<QAction*> bar = window.menuBar()->actions();
    ASSERT_EQ(bar.size(), 2);
    for (int m = 0; m < 2; ++m) {
        const Menu& menu = menus[m];
        SCOPED_TRACE(menu.name);
        EXPECT_EQ(bar[m]->objectName(), menu.name);
        EXPECT_EQ(bar[m]->text(), menu.title);
        ASSERT_NE(bar[m]->menu(), nullptr);
        QList<QAction*> actions = bar[m]->menu()->actions();
        ASSERT_EQ(actions.size(), static_cast<qsizetype>(menu.items.size()));
        // A new set for each menu, since mnemonics need to differ only within the menu that is
        // open.
        QSet<QChar> letters;
        for (const Item& item : menu.items) {
            const qsizetype amp = item.text.indexOf('&');
            if (!item.text.isEmpty()) {
                // Must stop the test here: with no ampersand the index is -1, and the next lines
                // would take the first letter of the caption for its mnemonic.
                ASSERT_GE(amp, 0) << item.name;
                // Letters are compared in lower case because a mnemonic ignores case. This is why
                // the exit item marks its second letter: "&Варианты" in the same menu already uses
                // "в".
                EXPECT_FALSE(letters.contains(item.text[amp + 1].toLower())) << item.name;
                letters.insert(item.text[amp + 1].toLower());
            }
        }
        for (size_t i = 0; i < menu.items.size(); ++i) {
            QAction* action = actions[static_cast<qsizetype>(i)];
            EXPECT_EQ(action->objectName(), menu.items[i].name);
            EXPECT_EQ(action->isSeparator(), menu.items[i].text.isEmpty());
            EXPECT_EQ(action->text(), menu.items[i].text);
            // A shortcut would be shown in the menu beside the caption, so its absence is part of
            // how the menu looks.
            EXPECT_TRUE(action->shortcut().isEmpty());
        }
    }
}

// Typing into a field just reached replaces its text, whichever way the focus came: "2"
// gives "2", not "02".
TEST_F(AdminTest, AFieldReachedByTheKeyboardHasItsTextSelected) {
    // Keyboard focus is settled only in an active window, so the test waits for activation before
    // it looks at the focus widget.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Runs the events still queued after activation, so that the field is checked in its settled
    // state.
    QTest::qWait(0);
    ASSERT_EQ(QApplication::focusWidget(), Field(1));
    QTest::keyClicks(Field(1), "2");
    EXPECT_EQ(Field(1)->text(), "2") << "on opening";

    QTest::keyClick(Field(1), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), Field(2));
    QTest::keyClicks(Field(2), "7");
    EXPECT_EQ(Field(2)->text(), "7") << "after Tab";

    // Keys go to whichever widget has the focus from here on. If Shift+Tab went elsewhere, the
    // text of Edit1 would not become "5".
    QTest::keyClick(Field(2), Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClicks(QApplication::focusWidget(), "5");
    EXPECT_EQ(Field(1)->text(), "5") << "after Shift+Tab";

    // Ctrl+Tab turns to the second page, whose first field is Edit13. Its text must be selected
    // just as after a plain Tab.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(QApplication::focusWidget(), Field(13));
    QTest::keyClicks(Field(13), "4");
    EXPECT_EQ(Field(13)->text(), "4") << "after Ctrl+Tab";
}

// The thresholds are weighed against the tasks in all, which the page keeps current.
TEST_F(AdminTest, TheCriteriaPageShowsTheTotalOfTheCounts) {
    // The label is read without turning to its page, so the total must follow the edits while
    // another page is in front.
    auto* total = window.findChild<QLabel*>("TotalTasksLabel");
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->text(), "Всего заданий в работе: 0");
    // Edit1 and Edit29 are the first and the last count, on different pages. The total of 12 + 3 =
    // 15 shows that both ends of the range are added.
    Retype(1, "12");
    Retype(29, "3");
    EXPECT_EQ(total->text(), "Всего заданий в работе: 15");
    Field(1)->selectAll();
    // An empty count has no value, so the label says that numbers are missing instead of counting
    // it as 0.
    QTest::keyClick(Field(1), Qt::Key_Backspace);
    EXPECT_EQ(total->text(), "Всего заданий в работе: не все числа указаны");
    // Typing would drop the minus sign, so the value is pasted. The count -4 adds nothing, and the
    // 3 in Edit29 is the whole total.
    Paste(Field(1), "-4");  // as a file may hold it: no tasks, as in a run
    EXPECT_EQ(total->text(), "Всего заданий в работе: 3");
    toolkit.ExpectMessage(kSaveQuestion, No);
    Trigger("N7");
    EXPECT_EQ(total->text(), "Всего заданий в работе: 0");
    auto* pages = window.findChild<QTabWidget*>("XPPageControl1");
    // The criteria page is brought to the front so that the layout check looks at it with the
    // total label visible.
    pages->setCurrentIndex(2);
    EXPECT_EQ(testing::LayoutProblems(&window), QStringList());
}

// The place of the save is shown until the next edit, when the status bar returns to its usual
// text.
TEST_F(AdminTest, AfterASaveTheStatusBarSaysWhere) {
    auto* panel = window.findChild<QLabel*>("XPStatusBar1Panel");
    ASSERT_NE(panel, nullptr);
    toolkit.ExpectSave(Path("7б.exm"));
    Trigger("N3");
    // Just the beginning is compared, since a long path may be shortened to fit the panel. The
    // tooltip must hold the full absolute path, and the width check below proves that the visible
    // text fits.
    EXPECT_TRUE(panel->text().startsWith("Сохранено в ")) << panel->text().toStdString();
    EXPECT_EQ(panel->toolTip(), "Сохранено в " + QFileInfo(Path("7б.exm")).absoluteFilePath());
    EXPECT_LE(panel->fontMetrics().horizontalAdvance(panel->text()), panel->width());
    Retype(1, "3");
    EXPECT_EQ(panel->text(), "Администрирование");

    // A failed save says nothing of the kind.
    toolkit.ExpectSave(Path("нет такой папки/7б.exm"));
    // The folder in the chosen path does not exist, so the save fails and its message must be
    // expected. An unchanged panel shows that the text is set on success and not when the dialog
    // closes.
    toolkit.ExpectMessageContaining("Сохранить файл не удалось");
    Trigger("N3");
    EXPECT_EQ(panel->text(), "Администрирование");
}

// Pressing Tab must follow the field numbers, which is also the order of the file's lines. The
// result page is left out because it has a single field.
TEST_F(AdminLayoutTest, TabGoesThroughEachPagesFieldsInTheirOrder) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(QApplication::focusWidget(), Field(1));
    auto* pages = window.findChild<QTabWidget*>("XPPageControl1");
    struct Page {
        int first;
        int last;
    } ranges[] = {{1, 12}, {13, 30}, {31, 34}};
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page + 1);
        pages->setCurrentIndex(page);
        // The first field is focused directly, so each page is checked on its own and an error on
        // one page does not shift the start of the next.
        Field(ranges[page].first)->setFocus();
        for (int number = ranges[page].first + 1; number <= ranges[page].last; ++number) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // Stops at the first field out of order, because every later step would start from the
            // wrong place.
            ASSERT_EQ(QApplication::focusWidget(), Field(number)) << "after Edit" << number - 1;
        }
    }
}

// --- What the fields let the teacher enter ----------------------------------------------

TEST_F(AdminTest, FieldsTakeDigitsUpToTheirLengthAndTheRestAsTyped) {
    // Counts hold three characters and bounds five, and typing into either accepts digits only.
    // Thresholds and the result name take any text. Pasting into counts and bounds is cut to the
    // room left but not filtered, so "x-1234" pasted after "9" in a bound gives "9x-12".
    struct Case {
        const char* name;
        int field;
        QString start;  // placed by the program, as Open would
        std::function<void(QLineEdit*)> edit;
        QString expected;
    } cases[] = {
        {"CountTakesDigitsOnly", 1, "", [](QLineEdit* f) { testing::TypeText(f, "1a-2 b+3"); },
         "123"},
        {"CountTakesThreeTypedDigits", 1, "", [](QLineEdit* f) { testing::TypeText(f, "98765"); },
         "987"},
        {"BoundTakesFiveTypedDigits", 30, "",
         [](QLineEdit* f) { testing::TypeText(f, "1234567x"); }, "12345"},
        {"BoundRefusesCyrillic", 2, "", [](QLineEdit* f) { testing::TypeText(f, "1д2"); }, "12"},
        {"TypedDigitReplacesTheSelection", 1, "123",
         [](QLineEdit* f) {
             f->selectAll();
             testing::TypeText(f, "7");
         },
         "7"},
        {"BackspaceEmptiesACount", 1, "0",
         [](QLineEdit* f) { QTest::keyClick(f, Qt::Key_Backspace); }, ""},
        {"DeleteAndArrowsWork", 1, "123",
         [](QLineEdit* f) {
             // Home and Right put the caret after the 1, and Delete then removes the 2. The filter
             // must let such editing keys through even when the field is full.
             QTest::keyClick(f, Qt::Key_Home);
             QTest::keyClick(f, Qt::Key_Right);
             QTest::keyClick(f, Qt::Key_Delete);
         },
         "13"},
        // A longer text from a file is shown whole; typing cannot lengthen it, deleting can
        // shorten it, and typing goes on once it fits again.
        {"LongerTextKeptAndNotLengthened", 1, "123456",
         [](QLineEdit* f) { testing::TypeText(f, "7"); }, "123456"},
        {"LongerTextShortenedThenTyped", 1, "1234",
         [](QLineEdit* f) {
             // From "1234" the first Backspace leaves "123", which is full, so the 8 is refused.
             // Two more leave "1", and the typed 9 and 8 then fit, giving "198".
             QTest::keyClick(f, Qt::Key_Backspace);
             testing::TypeText(f, "8");
             QTest::keyClick(f, Qt::Key_Backspace);
             QTest::keyClick(f, Qt::Key_Backspace);
             testing::TypeText(f, "98");
         },
         "198"},
        {"ThresholdTakesAnything", 31, "", [](QLineEdit* f) { testing::TypeText(f, "abc -5+"); },
         "abc -5+"},
        {"ThresholdHasNoLength", 34, "",
         [](QLineEdit* f) { testing::TypeText(f, "1234567890123"); }, "1234567890123"},
        {"ResultNameTakesAnything", 35, "",
         [](QLineEdit* f) { testing::TypeText(f, "итоги 5А.txt"); }, "итоги 5А.txt"},
        // Pasting is not filtered by digit, only by length.
        {"PasteIntoCountCutToThree", 1, "", [](QLineEdit* f) { Paste(f, "ab12345"); }, "ab1"},
        {"PasteIntoBoundFillsWhatIsLeft", 2, "9", [](QLineEdit* f) { Paste(f, "x-1234"); },
         "9x-12"},
        {"PasteReplacesTheSelection", 2, "12345",
         [](QLineEdit* f) {
             // Selects "234" out of "12345". The 1 and the 5 stay, which leaves room for three of
             // the five characters, so "abc" goes in and "def" is dropped.
             f->setSelection(1, 3);
             Paste(f, "abcdef");
         },
         "1abc5"},
        {"PasteIntoFullCountDoesNothing", 1, "123", [](QLineEdit* f) { Paste(f, "4"); }, "123"},
        {"PasteIntoThresholdWhole", 31, "", [](QLineEdit* f) { Paste(f, "двадцать 20"); },
         "двадцать 20"},
        // A line break would split the work file's lines.
        {"PasteTakesTheFirstLineOnly", 35, "", [](QLineEdit* f) { Paste(f, "name.dat\r\nsecond"); },
         "name.dat"},
        {"PasteOfLinesIntoCount", 1, "", [](QLineEdit* f) { Paste(f, "5\n6"); }, "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLineEdit* field = Field(c.field);
        // Setting the text from code passes by the typing rules, which is how a case can begin
        // with more characters than could be typed.
        field->setText(c.start);
        // Puts the caret at the end with nothing selected, so typing adds to the text unless the
        // case selects something first.
        field->end(false);
        c.edit(field);
        EXPECT_EQ(field->text(), c.expected);
    }
}

// The context menu's paste is a second way in, and must be held to the same length.
TEST_F(AdminTest, ContextMenuPasteIsCutToTheLength) {
    // A count field, emptied first, so all three places are free and "4x5678" must be cut to
    // "4x5".
    QLineEdit* field = Field(3);
    field->clear();
    QApplication::clipboard()->setText("4x5678");
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            field->mapToGlobal(QPoint(5, 5)));
    // Sent directly to the field, so no real mouse press is needed. The menu is then found as the
    // active popup.
    QApplication::sendEvent(field, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* paste = nullptr;
    for (QAction* action : menu->actions()) {
        // By its shortcut: its words depend on whether Qt's Russian has been loaded.
        if (action->text().section('\t', 1) ==
            QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText)) {
            paste = action;
        }
    }
    ASSERT_NE(paste, nullptr);
    // Runs the menu's own action, so neither Ctrl+V nor the field's key handling takes part.
    paste->trigger();
    menu->close();
    EXPECT_EQ(field->text(), "4x5");
    // The flag must be set by this route too, or a change made with the mouse could be lost
    // without a question.
    EXPECT_TRUE(window.modified());
}

TEST_F(AdminTest, LongerTextsFromTheProgramAreNotCut) {
    // A QLineEdit holds 32767 characters unless told otherwise and cuts what is set beyond that. A
    // name of 40000 shows that the limit has been raised.
    QString longName(40000, u'я');
    Field(35)->setText(longName);
    EXPECT_EQ(Field(35)->text(), longName);
    // Eleven characters in a field that takes five typed ones. The length rule must apply to the
    // user's input and not to values loaded from a file.
    Field(2)->setText("-2147483648");
    EXPECT_EQ(Field(2)->text(), "-2147483648");
}

// --- The modified flag -----------------------------------------------------------------

TEST_F(AdminTest, EveryEditSetsModifiedAndNewOrOpenClearIt) {
    // One case for each way of changing a field: typing, deleting, pasting, and editing the result
    // name, which is no number.
    struct Case {
        const char* name;
        std::function<void(AdminTest&)> edit;
    } edits[] = {
        {"TypedDigit", [](AdminTest& t) { testing::TypeText(t.Field(7), "5"); }},
        {"Backspace", [](AdminTest& t) { QTest::keyClick(t.Field(1), Qt::Key_Backspace); }},
        {"Paste", [](AdminTest& t) { Paste(t.Field(20), "1"); }},
        {"ResultName", [](AdminTest& t) { testing::TypeText(t.Field(35), "x"); }},
    };
    for (const Case& c : edits) {
        SCOPED_TRACE(c.name);
        // Each case depends on the one before it having been cleared by New. A flag left set would
        // make the next check pass without proving anything.
        ASSERT_FALSE(window.modified());
        c.edit(*this);
        EXPECT_TRUE(window.modified());
        toolkit.ExpectMessage(kSaveQuestion, No);
        Trigger("N7");
        EXPECT_FALSE(window.modified());
        EXPECT_EQ(FieldTexts(), WorkLines());
    }
}

TEST_F(AdminTest, KeysTheFilterDiscardsLeaveModifiedClear) {
    // The full count comes from a file because loading leaves the flag clear, while typing "123"
    // would set it.
    toolkit.ExpectOpen(WriteWork("full.exm", WorkLines({{1, "123"}})));
    Trigger("N2");
    // The 4 is refused for lack of room and the x for not being a digit. Neither changes the text,
    // so neither may count as an edit.
    testing::TypeText(Field(1), "4x");
    testing::TypeText(Field(2), "y");
    EXPECT_EQ(Field(1)->text(), "123");
    EXPECT_FALSE(window.modified());
}

// A save writes a copy but does not clear the flag, so later commands still ask. Cancelled dialogs
// and the help leave the flag set as well.
TEST_F(AdminTest, SavingAndCancelledDialogsLeaveModifiedAsItWas) {
    testing::TypeText(Field(1), "1");
    toolkit.ExpectSave(Path("saved.exm"));
    Trigger("N3");
    EXPECT_TRUE(window.modified());
    toolkit.ExpectSave("");
    Trigger("N3");
    EXPECT_TRUE(window.modified());
    Trigger("N9");
    EXPECT_TRUE(window.modified());
    // The question is still asked after a successful save.
    toolkit.ExpectMessage(kSaveQuestion, No);
    // Answering No allows the command to go on, but cancelling the file dialog ends it. The edits
    // stay in the fields, so the flag must stay set.
    toolkit.ExpectOpen("");
    Trigger("N2");
    EXPECT_TRUE(window.modified());
    EXPECT_EQ(Field(1)->text(), "1");  // the opening selected the "0" it replaced
}

// The result name changes along with a count, and putting the loaded texts into the fields must
// not itself set the modified flag.
TEST_F(AdminTest, OpenOfAValidFileLeavesModifiedClear) {
    QString path = WriteWork("a.exm", WorkLines({{1, "5"}, {35, "other.dat"}}));
    testing::TypeText(Field(2), "9");
    toolkit.ExpectMessage(kSaveQuestion, No);
    toolkit.ExpectOpen(path);
    Trigger("N2");
    EXPECT_FALSE(window.modified());
    EXPECT_EQ(Field(1)->text(), "5");
}

// --- The save question -------------------------------------------------------------------

enum class Command { New, Open };

// One path through the save question. A save dialog is expected only when saveAs is not null, and
// goesOn tells whether the command carries on after the answer.
struct QuestionCase {
    const char* name;
    Command command;
    MessageButton answer;
    const char* saveAs;  // nullptr: no save dialog; "": cancelled
    // Set when the path given in saveAs cannot be written, so that an error message is expected
    // after the save dialog.
    bool saveFails;
    bool goesOn;
};

// Found by GoogleTest when it prints a parameter. Without it a failing case would be shown as raw
// bytes.
void PrintTo(const QuestionCase& c, std::ostream* out) {
    *out << c.name;
}

class SaveQuestionTest : public AdminTest, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(SaveQuestionTest, AnswerDecidesWhetherToSaveAndToGoOn) {
    const QuestionCase& c = GetParam();
    QString opened = WriteWork("opened.exm", WorkLines({{1, "3"}}));
    // Typing at the end of "0" gives "07". That text differs from both the "0" of a new work and
    // the "3" of the opened file, so the outcome can be read from this one field.
    Field(1)->end(false);
    testing::TypeText(Field(1), "7");
    ASSERT_EQ(Field(1)->text(), "07");

    toolkit.ExpectMessage(kSaveQuestion, c.answer);
    QString savePath;
    if (c.saveAs != nullptr) {
        // An empty path stands for a cancelled dialog. Other names are placed inside the temporary
        // folder.
        savePath = *c.saveAs == '\0' ? QString() : Path(c.saveAs);
        toolkit.ExpectSave(savePath);
        if (c.saveFails) {
            toolkit.ExpectMessageContaining(kSaveFailed + "\nПричина: ");
        }
    }
    // The open dialog is expected only when the command goes on, since Cancel must stop it before
    // a file is asked for.
    if (c.goesOn && c.command == Command::Open) {
        toolkit.ExpectOpen(opened);
    }
    Trigger(c.command == Command::New ? "N7" : "N2");

    // The question is the first message. In the cases where saving fails, the error message comes
    // after it, so the last message would be the wrong one to look at.
    const MessageRequest& question = toolkit.messages.front();
    EXPECT_EQ(question.caption, "Администрирование");
    EXPECT_EQ(question.icon, MessageIcon::Warning);
    EXPECT_EQ(question.buttons, Yes | No | Cancel);
    EXPECT_EQ(question.defaultButton, Yes);
    EXPECT_EQ(question.escapeButton, Cancel);
    EXPECT_EQ(toolkit.messageOwners.front(), &window);

    if (!savePath.isEmpty() && !c.saveFails) {
        // The file gets the field's text as typed, "07", and not the number 7.
        EXPECT_EQ(ReadBytes(c.saveAs), WorkBytes(WorkLines({{1, "07"}})));
    }
    // Going on replaces the fields and clears the flag. Stopping leaves the typed text and the
    // flag as they were, so nothing is lost.
    if (c.goesOn) {
        EXPECT_EQ(Field(1)->text(), c.command == Command::New ? "0" : "3");
        EXPECT_FALSE(window.modified());
    } else {
        EXPECT_EQ(Field(1)->text(), "07");
        EXPECT_TRUE(window.modified());
    }
}

// Each command is run with the same five outcomes. Only Cancel at the question stops it: after
// Yes, a save that is cancelled or fails still lets New or Open go on.
INSTANTIATE_TEST_SUITE_P(
    Paths, SaveQuestionTest,
    ::testing::Values(
        QuestionCase{"NewYesSaved", Command::New, Yes, "saved.exm", false, true},
        QuestionCase{"NewYesSaveCancelled", Command::New, Yes, "", false, true},
        QuestionCase{"NewYesSaveFailed", Command::New, Yes, "no/such/dir/w.exm", true, true},
        QuestionCase{"NewNo", Command::New, No, nullptr, false, true},
        QuestionCase{"NewCancel", Command::New, Cancel, nullptr, false, false},
        QuestionCase{"OpenYesSaved", Command::Open, Yes, "saved.exm", false, true},
        QuestionCase{"OpenYesSaveCancelled", Command::Open, Yes, "", false, true},
        QuestionCase{"OpenYesSaveFailed", Command::Open, Yes, "no/such/dir/w.exm", true, true},
        QuestionCase{"OpenNo", Command::Open, No, nullptr, false, true},
        QuestionCase{"OpenCancel", Command::Open, Cancel, nullptr, false, false}),
    [](const ::testing::TestParamInfo<QuestionCase>& info) { return info.param.name; });

// With no edits, New and Open run straight through. No message is queued, and the empty list at
// the end shows that none was raised.
TEST_F(AdminTest, NothingIsAskedWhileUnmodified) {
    QString path = WriteWork("a.exm", WorkLines({{3, "4"}}));
    Trigger("N7");
    toolkit.ExpectOpen(path);
    Trigger("N2");
    EXPECT_EQ(Field(3)->text(), "4");
    EXPECT_TRUE(toolkit.messages.empty());
}

// --- Open ----------------------------------------------------------------------------------

TEST_F(AdminTest, OpenShowsTheFileInPlainDecimalForm) {
    // The values take several forms that the reader accepts: leading zeros, leading blanks, a plus
    // sign, negatives and both ends of the 32-bit range.
    QStringList lines = WorkLines({{1, "3"},
                                   {2, "255"},
                                   {3, "007"},
                                   {4, "  12"},
                                   {5, "+5"},
                                   {6, "-5"},
                                   {7, "1000"},
                                   {8, "2147483647"},
                                   {31, "-2147483648"},
                                   {35, "итоги 5А.dat"}});
    QString path = WriteWork("work.exm", lines);
    toolkit.ExpectOpen(path);
    Trigger("N2");
    // Three texts change because the fields show parsed numbers: "007" becomes "7", "  12" becomes
    // "12" and "+5" becomes "5". The rest already have their plain form, and 1000 is kept although
    // typing stops at three digits.
    QStringList expected = lines;
    expected[2] = "7";
    expected[3] = "12";
    expected[4] = "5";
    EXPECT_EQ(FieldTexts(), expected);
    EXPECT_FALSE(window.modified());
    EXPECT_EQ(window.workingCopy().taskCount[3], 1000);
    // The working copy holds the name in Windows-1251, as the file does, while the field shows it
    // as Unicode.
    EXPECT_EQ(window.workingCopy().resultFileName, ToCp1251("итоги 5А.dat"));

    ASSERT_EQ(toolkit.dialogs.size(), 1u);
    // An empty title leaves the naming of the dialog to the toolkit. The file name is empty as
    // well, because no file has been chosen yet.
    EXPECT_TRUE(toolkit.dialogs[0].title.isEmpty());
    EXPECT_EQ(toolkit.dialogs[0].filter, "Проверочные работы (*.exm)|*.exm|Все файлы (*.*)|*.*");
    EXPECT_TRUE(toolkit.dialogs[0].fileName.isEmpty());
    // The next open proposes the name chosen last.
    toolkit.ExpectOpen("");
    Trigger("N2");
    EXPECT_EQ(toolkit.dialogs[1].fileName, path);
    EXPECT_EQ(FieldTexts(), expected);
}

// Before reading the file, Open parses the fields into the working copy. When the reading fails,
// the fields are filled again from that copy, so they show the teacher's numbers in plain form and
// nothing from the file.
TEST_F(AdminTest, OpenOfAnInvalidFileShowsTheFieldsAsCollected) {
    struct Case {
        const char* name;
        QByteArray bytes;  // empty: no file at all
        QString reason;    // as radix-tool check words it
    } cases[] = {
        {"Missing", {}, "не удаётся открыть: нет такого файла или папки"},
        {"LetterInANumber", WorkBytes(WorkLines({{1, "9"}, {20, "12a"}})), "строка 20: не число"},
        {"TooShort", WorkBytes(WorkLines({{1, "9"}}).mid(0, 33)), "файл кончается на строке 34"},
        {"OutOfRange", WorkBytes(WorkLines({{1, "9"}, {31, "2147483648"}})),
         "строка 31: число вне допустимых пределов"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString path = Path(QString::fromLatin1(c.name) + ".exm");
        // With no bytes the file is not created, which gives the case of a missing file. An
        // existing but empty file would fail for another reason.
        if (!c.bytes.isEmpty()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.bytes);
        }
        // Starts each case from the default work. No question is expected here, because the failed
        // open of the case before left the flag clear.
        Trigger("N7");
        Retype(1, "007");
        Retype(2, "0");
        Retype(31, "+5");
        Retype(32, " 12");
        toolkit.ExpectMessage(kSaveQuestion, No);
        toolkit.ExpectOpen(path);
        toolkit.ExpectMessage(kInvalidFile + "\nПричина: " + c.reason);
        Trigger("N2");
        // "007" became 7, "+5" became 5 and " 12" became 12. The damaged files hold 9 in the first
        // line, so a 7 there proves that no part of the file was taken over.
        EXPECT_EQ(FieldTexts(), WorkLines({{1, "7"}, {31, "5"}, {32, "12"}}));
        EXPECT_FALSE(window.modified());
        const MessageRequest& box = toolkit.messages.back();
        EXPECT_EQ(box.caption, "Ошибка");
        EXPECT_EQ(box.icon, MessageIcon::Error);
        EXPECT_EQ(box.buttons, Ok);
        EXPECT_EQ(window.workingCopy().taskCount[0], 7);
    }
}

// When a field cannot be parsed, Open stops at that field and the chosen file is not read. The
// message quotes the field's text, and the file here is valid, so the failure can come only from
// the field.
TEST_F(AdminTest, OpenWithAFieldThatIsNoNumberReadsNothing) {
    struct Case {
        const char* name;
        int field;
        std::function<void(QLineEdit*)> edit;
        QString shown;
    } cases[] = {
        {"EmptyCount", 3, [](QLineEdit* f) { QTest::keyClick(f, Qt::Key_Backspace); }, ""},
        {"PastedLetters", 4, [](QLineEdit* f) { Paste(f, "1x"); }, "01x"},
        {"ThresholdWithLetters", 33, [](QLineEdit* f) { testing::TypeText(f, "пять"); }, "0пять"},
        {"ThresholdTooLarge", 34, [](QLineEdit* f) { testing::TypeText(f, "99999999999"); },
         "099999999999"},
    };
    QString path = WriteWork("good.exm", WorkLines({{1, "3"}, {35, "other.dat"}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Trigger("N7");
        Retype(1, "007");
        // The caret goes to the end, so the edits add to the default "0": pasting "1x" gives
        // "01x", which is the text the message must quote.
        Field(c.field)->end(false);
        c.edit(Field(c.field));
        // Taken before the command, so the comparison afterwards covers all the fields and not
        // just the one that failed.
        QStringList before = FieldTexts();
        toolkit.ExpectMessage(kSaveQuestion, No);
        toolkit.ExpectOpen(path);
        toolkit.ExpectMessage(QStringLiteral("\"%1\" не является целым числом").arg(c.shown));
        Trigger("N2");
        const MessageRequest& box = toolkit.messages.back();
        EXPECT_EQ(box.caption, kApplicationTitle);
        EXPECT_EQ(box.icon, MessageIcon::Error);
        EXPECT_EQ(box.buttons, Ok);
        EXPECT_EQ(toolkit.messageOwners.back(), &window);
        // Nothing read: the fields keep their texts, 007 included; the fields before the
        // failing one are in the working copy.
        EXPECT_EQ(FieldTexts(), before);
        // The save question was answered with No, which clears the flag. For that reason the New
        // at the start of the next case asks nothing.
        EXPECT_FALSE(window.modified());
        EXPECT_EQ(window.workingCopy().taskCount[0], 7);
        // The result name comes after the failing field and still has its default value. The
        // file's "other.dat" must not have reached the working copy.
        EXPECT_EQ(window.workingCopy().resultFileName, "result.dat");
    }
}

// Agreeing to drop the changes is not enough to lose them: until a file is chosen, the fields and
// the flag stay as they are.
TEST_F(AdminTest, CancelledOpenChangesNothing) {
    testing::TypeText(Field(1), "2");
    toolkit.ExpectMessage(kSaveQuestion, No);
    toolkit.ExpectOpen("");
    Trigger("N2");
    EXPECT_EQ(Field(1)->text(), "2");
    EXPECT_TRUE(window.modified());
}

// --- Save ----------------------------------------------------------------------------------

TEST_F(AdminTest, SaveWritesTheFieldsAsTheyAre) {
    // Saving writes the texts without parsing them, so a work that cannot be read back is still
    // saved. A warning with the line and the reason then follows.
    struct Case {
        const char* name;
        int field;
        std::function<void(QLineEdit*)> edit;
        QString line;
        // Whether the reader accepts the saved file. "007" is accepted as a number, while "05 " is
        // refused because of the blank after it.
        bool readable;
        QString warning;  // after the save, for a file no student could open
    } cases[] = {
        {"EmptyCount", 1, [](QLineEdit* f) { QTest::keyClick(f, Qt::Key_Backspace); }, "", false,
         "строка 1: не число"},
        {"CountWithPastedSigns", 9, [](QLineEdit* f) { Paste(f, "-+"); }, "0-+", false,
         "строка 9: не число"},
        {"ThresholdWithLetters", 31, [](QLineEdit* f) { testing::TypeText(f, " баллов"); },
         "0 баллов", false, "строка 31: не число"},
        {"ThresholdWithBlanks", 32, [](QLineEdit* f) { testing::TypeText(f, "5 "); }, "05 ", false,
         "строка 32: не число"},
        {"ThresholdOutOfRange", 33, [](QLineEdit* f) { testing::TypeText(f, "9999999999"); },
         "09999999999", false, "строка 33: число вне допустимых пределов"},
        {"NumbersWithLeadingZeros", 30, [](QLineEdit* f) { testing::TypeText(f, "07"); }, "007",
         true, ""},
        {"CyrillicResultName", 35, [](QLineEdit* f) { testing::TypeText(f, " итоги"); },
         "result.dat итоги", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Trigger("N7");
        Field(c.field)->end(false);
        c.edit(Field(c.field));
        QString name = QString::fromLatin1(c.name);
        toolkit.ExpectSave(Path(name));
        // Removes the records of the earlier cases, so the count below covers this save alone and
        // not the questions asked by New.
        toolkit.messages.clear();
        if (!c.warning.isEmpty()) {
            toolkit.ExpectMessage(
                "Файл сохранён, но ученики не смогут открыть его как проверочную работу: " +
                c.warning);
        }
        Trigger("N3");
        EXPECT_TRUE(toolkit.AllAnswered());
        if (!c.warning.isEmpty()) {
            ASSERT_EQ(toolkit.messages.size(), 1u);
            EXPECT_EQ(toolkit.messages[0].caption, "Администрирование");
            EXPECT_EQ(toolkit.messages[0].icon, MessageIcon::Warning);
            EXPECT_EQ(toolkit.messages[0].buttons, Ok);
        } else {
            EXPECT_TRUE(toolkit.messages.empty());
        }
        // Compares the whole file, so the edited line must hold the exact text and the other 34
        // lines must be untouched.
        EXPECT_EQ(ReadBytes(name), WorkBytes(WorkLines({{c.field, c.line}})));
        WorkDefinition read;
        // A marker for the reader's promise on failure: when the file is refused, the result name
        // given by the caller must not be overwritten.
        read.resultFileName = "untouched";
        EXPECT_EQ(ReadWorkFile(ToHostPath(Path(name)), read), c.readable);
        if (!c.readable) {
            EXPECT_EQ(read.resultFileName, "untouched");
        }
        // Queued for the New that opens the next case, since the edit is still marked as unsaved
        // after the save. The New after the loop uses up the last of these answers.
        toolkit.ExpectMessage(kSaveQuestion, No);
    }
    Trigger("N7");
}

TEST_F(AdminTest, SavedDefaultWorkReadsBackAsTheDefault) {
    toolkit.ExpectSave(Path("default.exm"));
    Trigger("N3");
    WorkDefinition read;
    // Starts from a value that is not the default, so a reader that reported success without
    // filling in the counts would be caught.
    read.taskCount[0] = 99;
    ASSERT_TRUE(ReadWorkFile(ToHostPath(Path("default.exm")), read));
    EXPECT_EQ(read, DefaultWorkDefinition());
}

TEST_F(AdminTest, SaveDialogAsksBeforeReplacingAndKeepsTheName) {
    // A name without an extension, to show that the window passes it on exactly as chosen.
    toolkit.ExpectSave(Path("work"));
    Trigger("N3");
    // Exactly the name given: no extension is added.
    EXPECT_TRUE(QFile::exists(Path("work")));
    // The folder must hold this one file and nothing more, which rules out a second copy under an
    // added extension or a leftover temporary file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"work"});
    ASSERT_EQ(toolkit.dialogs.size(), 1u);
    EXPECT_TRUE(toolkit.dialogs[0].title.isEmpty());
    EXPECT_TRUE(toolkit.dialogs[0].filter.isEmpty());
    // The window leaves the question about replacing a file to the dialog, so it has to ask for it
    // in the request.
    EXPECT_TRUE(toolkit.dialogs[0].confirmOverwrite);
    EXPECT_TRUE(toolkit.dialogs[0].fileName.isEmpty());
    toolkit.ExpectSave("");
    Trigger("N3");
    // The name of the last save is offered again, with its full path.
    EXPECT_EQ(toolkit.dialogs[1].fileName, Path("work"));
    EXPECT_TRUE(toolkit.messages.empty());
}

// The path leads into a folder that does not exist. The edit and the flag must outlast the
// failure, so the teacher can try again with another name.
TEST_F(AdminTest, FailedSaveIsReportedAndChangesNothing) {
    testing::TypeText(Field(5), "1");
    toolkit.ExpectSave(Path("missing/w.exm"));
    toolkit.ExpectMessage(kSaveFailed + "\nПричина: нет такого файла или папки");
    Trigger("N3");
    const MessageRequest& box = toolkit.messages.back();
    EXPECT_EQ(box.caption, "Ошибка");
    EXPECT_EQ(box.icon, MessageIcon::Error);
    EXPECT_EQ(box.buttons, Ok);
    // The message must belong to this window, so that it appears over it and blocks it.
    EXPECT_EQ(toolkit.messageOwners.back(), &window);
    EXPECT_EQ(Field(5)->text(), "01");
    EXPECT_TRUE(window.modified());
}

// --- Closing, help and About -------------------------------------------------------------

TEST_F(AdminTest, ClosingOffersToSaveUnsavedChangesAndEndsTheModeDialog) {
    // The menu item, the button and the title bar must lead to the same question. Only Cancel
    // keeps the window open; a cancelled save after Yes still closes it. The answer in the
    // unmodified case is not used.
    struct Case {
        const char* name;
        std::function<void(AdminTest&)> close;
        bool modified;
        MessageButton answer;  // to the save question
        QString saveAs;        // chosen in the save dialog after Yes; empty: cancelled
        bool closed;
    } cases[] = {
        {"MenuUnmodified", [](AdminTest& t) { t.Trigger("N6"); }, false, Ok, "", true},
        {"ButtonYesSaves",
         [](AdminTest& t) { t.window.findChild<QPushButton*>("Button1")->click(); }, true, Yes,
         "saved.exm", true},
        {"TitleBarYesSaveCancelled", [](AdminTest& t) { t.window.close(); }, true, Yes, "", true},
        {"MenuNo", [](AdminTest& t) { t.Trigger("N6"); }, true, No, "", true},
        {"TitleBarCancelKeepsTheWindow", [](AdminTest& t) { t.window.close(); }, true, Cancel, "",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the file left by an earlier case, so the check for its existence speaks of this
        // case only.
        QFile::remove(Path("saved.exm"));
        QDialog modeDialog;
        modeDialog.show();
        QSignalSpy finished(&modeDialog, &QDialog::finished);
        // The window ends this dialog when it closes. The signal spy must see exactly one finish
        // then, and none when the close is cancelled.
        window.SetModeDialog(&modeDialog);
        // The case before may have closed the window, so it is shown again.
        window.show();
        toolkit.messages.clear();
        if (c.modified) {
            Retype(1, "4");
            toolkit.ExpectMessage(kSaveQuestion, c.answer);
            if (c.answer == Yes) {
                toolkit.ExpectSave(c.saveAs.isEmpty() ? QString() : Path(c.saveAs));
            }
        }
        c.close(*this);
        // Every queued answer must have been used. One left over would mean that an expected
        // question or dialog never came up.
        EXPECT_TRUE(toolkit.AllAnswered());
        toolkit.ExpectAllAnswered();
        EXPECT_EQ(toolkit.messages.size(), c.modified ? 1u : 0u);
        EXPECT_EQ(window.isVisible(), !c.closed);
        EXPECT_EQ(finished.count(), c.closed ? 1 : 0);
        EXPECT_EQ(QFile::exists(Path("saved.exm")), !c.saveAs.isEmpty());
        if (!c.saveAs.isEmpty()) {
            // Edit1 was retyped as "4", so the file's first line proves that the current fields
            // were saved.
            EXPECT_TRUE(ReadBytes("saved.exm").startsWith("4\r\n"));
        }
        // The dialog is local to this pass of the loop, so the window must let go of the pointer
        // before the dialog is destroyed.
        window.SetModeDialog(nullptr);
    }
}

TEST_F(AdminTest, F1OpensTheHelpAsTheMenuDoes) {
    // The help file is looked for by its bare name in the current folder, so the test makes its
    // own folder current. An empty file is enough, because the toolkit records the request and
    // opens nothing.
    QDir::setCurrent(dir.path());
    QFile help(Path("tavrohelp.chm"));
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.close();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The key goes to the focused field and not to the window, since that is where F1 arrives when
    // a teacher presses it while editing.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    EXPECT_EQ(toolkit.opened, std::vector<QString>{"tavrohelp.chm"});
    EXPECT_EQ(Field(1)->text(), "0");  // not typed into the field
}

TEST_F(AdminTest, HelpGoesToTheDesktopAndAboutIsShownModally) {
    QDir::setCurrent(dir.path());
    QFile help(Path("tavrohelp.chm"));
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.close();
    Trigger("N9");
    EXPECT_EQ(toolkit.opened, std::vector<QString>{"tavrohelp.chm"});
    // The window passes itself as the owner, which the toolkit can use for anything it has to
    // show.
    EXPECT_EQ(toolkit.openedOwners, std::vector<QWidget*>{&window});

    QDialog about;
    // The window is given a plain dialog in place of the real About box, so the test shows only
    // which dialog is opened and that it is modal.
    window.SetAboutBox(&about);
    QWidget* shown = nullptr;
    // Set up before the item is triggered, because the modal dialog blocks until it is closed.
    // This callback runs while it is open, notes which dialog it is and rejects it so that the
    // test can go on.
    WhenModal([&](QWidget* modal) {
        shown = modal;
        static_cast<QDialog*>(modal)->reject();
    });
    Trigger("N10");
    EXPECT_EQ(shown, &about);
}

}  // namespace
}  // namespace radix::ui

namespace radix::ui {
namespace {

// Names that Windows-1251 would squeeze into one ("M?ller.exm", "??.exm") stay apart.
TEST_F(AdminTest, SavesAndOpensNamesInAnyAlphabetAsChosen) {
    // The names include two that differ only in an accented letter, two of the same length in
    // Chinese characters, a Kazakh one and one with an emoji, which takes two UTF-16 units.
    const QStringList names{"Müller.exm", "Mäller.exm", "日本.exm",
                            "中国.exm",   "Қазақ.exm",  "урок🙂.exm"};
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        // Each file gets its own number from 1 to 6 as the first count, so opening a wrong file
        // shows up in Edit1.
        Retype(1, QString::number(i + 1));
        toolkit.ExpectSave(Path(names[i]));
        Trigger("N3");
    }
    QStringList expected = names;
    expected.sort();
    // Reading the folder back shows the names as they are on disk. If two had fallen together,
    // there would be fewer than six entries.
    QStringList found = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(found, expected);
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        // The first question comes from the edits made before the saves, since saving does not
        // clear the flag. The later ones come from the edit at the end of each pass.
        toolkit.ExpectMessage(kSaveQuestion, No);
        toolkit.ExpectOpen(Path(names[i]));
        Trigger("N2");
        EXPECT_EQ(Field(1)->text(), QString::number(i + 1));
        Retype(2, "1");  // modified again, so that the next open asks
    }
    // Fails the test if an answer is still queued, so a question that was skipped on the way
    // cannot go unnoticed.
    toolkit.ExpectAllAnswered();
}

}  // namespace
}  // namespace radix::ui
