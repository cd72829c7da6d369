// The results window as a teacher uses it: the grade in view however long the paths, headings
// whole on paper, sorting by keyboard, the CSV in both forms, and the reason a result file is
// asked for.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <sstream>

#include "core/run/run_report.h"
#include "scripted_toolkit.h"
#include "tests/core/test_reports.h"
#include "tool/commands.h"
#include "ui/admin/Admin.h"
#include "ui/common/text.h"
#include "ui/results/result_file_follower.h"
#include "ui/results/results_main_window.h"
#include "ui/results/results_model.h"

namespace radix::ui {
namespace {

using testing::ScriptedToolkit;

// A work in a folder deep enough that its path takes more room than all the figures.
const QString kDeepWork = QStringLiteral(
    "/srv/школа/кабинет информатики/2026-2027/7 классы/контрольные работы/системы счисления/"
    "перевод из двоичной системы.exm");

// Builds one report block as raw bytes. The work path and the grade thresholds are the same in
// each, so reports differ only by surname, class and the two counts, and blocks can be joined end
// to end into one result file.
std::string Report(const QString& surname, const QString& classGroup, int answered, int correct) {
    return testing::TestReport{.surname = surname.toStdString(),
                               .classGroup = classGroup.toStdString(),
                               .workFile = kDeepWork.toStdString(),
                               .answered = answered,
                               .correct = correct,
                               .gradeThresholds = {10, 8, 5, 2}}
        .Block();
}

// Shared ground for the window tests: a temporary folder for the files, a toolkit scripted with
// the answers to file dialogs, and a window that is already shown. A test writes reports, opens
// them, waits for the reading to finish and only then looks at the table.
class ResultsUseTest : public ::testing::Test {
protected:
    ResultsUseTest() { window.show(); }

    // The three pupils are deliberately out of order by surname and by correct answers (10, 2, 5),
    // so a sort that did nothing would be noticed.
    QString WriteReports(const QString& name) {
        std::string bytes = Report("Яковлева", "7А", 12, 10) + Report("Абрамова", "7Б", 9, 2) +
                            Report("Жукова", "7А", 20, 5);
        QFile file(dir.filePath(name));
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a string.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        // The file object is closed when the function returns, so the caller gets the path with
        // the bytes already flushed.
        return dir.filePath(name);
    }
    void OpenReports() {
        window.OpenFiles({ToHostPath(WriteReports("7.dat"))});
        WaitUntilRead();
    }
    /// The files are read on threads of their own: waits until the reading has been taken in.
    void WaitUntilRead() {
        // At most 250 rounds of 20 ms, about 5 seconds. qWait keeps the event loop running, so
        // events meant for this thread are still delivered; a plain sleep would hold them back.
        for (int waited = 0; window.follower().busy() && waited < 5000; waited += 20) {
            QTest::qWait(20);
        }
        EXPECT_FALSE(window.follower().busy());
        QCoreApplication::processEvents();
    }
    QTableView* table() { return window.findChild<QTableView*>("reportTable"); }
    // The ASSERT leaves only this helper: a missing action marks the test as failed, but the
    // calling test goes on to its next line.
    void Trigger(const char* name) {
        auto* action = window.findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
    }
    // Reads through the model the view itself holds, so the texts come in the row order the table
    // shows, sorting included.
    QStringList Column(int column) {
        QStringList texts;
        for (int row = 0; row < table()->model()->rowCount(); ++row) {
            texts << table()->model()->index(row, column).data().toString();
        }
        return texts;
    }
    QByteArray Bytes(const QString& name) {
        QFile file(dir.filePath(name));
        // The marker keeps a file that could not be opened apart from one that exists but is
        // empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    }

    QTemporaryDir dir;
    ScriptedToolkit toolkit;
    // Declared after the toolkit it is given, so it is built later and destroyed earlier and never
    // outlives it. The one toolkit fills both parameters.
    ResultsMainWindow window{toolkit, toolkit};
};

// Run by CTest on each of the small screens too.
TEST_F(ResultsUseTest, GradeAndCountsAreInViewOnTheScreen) {
    OpenReports();
    // Lets pending layout and resize events run before any widths are measured.
    QCoreApplication::processEvents();
    QHeaderView* header = table()->horizontalHeader();
    const int width = table()->viewport()->width();
    for (int column : {ResultsModel::kSurname, ResultsModel::kAnswered, ResultsModel::kCorrect,
                       ResultsModel::kPercent, ResultsModel::kGrade}) {
        SCOPED_TRACE(table()->model()->headerData(column, Qt::Horizontal).toString().toStdString());
        // The position counts from the visible edge of the table, so a column scrolled off to the
        // left gives a negative number. With left 300 and size 80 the viewport must be at least
        // 380 wide.
        const int left = header->sectionViewportPosition(column);
        EXPECT_GE(left, 0);
        EXPECT_LE(left + header->sectionSize(column), width);
    }
}

struct Word {
    QRectF place;
    QString text;
};

/// The words of the first page of a PDF with their places, as poppler reads them back.
std::vector<Word> FirstPageWords(const QString& pdf) {
    QProcess extract;
    // Asks for word boxes (-bbox) of page 1 only (-f 1 -l 1), written to standard output by the
    // final dash.
    extract.start("pdftotext", {"-bbox", "-f", "1", "-l", "1", pdf, "-"});
    EXPECT_TRUE(extract.waitForFinished(30000)) << "pdftotext (poppler-utils) did not run";
    const QString html = QString::fromUtf8(extract.readAllStandardOutput());
    // Groups 1 to 4 are the left, top, right and bottom edges, and group 5 is the text up to the
    // next tag.
    static const QRegularExpression word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    std::vector<Word> words;
    for (auto match = word.globalMatch(html); match.hasNext();) {
        auto found = match.next();
        QPointF topLeft(found.captured(1).toDouble(), found.captured(2).toDouble());
        QPointF bottomRight(found.captured(3).toDouble(), found.captured(4).toDouble());
        words.push_back({QRectF(topLeft, bottomRight), found.captured(5)});
    }
    return words;
}

// Read back from the PDF: the heading line holds every heading whole, no two of them meet,
// and a right-aligned heading ends where the figures below it end.
TEST_F(ResultsUseTest, PrintedHeadingsAreWholeWithinTheirColumns) {
    OpenReports();
    toolkit.ExpectSave(dir.filePath("итоги.pdf"));
    Trigger("savePdfAction");
    std::vector<Word> words = FirstPageWords(dir.filePath("итоги.pdf"));
    auto first =
        std::find_if(words.begin(), words.end(), [](const Word& w) { return w.text == "Фамилия"; });
    ASSERT_NE(first, words.end());
    // Two words share a line when their centres differ by less than half the height of the first:
    // at height 12, a gap of 5 counts and a gap of 7 does not.
    auto onLine = [](const Word& a, const Word& b) {
        return std::abs(a.place.center().y() - b.place.center().y()) < a.place.height() / 2;
    };
    std::vector<Word> heading;
    for (const Word& word : words) {
        if (onLine(word, *first)) {
            heading.push_back(word);
        }
    }
    // The words are not relied on to come from left to right; both the neighbour check and the
    // joined text below need that order.
    std::sort(heading.begin(), heading.end(),
              [](const Word& a, const Word& b) { return a.place.left() < b.place.left(); });
    QStringList texts;
    for (size_t i = 0; i < heading.size(); ++i) {
        texts << heading[i].text;
        if (i > 0) {
            EXPECT_LE(heading[i - 1].place.right(), heading[i].place.left())
                << heading[i - 1].text.toStdString() << " meets " << heading[i].text.toStdString();
        }
    }
    // A clipped heading would change this text, and one wrapped to another line would drop out of
    // it. The last heading is two words, hence two boxes.
    EXPECT_EQ(texts.join(' '),
              "Фамилия Имя Класс Работа Выполнено Правильно Процент Оценка "
              "Файл результатов");

    // The first row below: "Яковлева" with 12 answered, 10 right, 83 %, grade 5.
    auto row = std::find_if(words.begin(), words.end(),
                            [](const Word& w) { return w.text == "Яковлева"; });
    ASSERT_NE(row, words.end());
    for (auto [title, figure] :
         {std::pair{"Выполнено", "12"}, {"Правильно", "10"}, {"Оценка", "5"}}) {
        SCOPED_TRACE(title);
        auto top = std::find_if(heading.begin(), heading.end(),
                                [&](const Word& w) { return w.text == title; });
        // Looks only in the pupil's row and from the heading's left edge onwards, with one unit of
        // slack, so an equal figure in a column further left is not taken.
        auto below = std::find_if(words.begin(), words.end(), [&](const Word& w) {
            return w.text == figure && onLine(w, *row) && w.place.left() >= top->place.left() - 1;
        });
        ASSERT_NE(top, heading.end());
        ASSERT_NE(below, words.end());
        EXPECT_NEAR(top->place.right(), below->place.right(), 1.0);
    }
}

TEST_F(ResultsUseTest, CtrlEnterSortsByTheCurrentColumnAndAgainTheOtherWay) {
    OpenReports();
    window.activateWindow();
    // Key presses depend on focus, which needs an active window, so the test stops here if
    // activation fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    table()->setFocus();
    table()->setCurrentIndex(table()->model()->index(0, ResultsModel::kSurname));
    QTest::keyClick(table(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(Column(ResultsModel::kSurname), (QStringList{"Абрамова", "Жукова", "Яковлева"}));
    QTest::keyClick(table(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(Column(ResultsModel::kSurname), (QStringList{"Яковлева", "Жукова", "Абрамова"}));
    // The arrows move to another column; Enter on the keypad does the same.
    table()->setCurrentIndex(table()->model()->index(0, ResultsModel::kAnswered));
    QTest::keyClick(table(), Qt::Key_Right);
    ASSERT_EQ(table()->currentIndex().column(), ResultsModel::kCorrect);
    QTest::keyClick(table(), Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    // Numeric order: sorted as text, "10" would come before "2".
    EXPECT_EQ(Column(ResultsModel::kCorrect), (QStringList{"2", "5", "10"}));
}

TEST_F(ResultsUseTest, CsvInBothFormsWithTheExtensionAddedWhereNoneWasTyped) {
    const QString file = WriteReports("7.dat");
    window.OpenFiles({ToHostPath(file)});
    WaitUntilRead();
    // The command-line tool run on the same result file supplies the expected bytes, so window and
    // tool must agree exactly.
    auto toolOutput = [&](const char* option) {
        std::ostringstream out, err;
        tool::RunTool({"results", option, ToHostPath(file).bytes()}, out, err);
        return QByteArray::fromStdString(out.str());
    };
    // One save: the name given in the dialog, the name expected on disk, and the tool option that
    // yields the same form. A name with its own extension, such as .txt, is kept.
    struct Case {
        const char* name;
        const char* action;
        QString typed;
        QString written;
        const char* toolOption;
    } cases[] = {
        {"PlainWithoutExtension", "saveCsvAction", "итоги", "итоги.csv", "--csv"},
        {"SpreadsheetWithoutExtension", "saveSpreadsheetCsvAction", "для таблицы",
         "для таблицы.csv", "--csv=excel"},
        {"SpreadsheetWithItsOwnExtension", "saveSpreadsheetCsvAction", "таблица.txt", "таблица.txt",
         "--csv=excel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer is scripted before the action is triggered, since the dialog is asked for
        // during the trigger.
        toolkit.ExpectSave(dir.filePath(c.typed));
        Trigger(c.action);
        EXPECT_EQ(Bytes(c.written), toolOutput(c.toolOption));
    }
    // The spreadsheet form starts with the UTF-8 byte order mark. Checked separately, because the
    // comparison above would also pass if both outputs lacked it.
    EXPECT_TRUE(Bytes("для таблицы.csv").startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(QFile::exists(dir.filePath("итоги")));
}

TEST(AdminMissingResultFileTest, TheDialogThatAsksForItSaysWhy) {
    // The current directory belongs to the whole process, so it is put back for later tests. That
    // happens before the temporary folder is removed at the end of the function.
    QString previous = QDir::currentPath();
    QTemporaryDir dir;
    ScriptedToolkit toolkit;
    {
        TForm2 admin(toolkit);
        admin.SetResultsWindowMaker(&MakeResultsWindow);
        admin.show();
        // A bare file name; the dialog is later expected to look for it in the folder where the
        // work урок.exm was saved.
        admin.findChild<QLineEdit*>("Edit35")->setText("итоги.dat");
        toolkit.ExpectSave(dir.filePath("урок.exm"));
        admin.findChild<QAction*>("N3")->trigger();

        // An empty list stands for a user who picks no file.
        toolkit.ExpectOpenFiles({});
        admin.findChild<QAction*>("N11")->trigger();
        ASSERT_FALSE(toolkit.dialogs.empty());
        const ui::FileDialogState& asked = toolkit.dialogs.back();
        // The title shows the path with the platform's separators, while the suggested file name
        // keeps forward slashes; on Windows the two differ.
        EXPECT_EQ(asked.title, "Файл результатов этой работы не найден: " +
                                   QDir::toNativeSeparators(dir.filePath("итоги.dat")));
        EXPECT_EQ(asked.fileName, dir.filePath("итоги.dat"));
        // "Открыть..." afterwards asks without a reason.
        toolkit.ExpectOpenFiles({});
        admin.resultsWindow()->findChild<QAction*>("openAction")->trigger();
        // Takes the last dialog afresh: the earlier reason must not linger in a later request.
        EXPECT_EQ(toolkit.dialogs.back().title, "");
        admin.resultsWindow()->close();
    }
    QDir::setCurrent(previous);
}

}  // namespace
}  // namespace radix::ui
