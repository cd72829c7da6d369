// The window "Варианты для печати": opened from the administration window for the work its
// fields hold, and the PDF it makes, read back with pdftotext.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include "core/work/paper_variant.h"
#include "core/work/work_file.h"
#include "core/work/worked_solution.h"
#include "scripted_toolkit.h"
#include "ui/admin/Admin.h"
#include "ui/common/text.h"
#include "ui/variants/Variants.h"
#include "window_checks.h"

namespace radix::ui {
namespace {

using testing::ScriptedToolkit;

// A4 in points, and the margins of 15 mm every text must keep within.
constexpr double kPageWidth = 595.28;
constexpr double kPageHeight = 841.89;
// The 15 mm become inches at 25.4 mm each, then points at 72 to the inch: about 42.52. This is the
// unit in which pdftotext -bbox reports its boxes, so the two can be compared directly.
constexpr double kMargin = 15 / 25.4 * 72;

// Three conversions, two sums, a difference and two products of large numbers, and two more
// conversions: more than one page a variant.
QByteArray LessonWork(bool withTasks = true) {
    // The first thirty numbers are fifteen pairs, a task count and then the largest value, so kind
    // k has its count at 2k and its limit at 2k + 1: BinAdd, at 12 and 13, is index 6 of
    // taskCount. Kinds left at zero give no tasks. The counts here add up to 3 + 2 + 2 + 1 + 2 =
    // 10, which the tests below rely on.
    int numbers[34] = {};
    if (withTasks) {
        numbers[0] = 3, numbers[1] = 255;      // BinToDec
        numbers[10] = 2, numbers[11] = 99999;  // DecToHex
        numbers[12] = 2, numbers[13] = 100;    // BinAdd
        numbers[20] = 1, numbers[21] = 500;    // OctSub
        numbers[28] = 2, numbers[29] = 99999;  // HexMul
    }
    // Set for the empty work too, so the two works differ only in their counts and limits.
    numbers[30] = 8, numbers[31] = 6, numbers[32] = 4, numbers[33] = 2;
    QByteArray bytes;
    for (int number : numbers) {
        bytes += QByteArray::number(number) + "\r\n";
    }
    return bytes + "result.dat\r\n";
}

// Line breaks and column gaps become single spaces, so the expectations below can be plain
// sentences whatever the spacing pdftotext chose.
QString Normalized(QString text) {
    return text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" ")).trimmed();
}

// The text of every page, laid out as printed, its blanks made single.
QStringList PageTexts(const QString& pdf) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // An EXPECT, because ASSERT returns without a value and cannot stand in a function that has a
    // result. On failure the test is marked failed and goes on with no pages.
    EXPECT_TRUE(process.waitForFinished(30000)) << "pdftotext (poppler-utils) is needed";
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split('\f');
    // pdftotext ends a page with a form feed, so the split leaves one empty piece after the last
    // page. Only that piece is dropped: a blank page inside the document still counts and would
    // shift the page numbers the tests compare.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) {
        pages.removeLast();
    }
    for (QString& page : pages) {
        page = Normalized(page);
    }
    return pages;
}

struct Word {
    int page;
    QRectF box;
    QString text;
};

// Every word with its box in points, as pdftotext -bbox gives them.
std::vector<Word> Words(const QString& pdf) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(process.waitForFinished(30000));
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    // One pattern finds both page tags and words, so a single pass in document order is enough to
    // know which page a word belongs to. The counter goes to 1 at the first page tag, which makes
    // Word::page one-based, while the lists from PageTexts are zero-based.
    static const QRegularExpression item(
        QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                       "yMax=\"([0-9.]+)\">([^<]*)</word>"));
    std::vector<Word> words;
    int page = 0;
    for (auto match = item.globalMatch(html); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        if (found.captured(0) == QStringLiteral("<page ")) {
            ++page;
            continue;
        }
        words.push_back(
            {page,
             QRectF(QPointF(found.captured(1).toDouble(), found.captured(2).toDouble()),
                    QPointF(found.captured(3).toDouble(), found.captured(4).toDouble())),
             found.captured(5)});
    }
    return words;
}

// No word reaches into the margins or past the page.
void ExpectEveryWordInsideThePrintableArea(const QString& pdf) {
    const std::vector<Word> words = Words(pdf);
    // Without this an unreadable or empty PDF would pass, as the loop below would have nothing to
    // check. It ends this helper only; the calling test runs on.
    ASSERT_FALSE(words.empty());
    // Half a point of slack on all four sides allows for rounding in the boxes: left and top start
    // at about 42.02 and the right edge lies at about 553.26. The area is that of an upright A4
    // page, so two-up landscape output needs bounds of its own.
    const QRectF printable(kMargin - 0.5, kMargin - 0.5, kPageWidth - 2 * kMargin + 1,
                           kPageHeight - 2 * kMargin + 1);
    for (const Word& word : words) {
        EXPECT_TRUE(printable.contains(word.box))
            << "page " << word.page << ": " << word.text.toStdString() << " at " << word.box.left()
            << "," << word.box.top() << " - " << word.box.right() << "," << word.box.bottom();
    }
}

QString Cp(const std::string& text) {
    return FromCp1251(text);
}

// VariantsDialog takes the scripted toolkit as an argument of its own, but the maker is a plain
// function that receives only a Toolkit reference and can capture nothing. The fixture therefore
// leaves the pointer here, and it has to be set before a window is opened. It does not own the
// toolkit.
ScriptedToolkit* currentToolkit = nullptr;

QDialog* MakeScriptedVariantsWindow(Toolkit& toolkit, const VariantsPrintout& defaults,
                                    QWidget* parent) {
    return new VariantsDialog(toolkit, *currentToolkit, defaults, parent);
}

// Holds an administration window on a real work file in a temporary folder. The order of the
// members matters: admin is built on toolkit, so toolkit is declared first and destroyed after it.
// The file is written and the maker set before the window is shown, so a test can open the
// variants window at once.
class VariantsWindowTest : public ::testing::Test {
protected:
    VariantsWindowTest() : admin(toolkit) {
        currentToolkit = &toolkit;
        previousDir_ = QDir::currentPath();
        work = dir.filePath(QStringLiteral("урок.exm"));
        WriteWork(LessonWork());
        admin.SetVariantsWindowMaker(&MakeScriptedVariantsWindow);
        admin.SetStartWork(ToHostPath(work));
        admin.show();
    }
    // The current directory belongs to the whole process, so it is put back for the tests that
    // follow. The destructor body runs before the members go, so the temporary folder is removed
    // only after that.
    ~VariantsWindowTest() override { QDir::setCurrent(previousDir_); }

    void WriteWork(const QByteArray& bytes) {
        QFile file(work);
        // A failure leaves this helper only, and the caller goes on. The helper also lets the
        // constructor make the check, since ASSERT cannot be used in a constructor itself. The
        // bytes reach the disk when the QFile closes at the end of the function.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Takes the same way as the user, through the menu action, whose handler has run by the time
    // trigger returns. A null result is recorded but does not stop the test, so callers assert on
    // it again before they use the form.
    VariantsDialog* OpenVariants() {
        admin.findChild<QAction*>("N12")->trigger();
        auto* form = qobject_cast<VariantsDialog*>(admin.variantsWindow());
        EXPECT_NE(form, nullptr);
        return form;
    }
    template <typename Control>
    Control* Find(QWidget* form, const char* name) {
        auto* control = form->findChild<Control*>(name);
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    void Click(QWidget* form, const char* name) {
        QTest::mouseClick(Find<QPushButton>(form, name), Qt::LeftButton);
    }
    // Reads the file from disk, so it gives the work as saved, without edits still standing in the
    // fields. Tests feed it to MakeVariant to work out for themselves what should have been
    // printed.
    WorkDefinition Work() {
        WorkDefinition definition;
        EXPECT_TRUE(ReadWorkFile(ToHostPath(work), definition));
        return definition;
    }

    ScriptedToolkit toolkit;
    TForm2 admin;
    QTemporaryDir dir;
    QString work;

private:
    QString previousDir_;
};

TEST_F(VariantsWindowTest, OpensForTheWorkAsItsFieldsStand) {
    // An edit not saved counts: the window prints what the teacher sees.
    admin.findChild<QLineEdit*>("Edit1")->setText("5");
    VariantsDialog* form = OpenVariants();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "Варианты для печати");
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowModality(), Qt::WindowModal);
    const VariantsPrintout printout = form->Printout();
    WorkDefinition expected = Work();
    // Edit1 holds the count of the first kind. The file still says 3, so only a window that reads
    // the fields can give 5 here.
    expected.taskCount[0] = 5;
    EXPECT_EQ(printout.work, expected);
    EXPECT_EQ(printout.title, "урок.exm");

    auto* count = Find<QSpinBox>(form, "variantCount");
    EXPECT_EQ(count->value(), 30);
    EXPECT_EQ(count->minimum(), 1);
    EXPECT_EQ(count->maximum(), 500);
    auto* first = Find<QSpinBox>(form, "firstVariant");
    EXPECT_EQ(first->value(), 1);
    EXPECT_EQ(first->minimum(), 1);
    // The last variant printed is the largest number radix-tool variant shows.
    EXPECT_EQ(first->maximum(), kMostVariantNumber - 30 + 1);
    count->setValue(500);
    EXPECT_EQ(first->maximum(), kMostVariantNumber - 500 + 1);
    count->setValue(30);
    EXPECT_EQ(Find<QLineEdit>(form, "titleEdit")->text(), "урок.exm");
    auto* key = Find<QCheckBox>(form, "keyBox");
    auto* solutions = Find<QCheckBox>(form, "solutionsBox");
    auto* apart = Find<QCheckBox>(form, "keyApartBox");
    EXPECT_EQ(key->text(), "Ключ с ответами");
    EXPECT_TRUE(key->isChecked());
    EXPECT_EQ(solutions->text(), "Решения в ключе");
    EXPECT_FALSE(solutions->isChecked());
    EXPECT_FALSE(apart->isChecked());
    const char* buttons[][2] = {{"previewButton", "Просмотр"},
                                {"printButton", "Печать..."},
                                {"savePdfButton", "Сохранить PDF..."},
                                {"closeButton", "Закрыть"}};
    for (const auto& button : buttons) {
        EXPECT_EQ(Find<QPushButton>(form, button[0])->text(), QString::fromUtf8(button[1]));
    }

    // Without the key, neither its solutions nor a file of its own.
    solutions->setChecked(true);
    key->setChecked(false);
    EXPECT_FALSE(solutions->isEnabled());
    EXPECT_FALSE(apart->isEnabled());
    EXPECT_FALSE(form->Printout().key);
    EXPECT_FALSE(form->Printout().solutions);
    key->setChecked(true);
    EXPECT_TRUE(form->Printout().solutions);

    Click(form, "closeButton");
    EXPECT_FALSE(form->isVisible());
}

// Every text whole, every control named for a screen reader, and Tab round the window.
TEST_F(VariantsWindowTest, TextsWholeControlsNamedTabGoesRound) {
    VariantsDialog* form = OpenVariants();
    ASSERT_NE(form, nullptr);
    // The focus is checked next, and Qt gives it to a control only in an active window, so
    // activation and its pending events come first.
    form->activateWindow();
    QApplication::processEvents();
    EXPECT_EQ(testing::LayoutProblems(form), QStringList());
    EXPECT_EQ(testing::ControlsWithoutNames(form), QStringList());
    EXPECT_EQ(QApplication::focusWidget(), Find<QSpinBox>(form, "variantCount"));
    // Begins with the control after variantCount, where the focus starts, and ends with
    // variantCount itself. Twelve presses of Tab must therefore close the circle, and a control
    // added to the window has to be put in here at its place.
    const QStringList forward = {"firstVariant",    "titleEdit",     "keyBox",
                                 "solutionsBox",    "keyApartBox",   "twoUpBox",
                                 "classListButton", "previewButton", "printButton",
                                 "savePdfButton",   "closeButton",   "variantCount"};
    EXPECT_EQ(testing::FocusWalk(form, Qt::Key_Tab, static_cast<int>(forward.size())), forward);
    EXPECT_TRUE(Find<QPushButton>(form, "previewButton")->isDefault());
}

TEST_F(VariantsWindowTest, AFieldThatIsNoNumberIsReportedAsOpenReportsIt) {
    admin.findChild<QLineEdit*>("Edit31")->setText("много");
    toolkit.ExpectMessage("\"много\" не является целым числом");
    admin.findChild<QAction*>("N12")->trigger();
    EXPECT_EQ(admin.variantsWindow(), nullptr);
    EXPECT_EQ(toolkit.messages.back().caption, kApplicationTitle);
}

TEST_F(VariantsWindowTest, ThreeVariantsEachFromANewPageThenTheirKey) {
    VariantsDialog* form = OpenVariants();
    ASSERT_NE(form, nullptr);
    Find<QSpinBox>(form, "variantCount")->setValue(3);
    Find<QSpinBox>(form, "firstVariant")->setValue(7);
    const QString pdf = dir.filePath("варианты.pdf");
    toolkit.ExpectSave(pdf);
    Click(form, "savePdfButton");
    EXPECT_EQ(toolkit.dialogs.back().fileName, "урок.pdf");  // proposed from the title

    const QStringList pages = PageTexts(pdf);
    const qsizetype total = pages.size();
    // Three variants take a page each at the least, and the key takes one more.
    ASSERT_GE(total, 4);
    // Where each sheet and the key begin.
    std::vector<qsizetype> starts;
    for (qsizetype page = 0; page < total; ++page) {
        // Only the first page of a variant opens with this heading. If later pages repeated it,
        // there would be more than three starts and the check below would fail.
        if (pages[page].startsWith("урок.exm Вариант ")) {
            starts.push_back(page);
        }
    }
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[0], 0);
    const qsizetype keyStart = total - 1;
    ASSERT_TRUE(pages[keyStart].startsWith("Ключ с ответами урок.exm"))
        << pages[keyStart].toStdString();
    // The start of the key closes the list, so starts[v + 1] - starts[v] gives the number of
    // sheets for the third variant as well. With seven pages starting at 0, 2, 4 and 6, each
    // variant has two.
    starts.push_back(keyStart);

    const WorkDefinition definition = Work();
    for (int v = 0; v < 3; ++v) {
        const std::int64_t number = 7 + v;
        SCOPED_TRACE(number);
        // The same definition and number give the same tasks, so the expected sheet can be made
        // again here without asking the window.
        const std::vector<Task> tasks = MakeVariant(definition, number);
        ASSERT_EQ(tasks.size(), 10u);
        EXPECT_TRUE(pages[starts[v]].startsWith(
            QStringLiteral("урок.exm Вариант %1 Фамилия: Имя: Класс: Дата:").arg(number)));
        // Each page says its variant and its sheet within the variant.
        QString sheet;
        const qsizetype sheets = starts[v + 1] - starts[v];
        for (qsizetype page = starts[v]; page < starts[v + 1]; ++page) {
            EXPECT_TRUE(pages[page].endsWith(QStringLiteral("Вариант %1 — лист %2 из %3")
                                                 .arg(number)
                                                 .arg(page - starts[v] + 1)
                                                 .arg(sheets)))
                << pages[page].toStdString();
            sheet += pages[page] + " ";
        }
        // Each task whole, in order, worded as the student window words it.
        qsizetype at = 0;
        // The search for a task begins where the one before it was found, which also checks their
        // order. A miss gives -1, and the max then keeps the old position, so one missing task
        // does not spoil the search for the rest.
        for (size_t i = 0; i < tasks.size(); ++i) {
            const Task& task = tasks[i];
            QString shown =
                QStringLiteral("%1. %2 %3 %4")
                    .arg(i + 1)
                    .arg(Cp(task.instruction), Cp(task.operandCaption), Cp(task.firstOperand));
            if (task.hasSecondOperand) {
                // From 7 on, the kinds repeat sum, difference, product: 7 gives index 0 and a
                // plus, 11 gives 4 % 3 = 1 and a minus, 15 gives 8 % 3 = 2 and a multiplication
                // sign. The formula holds only for kinds with a second operand, hence the
                // condition around it.
                const int family = (static_cast<int>(task.kind) - 7) % 3;
                shown += QStringLiteral(" %1 ").arg(QStringList{"+", "−", "×"}[family]) +
                         Cp(task.secondOperand);
            }
            shown += " Ответ:";
            const qsizetype found = sheet.indexOf(shown, at);
            EXPECT_GE(found, 0) << shown.toStdString();
            at = std::max(at, found);
        }
        // The key: every answer as the program accepts it, numbered as the tasks.
        QString key = QStringLiteral("Вариант %1").arg(number);
        for (size_t i = 0; i < tasks.size(); ++i) {
            key += QStringLiteral(" %1. %2").arg(i + 1).arg(Cp(tasks[i].expectedAnswer));
        }
        // The answers are sought as one unbroken string, so a missing answer, a wrong order or
        // other text between them fails the test.
        EXPECT_TRUE(pages[keyStart].contains(key)) << key.toStdString();
    }
    ExpectEveryWordInsideThePrintableArea(pdf);

    // No task cut across two pages: each page of a sheet has as many task numbers on its left
    // as lines for answers.
    const std::vector<Word> words = Words(pdf);
    static const QRegularExpression taskNumber(QStringLiteral("^\\d+\\.$"));
    // keyStart is a zero-based index and therefore equals the number of pages before the key.
    // Counting from 1 up to and including it visits the sheets and leaves the key out.
    for (int page = 1; page <= keyStart; ++page) {
        int numbers = 0;
        int answers = 0;
        for (const Word& word : words) {
            if (word.page == page) {
                // A task number has to stand within 3 points of the left margin, so a number with
                // a full stop further along the line is not counted. The condition adds 0 or 1.
                numbers += word.box.left() < kMargin + 3 && taskNumber.match(word.text).hasMatch();
                answers += word.text == "Ответ:";
            }
        }
        EXPECT_EQ(numbers, answers) << "page " << page;
        EXPECT_GT(numbers, 0) << "page " << page;
    }

    // The preview and the printer get the same pages.
    toolkit.ExpectPreview(dir.filePath("просмотр.pdf"));
    Click(form, "previewButton");
    EXPECT_EQ(PageTexts(dir.filePath("просмотр.pdf")), pages);
    toolkit.ExpectPrint(dir.filePath("печать.pdf"));
    Click(form, "printButton");
    EXPECT_EQ(PageTexts(dir.filePath("печать.pdf")), pages);
    toolkit.ExpectPrint("");  // cancelled: nothing printed
    Click(form, "printButton");
}

TEST_F(VariantsWindowTest, KeyWithSolutionsOrInAFileOfItsOwn) {
    VariantsDialog* form = OpenVariants();
    ASSERT_NE(form, nullptr);
    Find<QSpinBox>(form, "variantCount")->setValue(2);
    Find<QCheckBox>(form, "solutionsBox")->setChecked(true);
    Find<QCheckBox>(form, "keyApartBox")->setChecked(true);
    // With the key in a file of its own, the chosen name serves the sheets and the key goes beside
    // it with "-ключ" before the extension.
    const QString pdf = dir.filePath("7б.pdf");
    toolkit.ExpectSave(pdf);
    Click(form, "savePdfButton");

    const QStringList sheets = PageTexts(pdf);
    for (const QString& page : sheets) {
        EXPECT_FALSE(page.contains("Ключ")) << page.toStdString();
    }
    const QString keyFile = dir.filePath("7б-ключ.pdf");
    const QStringList key = PageTexts(keyFile);
    ASSERT_FALSE(key.isEmpty());
    EXPECT_TRUE(key.first().startsWith("Ключ с ответами урок.exm Вариант 1"));
    // The pages are joined because worked solutions may run over several of them, and an answer
    // can be on any.
    const QString all = key.join(' ');
    const std::vector<Task> tasks = MakeVariant(Work(), 2);
    for (const Task& task : tasks) {
        // The blanks on both sides make the answer a whole word: 10 must not be found inside 101.
        EXPECT_TRUE(all.contains(" ответ " + Cp(task.expectedAnswer) + " ")) << task.expectedAnswer;
    }
    EXPECT_TRUE(all.contains("Складываем столбиком, начиная с младшего (правого) разряда:"));
    EXPECT_TRUE(all.contains("Делим "));
    ExpectEveryWordInsideThePrintableArea(keyFile);
    // Both places take the same number, so the last page has to call itself the last: with three
    // pages, sheet 3 of 3.
    EXPECT_TRUE(key.last().endsWith(QStringLiteral("Ключ — лист %1 из %1").arg(key.size())));
}

TEST_F(VariantsWindowTest, AWorkWithoutTasksSaysSoOnEverySheet) {
    WriteWork(LessonWork(false));
    // The fixture's own window was given the work before the file was overwritten, so a second
    // window is made to start from the empty one. It shares the toolkit, which the maker passes on
    // as before.
    TForm2 empty(toolkit);
    empty.SetVariantsWindowMaker(&MakeScriptedVariantsWindow);
    empty.SetStartWork(ToHostPath(work));
    empty.show();
    empty.findChild<QAction*>("N12")->trigger();
    auto* form = qobject_cast<VariantsDialog*>(empty.variantsWindow());
    ASSERT_NE(form, nullptr);
    Find<QSpinBox>(form, "variantCount")->setValue(2);
    toolkit.ExpectSave(dir.filePath("пусто.pdf"));
    Click(form, "savePdfButton");
    const QStringList pages = PageTexts(dir.filePath("пусто.pdf"));
    // One sheet for each of the two variants and one page of key: having no tasks does not mean
    // having no pages.
    ASSERT_EQ(pages.size(), 3);
    for (int v = 0; v < 2; ++v) {
        EXPECT_TRUE(pages[v].contains("В этом варианте нет заданий")) << pages[v].toStdString();
    }
    EXPECT_TRUE(pages[2].contains("Вариант 1 Заданий нет. Вариант 2 Заданий нет."))
        << pages[2].toStdString();

    // A count no field could take, from a file: the sheet says why it has no tasks.
    VariantsPrintout huge;
    huge.work = DefaultWorkDefinition();
    huge.work.taskCount[0] = 2000000000;
    huge.count = 1;
    huge.key = false;
    QString error;
    // The call has to succeed: too many tasks is not an error of writing but a page that explains
    // itself. It goes past the window because the count is more than the fields take.
    ASSERT_TRUE(WriteVariantsPdf(dir.filePath("много.pdf"), huge, error)) << error.toStdString();
    EXPECT_TRUE(PageTexts(dir.filePath("много.pdf"))
                    .first()
                    .contains("В работе больше 14985 заданий: такой вариант не печатается."));
}

TEST_F(VariantsWindowTest, AFileThatCannotBeWrittenIsSaid) {
    VariantsDialog* form = OpenVariants();
    ASSERT_NE(form, nullptr);
    Find<QSpinBox>(form, "variantCount")->setValue(1);
    // The folder in this path does not exist, so opening the file fails. The message is expected
    // before the click because it appears while the click is being handled.
    toolkit.ExpectSave(dir.filePath("нет такой папки/варианты.pdf"));
    toolkit.ExpectMessageContaining("Сохранить файл не удалось\nне удалось записать файл " +
                                    dir.filePath("нет такой папки/варианты.pdf") +
                                    ": нет такого файла или папки");
    Click(form, "savePdfButton");
    EXPECT_FALSE(QFile::exists(dir.filePath("нет такой папки/варианты.pdf")));
}

// Every kind up to 255, as a lesson mixes them.
WorkDefinition EveryKindWork() {
    WorkDefinition work = DefaultWorkDefinition();
    // One task of each of the fifteen kinds makes fifteen tasks a variant, the basis of the total
    // of 45 in the paper test below.
    work.taskCount.fill(1);
    work.maxValue.fill(255);
    return work;
}

constexpr double kWritingLine = kWritingLineMillimetres / 25.4 * 72;

// The foot of a page: "Вариант 7 — лист 1 из 2" and the number of the variant.
std::int64_t VariantOfPage(const std::vector<Word>& words, int page) {
    // The heading has the same word, so only one in the bottom strip counts, with its top below
    // about 779 points. The bound i + 1 keeps the next word in range and also holds for an empty
    // list, where size() - 1 would wrap round. The result is 0 when no foot is found, which the
    // caller's check against 41 catches.
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i].page == page && words[i].text == "Вариант" &&
            words[i].box.top() > kPageHeight - kMargin - 20) {
            return words[i + 1].text.toLongLong();
        }
    }
    return 0;
}

// From the PDF alone: each task has below its last printed line at least the lines its worked
// solution takes, the two numbers of a column stand right-aligned one above the other, each
// page names its variant and sheet, and no page leaves its spare room at the foot.
TEST(VariantsPaperTest, EachTaskHasTheRoomItsWorkedSolutionTakes) {
    QTemporaryDir dir;
    VariantsPrintout printout;
    printout.work = EveryKindWork();
    printout.title = QStringLiteral("Урок");
    printout.first = 41;
    printout.count = 3;
    printout.key = false;
    const QString pdf = dir.filePath("v.pdf");
    QString error;
    ASSERT_TRUE(WriteVariantsPdf(pdf, printout, error)) << error.toStdString();
    const std::vector<Word> words = Words(pdf);
    const QStringList pages = PageTexts(pdf);
    static const QRegularExpression taskNumber(QStringLiteral("^(\\d+)\\.$"));
    int tasksSeen = 0;
    for (int page = 1; page <= pages.size(); ++page) {
        SCOPED_TRACE(page);
        const std::int64_t variant = VariantOfPage(words, page);
        ASSERT_GE(variant, 41);
        EXPECT_TRUE(pages[page - 1].contains(
            QRegularExpression(QStringLiteral("Вариант %1 — лист \\d из \\d$").arg(variant))));
        // The tasks are made from the number the page itself prints, so the test needs no idea of
        // how many pages a variant takes.
        const std::vector<Task> tasks = MakeVariant(printout.work, variant);
        std::vector<Word> onPage;
        for (const Word& word : words) {
            if (word.page == page) {
                onPage.push_back(word);
            }
        }
        double lastAnswer = 0;
        for (const Word& start : onPage) {
            const auto number = taskNumber.match(start.text);
            if (!number.hasMatch() || start.box.left() > kMargin + 3) {
                continue;
            }
            // Printed numbers begin at 1 and the list at 0. With at() a number beyond the tasks
            // throws instead of reading past the end.
            const Task& task = tasks.at(number.captured(1).toULongLong() - 1);
            SCOPED_TRACE(task.firstOperand);
            const Word* answer = nullptr;
            // Several tasks share a page, so the answer line belonging to this one is the highest
            // of those below its number.
            for (const Word& word : onPage) {
                if (word.text == "Ответ:" && word.box.top() > start.box.top() &&
                    (answer == nullptr || word.box.top() < answer->box.top())) {
                    answer = &word;
                }
            }
            ASSERT_NE(answer, nullptr);
            double lastLine = start.box.bottom();
            const Word* first = nullptr;
            const Word* second = nullptr;
            for (const Word& word : onPage) {
                if (word.box.top() >= start.box.top() - 1 &&
                    word.box.bottom() < answer->box.top()) {
                    lastLine = std::max(lastLine, word.box.bottom());
                    // The first match is kept for the upper number. When both operands are equal,
                    // the next match finds first already set and falls through to second, so the
                    // two are still told apart.
                    if (word.text == Cp(task.firstOperand) && first == nullptr) {
                        first = &word;
                    } else if (task.hasSecondOperand && word.text == Cp(task.secondOperand)) {
                        second = &word;
                    }
                }
            }
            // The space is measured from the lowest printed word of the task to the top of its
            // answer line, and has to hold the handwritten lines of its worked solution.
            EXPECT_GE(answer->box.top() - lastLine, HandwrittenLineCount(task) * kWritingLine);
            ASSERT_NE(first, nullptr);
            if (task.hasSecondOperand) {
                ASSERT_NE(second, nullptr);
                EXPECT_GT(second->box.top(), first->box.bottom() - 1);
                EXPECT_NEAR(second->box.right(), first->box.right(), 0.5);
            }
            lastAnswer = std::max(lastAnswer, answer->box.bottom());
            ++tasksSeen;
        }
        // The foot's line is the only thing below the last task's answer line.
        EXPECT_LT(kPageHeight - kMargin - lastAnswer, kWritingLine * 1.5);
    }
    // Three variants of fifteen tasks. Without the total, a page whose task numbers were not
    // recognised would skip the checks above unnoticed.
    EXPECT_EQ(tasksSeen, 45);
}

TEST(VariantsPaperTest, AClassListHeadsTheVariantsAndBeginsTheKey) {
    QTemporaryDir dir;
    const QString list = dir.filePath("7б.txt");
    {
        // The inner block closes the file, and so writes it out, before ReadStudentList opens it.
        QFile file(list);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A blank line, blanks before, between and after the names, and both kinds of line end:
        // the three names must come out clean and in order.
        file.write("Иванов Пётр\n\n  Петрова   Анна \r\nСидоров Иван\n");
    }
    VariantsPrintout printout;
    printout.work = EveryKindWork();
    printout.title = QStringLiteral("Урок");
    printout.first = 5;
    QString error;
    ASSERT_TRUE(ReadStudentList(list, printout.students, error)) << error.toStdString();
    EXPECT_EQ(printout.students, QStringList({"Иванов Пётр", "Петрова Анна", "Сидоров Иван"}));
    printout.count = 3;
    const QString pdf = dir.filePath("v.pdf");
    ASSERT_TRUE(WriteVariantsPdf(pdf, printout, error)) << error.toStdString();
    const QString all = PageTexts(pdf).join(' ');
    for (int i = 0; i < 3; ++i) {
        // Pupils take the numbers in the order of the list, the first one getting printout.first:
        // 5, 6 and 7. The name stands where the blanks for surname and first name would otherwise
        // be.
        EXPECT_TRUE(all.contains(QStringLiteral("Урок Вариант %1 — %2 Класс: Дата:")
                                     .arg(5 + i)
                                     .arg(printout.students[i])));
    }
    EXPECT_TRUE(
        all.contains("Ключ с ответами Урок Ученик — вариант Иванов Пётр — 5 Петрова Анна "
                     "— 6 Сидоров Иван — 7 Вариант 5 — Иванов Пётр 1."));

    const QString empty = dir.filePath("пусто.txt");
    // Opening for writing is enough to create an empty file, and the temporary QFile closes it at
    // the end of the statement.
    QFile(empty).open(QIODevice::WriteOnly);
    QStringList none;
    EXPECT_FALSE(ReadStudentList(empty, none, error));
    EXPECT_TRUE(error.contains("нет ни одного ученика")) << error.toStdString();
    EXPECT_FALSE(ReadStudentList(dir.filePath("нет.txt"), none, error));
}

// Short variants two to a landscape page; a variant that needs more than half a page keeps
// its own pages.
TEST(VariantsPaperTest, ShortVariantsGoTwoUpWhenTheyFit) {
    QTemporaryDir dir;
    VariantsPrintout printout;
    printout.work = DefaultWorkDefinition();
    printout.work.taskCount[6] = 2;  // BinAdd
    printout.work.maxValue[6] = 60;
    printout.title = QStringLiteral("Урок");
    printout.count = 4;
    printout.key = false;
    printout.twoUp = true;
    QString error;
    const QString pdf = dir.filePath("2.pdf");
    ASSERT_TRUE(WriteVariantsPdf(pdf, printout, error));
    const std::vector<Word> words = Words(pdf);
    ASSERT_EQ(PageTexts(pdf).size(), 2);
    int right = 0;
    for (const Word& word : words) {
        // Landscape: nothing below the height of a turned A4 page.
        EXPECT_LT(word.box.bottom(), kPageWidth);
        // On a turned page the right half begins at about 421 points. Two pages with a heading and
        // a foot there give the 4 expected below.
        right += word.text == "Вариант" && word.box.left() > kPageHeight / 2 ? 1 : 0;
    }
    EXPECT_EQ(right, 4);  // the heading and the foot of the right-hand variant of each page

    printout.work = EveryKindWork();
    ASSERT_TRUE(WriteVariantsPdf(pdf, printout, error));
    // Four variants on more than four pages means that at least one runs past a single page. The
    // words then have to fit the width of an upright page, so the landscape layout has been given
    // up although twoUp is still set.
    EXPECT_GT(PageTexts(pdf).size(), 4);
    for (const Word& word : Words(pdf)) {
        EXPECT_LT(word.box.right(), kPageWidth);
    }
}

}  // namespace
}  // namespace radix::ui
