/*
 * Checks the review of a finished work: when its menu item is open, what its window lists and
 * explains, and that looking at it leaves the report untouched. Most tests play a whole work in
 * the main window through the fixture, answer some tasks rightly or wrongly, and then act inside
 * the modal review by a callback. The last tests skip the main window and build the record of
 * tasks by hand, which lets them reach an empty work, a very long one and the largest numbers.
 * Expected texts are computed from the operands on the screen, since the tasks are random.
 */
#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "../core/scripted_random.h"
#include "core/run/run_report.h"
#include "core/work/worked_solution.h"
#include "program_fixture.h"
#include "ui/common/text.h"
#include "ui/student/Razbor.h"

namespace radix::ui {
namespace {

using testing::WhenModal;

class RazborTest : public testing::ProgramTest {
protected:
    // One task of kind 1 up to 255, one of kind 7 up to 100, one of kind 15 up to 4096;
    // thresholds 3, 2, 1, 1.
    QString MakeThreeKindWork() {
        // The file holds a count and a maximum for each of the 15 kinds, then the four thresholds
        // and the name of the report file. A kind with the count 0 gives no task, so the work has
        // three tasks in the order of their kinds.
        QByteArray bytes;
        for (int kind = 1; kind <= 15; ++kind) {
            const char* line = kind == 1    ? "1\r\n255\r\n"
                               : kind == 7  ? "1\r\n100\r\n"
                               : kind == 15 ? "1\r\n4096\r\n"
                                            : "0\r\n0\r\n";
            bytes += line;
        }
        bytes += "3\r\n2\r\n1\r\n1\r\nresult.dat\r\n";
        return WriteFile("three.exm", bytes);
    }
    QAction* ReviewItem() { return form1()->findChild<QAction*>("N11"); }

    // Opens the review, lets `look` act on it, and closes it with Esc.
    void Review(const std::function<void(QDialog*)>& look) {
        bool shown = false;
        // The callback runs inside Trigger() below, while the review's own event loop is running.
        // It must therefore leave the window closed, or Trigger() would not return.
        WhenModal([&](QWidget* modal) {
            shown = true;
            auto* dialog = qobject_cast<QDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->objectName(), "RazborDlg");
            look(dialog);
            // `look` may have closed the window itself, as the keyboard test does to check the
            // result. Esc is sent only when it is still open.
            if (dialog->isVisible()) {
                QTest::keyClick(dialog, Qt::Key_Escape);
            }
        });
        Trigger(form1(), "N11");
        EXPECT_TRUE(shown);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
};

// Joins the cells of one row so that a whole row can be compared at once. An empty cell stays
// visible as two separators with two spaces between them, which is how a skipped answer is
// recognised.
QString Row(QTreeWidget* list, int row) {
    QStringList texts;
    QTreeWidgetItem* item = list->topLevelItem(row);
    for (int column = 0; column < list->columnCount(); ++column) {
        texts << item->text(column);
    }
    return texts.join(" | ");
}

TEST_F(RazborTest, AWorkOfThreeKindsReviewedAfterItsEnd) {
    StartStudentMode(MakeThreeKindWork());
    ASSERT_NE(ReviewItem(), nullptr);
    // Placed right after "Выбрать работу...".
    const QList<QAction*> items = form1()->findChild<QMenu*>("N1")->actions();
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items[0]->objectName(), "N7");
    EXPECT_EQ(items[1]->objectName(), "N11");
    EXPECT_EQ(items[1]->text(), "&Разбор работы...");
    // The item stays closed while tasks remain, since the review shows the right answers.
    EXPECT_FALSE(ReviewItem()->isEnabled());

    // Right: the binary number in decimal.
    const QString binary = Text("StaticText1");
    // The operand is read in base 2 and typed in base 10: "1011" on the screen would be answered
    // with "11".
    Answer(QString::number(binary.toInt(nullptr, 2)));
    EXPECT_FALSE(ReviewItem()->isEnabled());

    // Wrong: one more than the sum.
    const QString first = Text("StaticText1");
    const QString second = Text("StaticText2");
    const int sum = first.toInt(nullptr, 2) + second.toInt(nullptr, 2);
    const QString rightSum = QString::number(sum, 2);
    // Wrong whatever the operands are: for 101 and 11 the sum is 1000, and 1001 is typed.
    Answer(QString::number(sum + 1, 2));
    EXPECT_FALSE(ReviewItem()->isEnabled());

    // Skipped: the file choice cancelled replaces the product, and that ends the work.
    const QString factors = Text("StaticText1") + " и " + Text("StaticText2");
    toolkit.ExpectOpen(QString());
    Trigger(form1(), "N7");
    ASSERT_EQ(ButtonText(), "Еще раз");
    EXPECT_TRUE(ReviewItem()->isEnabled());
    // Kept to compare after the review: the report is already written at this point and must not
    // change.
    const QByteArray reportBefore = ReadFile("result.dat");

    Review([&](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Разбор работы");
        // The skipped task does not count as done, so there are two answers and one of them is
        // right. One right answer reaches the thresholds of 1 but not those of 3 and 2, and the
        // recommended mark is 3.
        EXPECT_EQ(dialog->findChild<QLabel*>("Label1")->text(),
                  "Выполнено заданий: 2. Из них выполнено правильно: 1. "
                  "Рекомендуемая оценка: 3.");
        auto* list = dialog->findChild<QTreeWidget*>("ListView1");
        auto* memo = dialog->findChild<QPlainTextEdit*>("Memo1");
        ASSERT_NE(list, nullptr);
        ASSERT_NE(memo, nullptr);
        ASSERT_EQ(list->topLevelItemCount(), 3);
        // The cells are the number, the task, the operands, the pupil's answer, the right answer
        // and the mark. For a right answer the fourth and fifth are the same.
        EXPECT_EQ(Row(list, 0),
                  "1 | Переведите число в двоичной системе счисления в десятичную систему "
                  "счисления. | " +
                      binary + " | " + QString::number(binary.toInt(nullptr, 2)) + " | " +
                      QString::number(binary.toInt(nullptr, 2)) + " | верно");
        EXPECT_EQ(Row(list, 1), "2 | Найдите сумму чисел в двоичной системе счисления. | " + first +
                                    " и " + second + " | " + QString::number(sum + 1, 2) + " | " +
                                    rightSum + " | неверно");
        // Only the start and the end of this row are checked: the pupil's answer between them is
        // empty, and the right product is left out.
        EXPECT_TRUE(Row(list, 2).startsWith(
            "3 | Найдите произведение чисел в шестнадцатеричной системе счисления. | " + factors +
            " |  | "));
        EXPECT_TRUE(Row(list, 2).endsWith(" | без ответа"));

        // The wrong one is chosen at first, with its worked solution.
        EXPECT_EQ(list->currentItem(), list->topLevelItem(1));
        EXPECT_EQ(dialog->focusWidget(), list);
        const QString solution = memo->toPlainText();
        EXPECT_TRUE(solution.contains("Ответ ученика: " + QString::number(sum + 1, 2)));
        EXPECT_TRUE(solution.contains("Правильный ответ: " + rightSum));
        EXPECT_TRUE(
            solution.contains("Складываем столбиком, начиная с младшего (правого) разряда:"));
        EXPECT_TRUE(solution.contains("Сумма: " + rightSum + "(2)"));
        EXPECT_TRUE(solution.contains("\n+"));  // the column
        // Columns line up only when every character is as wide as the next.
        const QFontMetrics metrics(memo->font());
        // Letters, signs and the dots used in the column are all compared with the digit 1,
        // because a font may have digits of equal width and still draw other characters wider.
        for (QChar character : QStringLiteral("W+-·…Ш")) {
            EXPECT_EQ(metrics.horizontalAdvance(character), metrics.horizontalAdvance('1'));
        }

        // Arrows move through the tasks.
        QTest::keyClick(list, Qt::Key_Down);
        EXPECT_EQ(list->currentItem(), list->topLevelItem(2));
        EXPECT_TRUE(memo->toPlainText().contains("Ответ ученика: без ответа"));
        EXPECT_TRUE(memo->toPlainText().contains("Умножаем "));
        // The selection is on the last row after the Down key, so two steps up lead through row 1
        // to row 0.
        QTest::keyClick(list, Qt::Key_Up);
        QTest::keyClick(list, Qt::Key_Up);
        EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
        EXPECT_TRUE(memo->toPlainText().contains("= " + QString::number(binary.toInt(nullptr, 2)) +
                                                 "(10)"));
    });
    EXPECT_EQ(ReadFile("result.dat"), reportBefore);  // nothing of the review is written
    EXPECT_TRUE(ReviewItem()->isEnabled());

    // "Еще раз" gives the next task, and the item closes until the work ends again.
    Answer("");
    EXPECT_EQ(ButtonText(), "Ввод");
    EXPECT_FALSE(ReviewItem()->isEnabled());
    // The new run starts a new record: the three reviewed tasks are gone and only the task now on
    // the screen is in it, still unanswered.
    ASSERT_EQ(form1()->taskRecord().tasks.size(), 1u);
    EXPECT_EQ(form1()->taskRecord().tasks[0].outcome, TaskOutcome::Pending);
}

// The report at the end is what it was without the review.
TEST_F(RazborTest, TheReportIsTheSameBytes) {
    // One task of the second kind and one of the seventh. The maxima are 0, so "0" is right for
    // both: the first answer below is right and the second, "1", is wrong.
    QString work = MakeWork("work.exm", {0, 1, 0, 0, 0, 0, 1}, {2, 1, 1, 1});
    StartStudentMode(work);
    Answer("0");
    Answer("1");
    ASSERT_EQ(ButtonText(), "Еще раз");
    // Opens the review and lets the helper close it with Esc, so the report is read after a review
    // has taken place.
    Review([](QDialog*) {});

    // The same result set up by hand and passed through the program's own formatter. The values
    // must follow the answers above: two given, one right, thresholds 2, 1, 1, 1. Names are
    // converted to code page 1251, because the comparison is byte by byte.
    WorkRun run;
    run.workLoaded = true;
    run.workFileName = ToCp1251(work);
    run.answeredCount = 2;
    run.correctCount = 1;
    run.definition.gradeThreshold = {2, 1, 1, 1};
    StudentInfo student{ToCp1251("Иванов"), ToCp1251("Иван"), ToCp1251("7А")};
    EXPECT_EQ(ReadFile("result.dat"), QByteArray::fromStdString(FormatResultReport(run, student)));
}

TEST_F(RazborTest, KeyboardAndNames) {
    StartStudentMode(MakeWork("work.exm", {1}));
    // The only task has the answer "0", so this is a wrong answer and also the end of the work.
    Answer("5");
    ASSERT_TRUE(ReviewItem()->isEnabled());
    bool closedByEnter = false;
    Review([&](QDialog* dialog) {
        auto* list = dialog->findChild<QTreeWidget*>("ListView1");
        auto* memo = dialog->findChild<QPlainTextEdit*>("Memo1");
        auto* button = dialog->findChild<QPushButton*>("Button1");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), "Закрыть");
        for (QWidget* widget : {static_cast<QWidget*>(list), static_cast<QWidget*>(memo)}) {
            EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->objectName().toStdString();
        }
        // Leaves out the first two cells, the number and the task text. What remains is the
        // operand 0, the typed 5, the right answer 0 and the mark.
        EXPECT_EQ(Row(list, 0).section(" | ", 2), "0 | 5 | 0 | неверно");
        ASSERT_EQ(dialog->focusWidget(), list);
        QTest::keyClick(list, Qt::Key_Tab);
        EXPECT_EQ(dialog->focusWidget(), memo);
        // An editable text field would take Tab as a character and hold the focus. Here it must
        // pass on to the button, or the keyboard could not get out of the solution.
        QTest::keyClick(memo, Qt::Key_Tab);
        EXPECT_EQ(dialog->focusWidget(), button);
        QTest::keyClick(button, Qt::Key_Return);
        // Taken while still inside the callback, since the dialog may be gone once Trigger()
        // returns. Accepted tells the button from Esc, which would reject the dialog.
        closedByEnter = !dialog->isVisible() && dialog->result() == QDialog::Accepted;
    });
    EXPECT_TRUE(closedByEnter);
}

// A window opened on a record with nothing in it (a work that failed to load at start).
TEST(RazborWindowTest, AnEmptyRecordSaysSo) {
    TRazborDlg dialog(TaskRecord{}, 5);
    EXPECT_EQ(dialog.findChild<QTreeWidget*>("ListView1")->topLevelItemCount(), 0);
    EXPECT_EQ(dialog.findChild<QPlainTextEdit*>("Memo1")->toPlainText(), "Заданий не было.");
}

// A record that lost its first tasks says how many there were.
TEST(RazborWindowTest, ALongWorkNamesWhatIsShown) {
    TaskRecord record;
    // The review lists at most 1000 tasks and keeps the latest. Of 1200 the first 200 are dropped,
    // so the top row must carry the number 201 and not 1: tasks keep their place in the work.
    for (int i = 0; i < 1200; ++i) {
        Task task;
        task.firstOperand = "1";
        task.expectedAnswer = "1";
        RecordTyped(record, "1");
        RecordTaskShown(record, task);
        RecordCounts(record, i + 1, i + 1);
    }
    TRazborDlg dialog(record, 5);
    EXPECT_EQ(dialog.findChild<QTreeWidget*>("ListView1")->topLevelItemCount(), 1000);
    EXPECT_TRUE(dialog.findChild<QLabel*>("Label1")->text().endsWith(
        "Показаны последние 1000 заданий из 1200."));
    EXPECT_EQ(dialog.findChild<QTreeWidget*>("ListView1")->topLevelItem(0)->text(NumberColumn),
              "201");
}

// The largest numbers a work can set fit their columns, and their column layout fits the
// solution pane without wrapping.
TEST(RazborWindowTest, TheLargestNumbersFit) {
    testing::ScriptedRandom top;  // the top of every range
    TaskRecord record;
    for (TaskKind kind : {TaskKind::BinToDec, TaskKind::DecToBin, TaskKind::BinAdd,
                          TaskKind::BinSub, TaskKind::BinMul, TaskKind::HexMul}) {
        const Task task = GenerateTask(kind, INT32_MAX - 1, top);
        RecordTaskShown(record, task);
        // An added digit makes the answer wrong and one character longer than the right one, so
        // the answer column has to hold more than the right answer needs.
        RecordTyped(record, task.expectedAnswer + "0");
        RecordCounts(record, record.answered + 1, 0);
    }
    TRazborDlg dialog(record, 1);
    dialog.show();
    // Column and pane widths are settled only when the pending layout events have been handled;
    // measured earlier, they would not be the ones the user sees.
    QApplication::processEvents();
    auto* list = dialog.findChild<QTreeWidget*>("ListView1");
    auto* memo = dialog.findChild<QPlainTextEdit*>("Memo1");
    ASSERT_EQ(list->topLevelItemCount(), 6);
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list->topLevelItem(row);
        // The column of the task text is not in this list, so its width is not checked; the
        // numbers and the mark must be readable in full.
        for (int column :
             {NumberColumn, OperandsColumn, AnswerColumn, RightAnswerColumn, MarkColumn}) {
            // Measured with the font of the cell itself, as cells of one row need not share a
            // font.
            const QFontMetrics metrics(item->font(column));
            EXPECT_GE(list->header()->sectionSize(column),
                      metrics.horizontalAdvance(item->text(column)))
                << "row " << row << " column " << column;
        }
        list->setCurrentItem(item);
        // Solved again from the recorded task, which gives the lines of the column layout
        // separately. Only these must not wrap, because a wrapped line would break the alignment
        // of the digits; the explaining text around them is not checked.
        const WorkedSolution solution = SolveTask(record.tasks[static_cast<size_t>(row)].task);
        const QFontMetrics metrics(memo->font());
        for (const std::string& line : solution.column) {
            // The viewport is the part of the pane that shows text, without the frame and the
            // scroll bar, so this is the width at which a line would wrap.
            EXPECT_LE(metrics.horizontalAdvance(FromCp1251(line)), memo->viewport()->width())
                << "row " << row;
        }
    }
}

}  // namespace
}  // namespace radix::ui
