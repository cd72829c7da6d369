// The results window on fixture result files written by the program's own report writer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "../core/output_targets.h"
#include "core/files/file_system_kind.h"
#include "core/files/system_calls.h"
#include "core/report/report_folder.h"
#include "core/results/result_file_following.h"
#include "core/run/run_report.h"
#include "scripted_toolkit.h"
#include "tests/core/test_reports.h"
#include "tool/commands.h"
#include "typing.h"
#include "ui/admin/Admin.h"
#include "ui/common/text.h"
#include "ui/results/grade_chart.h"
#include "ui/results/report_rows.h"
#include "ui/results/result_file_follower.h"
#include "ui/results/results_filter.h"
#include "ui/results/results_main_window.h"
#include "ui/results/results_model.h"
#include "ui/results/results_summary.h"
#include "window_checks.h"

namespace radix::ui {
namespace {

using testing::ScriptedToolkit;

struct Report {
    QString surname, firstName, classGroup, work;
    int answered = 0, correct = 0;
};

// Grades for correct answers: 10 and more 5, 8 gives 4, 5 gives 3, 2 gives 2, fewer 1.
std::string Block(const Report& report) {
    return testing::TestReport{.surname = report.surname.toStdString(),
                               .firstName = report.firstName.toStdString(),
                               .classGroup = report.classGroup.toStdString(),
                               .workFile = report.work.toStdString(),
                               .answered = report.answered,
                               .correct = report.correct,
                               .gradeThresholds = {10, 8, 5, 2}}
        .Block();
}

const QString kLesson = QStringLiteral("/школа/работы/урок 5.exm");
const QString kTest = QStringLiteral("/школа/работы/контрольная.exm");
const QString kLongName = QString(60, QChar(0x0416));  // "Ж" sixty times: wider than the box

// Surnames whose Russian order is neither the order of their code points (Ё and lower case
// would come first or last) nor that of the file.
const std::vector<Report> kClass7 = {
    {"Яковлев", "Пётр", "7А", kLesson, 12, 10},  // 5
    {"Ёлкина", "Мария", "7А", kLesson, 100, 9},  // 4
    {"борисов", "Иван", "7Б", kLesson, 9, 2},    // 2
    {"Елисеев", "Илья", "7Б", kTest, 20, 5},     // 3
    {"Абрамов", "Иван", "7А", kTest, 3, 3},      // 2
    {"Жуков", kLongName, "7Б", kTest, 0, 0},     // 1
};

/// Waits, handling events, until `done` holds or `mostMs` have passed.
bool WaitFor(const std::function<bool()>& done, int mostMs = 3000) {
    for (int waited = 0; !done() && waited < mostMs; waited += 20) {
        QTest::qWait(20);
    }
    return done();
}

class ResultsTest : public ::testing::Test {
protected:
    ResultsTest() { window.show(); }

    QString WriteFile(const QString& name, const std::string& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return dir.filePath(name);
    }
    QString WriteReports(const QString& name, const std::vector<Report>& reports) {
        std::string bytes;
        for (const Report& report : reports) {
            bytes += Block(report);
        }
        return WriteFile(name, bytes);
    }
    void Open(const QStringList& files) {
        std::vector<HostPath> paths;
        for (const QString& file : files) {
            paths.push_back(ToHostPath(file));
        }
        window.OpenFiles(paths);
        WaitUntilRead();
    }
    /// The files are read on threads of their own: waits until every reading has been taken in.
    void WaitUntilRead() {
        EXPECT_TRUE(WaitFor([&] { return !window.follower().busy(); }));
        QApplication::processEvents();
    }

    template <typename T>
    T* Find(const char* name) {
        T* found = window.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QTableView* table() { return Find<QTableView>("reportTable"); }
    void Trigger(const char* name) { Find<QAction>(name)->trigger(); }

    /// The texts of one column, top to bottom, as the table shows them.
    QStringList Column(int column) {
        QStringList texts;
        QAbstractItemModel* shown = table()->model();
        for (int row = 0; row < shown->rowCount(); ++row) {
            texts << shown->index(row, column).data().toString();
        }
        return texts;
    }
    QStringList Surnames() { return Column(ResultsModel::kSurname); }
    QStringList ChoiceTexts(const char* name) {
        QStringList texts;
        auto* choice = Find<QComboBox>(name);
        for (int index = 0; index < choice->count(); ++index) {
            texts << choice->itemText(index);
        }
        return texts;
    }
    QStringList ListTexts(const char* name) {
        QStringList texts;
        auto* list = Find<QListWidget>(name);
        for (int row = 0; row < list->count(); ++row) {
            texts << list->item(row)->text();
        }
        return texts;
    }
    void Choose(const char* combo, const QString& text) {
        auto* choice = Find<QComboBox>(combo);
        int index = choice->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        choice->setCurrentIndex(index);
    }

    QTemporaryDir dir;
    ScriptedToolkit toolkit;
    ResultsMainWindow window{toolkit, toolkit};
};

TEST_F(ResultsTest, ShowsEveryReportWithItsFileAndTheDamagedStretchesOutOfTheWay) {
    std::string damaged = Block(kClass7[0]);
    damaged.erase(damaged.find("\r\n", 200), 20);  // a line of the box cut short
    QString first = WriteReports("7а.dat", {kClass7[0], kClass7[1], kClass7[2]});
    QString second =
        WriteFile("7б.dat", Block(kClass7[3]) + damaged + Block(kClass7[4]) + Block(kClass7[5]));
    Open({first, second});

    EXPECT_EQ(window.windowTitle(), "Результаты работ");
    ASSERT_EQ(table()->model()->rowCount(), 6);
    QStringList headers;
    for (int column = 0; column < ResultsModel::kColumnCount; ++column) {
        headers << table()->model()->headerData(column, Qt::Horizontal).toString();
    }
    EXPECT_EQ(headers, QStringList({"Фамилия", "Имя", "Класс", "Работа", "Выполнено", "Правильно",
                                    "Процент", "Оценка", "Файл результатов"}));
    QStringList second_row;
    for (int column = 0; column < ResultsModel::kColumnCount; ++column) {
        second_row << table()->model()->index(1, column).data().toString();
    }
    EXPECT_EQ(second_row, QStringList({"Ёлкина", "Мария", "7А", kLesson, "100", "9", "9", "4",
                                       QStringLiteral("7а.dat")}));
    EXPECT_EQ(table()->model()->index(1, ResultsModel::kSourceFile).data(Qt::ToolTipRole),
              QFileInfo(first).absoluteFilePath());
    EXPECT_EQ(Column(ResultsModel::kFirstName).last(), kLongName);
    EXPECT_EQ(Column(ResultsModel::kPercent).last(), "—");  // nothing answered

    EXPECT_EQ(ListTexts("fileList"),
              QStringList({first + " — отчётов: 3", second + " — отчётов: 3"}));
    QStringList problems = ListTexts("problemList");
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].startsWith(second + ": строка 1")) << problems[0].toStdString();
    EXPECT_TRUE(problems[0].contains("пропущены строки 13–")) << problems[0].toStdString();
    auto* toggle = Find<QToolButton>("problemsToggle");
    EXPECT_EQ(toggle->text(), "Повреждённые места: 1");
    EXPECT_FALSE(Find<QListWidget>("problemList")->isVisible());
    toggle->click();
    EXPECT_TRUE(Find<QListWidget>("problemList")->isVisible());
}

TEST_F(ResultsTest, SortsNumbersAsNumbersAndTextsInRussianOrder) {
    Open({WriteReports("7.dat", kClass7)});
    struct Case {
        const char* name;
        int column;
        Qt::SortOrder order;
        QStringList surnames;
    } cases[] = {
        {"surname",
         ResultsModel::kSurname,
         Qt::AscendingOrder,
         {"Абрамов", "борисов", "Елисеев", "Ёлкина", "Жуков", "Яковлев"}},
        {"surname, descending",
         ResultsModel::kSurname,
         Qt::DescendingOrder,
         {"Яковлев", "Жуков", "Ёлкина", "Елисеев", "борисов", "Абрамов"}},
        {"answered: 0, 3, 9, 12, 20, 100",
         ResultsModel::kAnswered,
         Qt::AscendingOrder,
         {"Жуков", "Абрамов", "борисов", "Яковлев", "Елисеев", "Ёлкина"}},
        // Nothing answered first, then 9 %, 22 %, 25 %, 83 %, 100 %.
        {"percent",
         ResultsModel::kPercent,
         Qt::AscendingOrder,
         {"Жуков", "Ёлкина", "борисов", "Елисеев", "Яковлев", "Абрамов"}},
        // Equal grades keep the order of the file.
        {"grade, descending",
         ResultsModel::kGrade,
         Qt::DescendingOrder,
         {"Яковлев", "Ёлкина", "Елисеев", "борисов", "Абрамов", "Жуков"}},
        {"class, then the file's order",
         ResultsModel::kClass,
         Qt::AscendingOrder,
         {"Яковлев", "Ёлкина", "Абрамов", "борисов", "Елисеев", "Жуков"}},
        {"work: «контрольная» before «урок 5»",
         ResultsModel::kWork,
         Qt::AscendingOrder,
         {"Елисеев", "Абрамов", "Жуков", "Яковлев", "Ёлкина", "борисов"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table()->sortByColumn(c.column, c.order);
        EXPECT_EQ(Surnames(), c.surnames);
    }
}

TEST_F(ResultsTest, FiltersByClassWorkAndNamesWithTheSummaryAndChartFollowing) {
    Open({WriteReports("7.dat", kClass7)});
    auto* classes = Find<QComboBox>("classFilter");
    QStringList classChoices;
    for (int index = 0; index < classes->count(); ++index) {
        classChoices << classes->itemText(index);
    }
    EXPECT_EQ(classChoices, QStringList({"Все", "7А", "7Б"}));
    auto* works = Find<QComboBox>("workFilter");
    ASSERT_EQ(works->count(), 3);
    EXPECT_EQ(works->itemText(1), kTest);

    auto* summary = Find<QLabel>("gradeSummary");
    EXPECT_EQ(summary->text(),
              "Отчётов: 6\nОценка «5»: 1\nОценка «4»: 1\nОценка «3»: 1\nОценка «2»: 2\n"
              "Оценка «1»: 1\nСредняя оценка: 2,83");
    EXPECT_EQ(window.chart().barValues(), (std::array<int, 5>{1, 1, 1, 2, 1}));

    struct Case {
        const char* name;
        QString classGroup, work, search;
        QStringList surnames;
        std::array<int, 5> bars;
        QString mean;
    } cases[] = {
        {"class 7А", "7А", "Все", "", {"Яковлев", "Ёлкина", "Абрамов"}, {1, 1, 0, 1, 0}, "3,67"},
        {"class 7Б and the test", "7Б", kTest, "", {"Елисеев", "Жуков"}, {0, 0, 1, 0, 1}, "2,00"},
        {"a first name in another case",
         "Все",
         "Все",
         "иВАН",
         {"борисов", "Абрамов"},
         {0, 0, 0, 2, 0},
         "2,00"},
        {"a surname's inside", "Все", kLesson, "лки", {"Ёлкина"}, {0, 1, 0, 0, 0}, "4,00"},
        {"nothing found", "7А", "Все", "Жуков", {}, {0, 0, 0, 0, 0}, "—"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Choose("classFilter", c.classGroup);
        Choose("workFilter", c.work);
        auto* search = Find<QLineEdit>("nameSearch");
        search->clear();
        testing::TypeText(search, c.search);
        EXPECT_EQ(Surnames(), c.surnames);
        EXPECT_EQ(window.chart().barValues(), c.bars);
        EXPECT_TRUE(
            summary->text().startsWith(QStringLiteral("Отчётов: %1\n").arg(c.surnames.size())));
        EXPECT_TRUE(summary->text().endsWith("Средняя оценка: " + c.mean))
            << summary->text().toStdString();
    }
    EXPECT_EQ(window.FilterHeading(),
              "Результаты работ. Класс: 7А; работа: все; поиск: «Жуков»; отчётов: 0");
}

// The window's CSV of every row in file order is the command line's, byte for byte; a sorted
// and filtered table gives the rows shown, in the order shown.
TEST_F(ResultsTest, CsvHoldsTheRowsShownAsTheCommandLineWritesThem) {
    std::vector<Report> reports = kClass7;
    reports.push_back({"=HYPERLINK(\"x\")", "Анна, \"Аня\"", "-7В", kLesson, 1, 1});
    QString file = WriteReports("7.dat", reports);
    Open({file});

    toolkit.ExpectSave(dir.filePath("все.csv"));
    Trigger("saveCsvAction");
    std::ostringstream out, err;
    tool::RunTool({"results", "--csv", ToHostPath(file).bytes()}, out, err);
    QFile all(dir.filePath("все.csv"));
    ASSERT_TRUE(all.open(QIODevice::ReadOnly));
    std::string bytes = all.readAll().toStdString();
    EXPECT_EQ(bytes, out.str());
    // A student's value that a spreadsheet would run as a formula is not one any more.
    EXPECT_NE(bytes.find("\r\n\"'=HYPERLINK(\"\"x\"\")\","), std::string::npos) << bytes;
    EXPECT_NE(bytes.find(",'-7В,"), std::string::npos) << bytes;

    Choose("classFilter", "7А");
    table()->sortByColumn(ResultsModel::kSurname, Qt::AscendingOrder);
    toolkit.ExpectSave(dir.filePath("7а.csv"));
    Trigger("saveCsvAction");
    QFile shown(dir.filePath("7а.csv"));
    ASSERT_TRUE(shown.open(QIODevice::ReadOnly));
    std::string lines = shown.readAll().toStdString();
    EXPECT_EQ(QString::fromStdString(lines).split("\r\n").size(), 5);  // header, 3 rows, ""
    EXPECT_EQ(lines.substr(lines.find("\r\n") + 2),
              "Абрамов,Иван,7А,/школа/работы/контрольная.exm,3,3,2\r\n"
              "Ёлкина,Мария,7А,/школа/работы/урок 5.exm,100,9,4\r\n"
              "Яковлев,Пётр,7А,/школа/работы/урок 5.exm,12,10,5\r\n");

    toolkit.ExpectSave(dir.filePath("нет такой папки/7а.csv"));
    toolkit.ExpectMessage("Сохранить файл не удалось\nПричина: нет такого файла или папки");
    Trigger("saveCsvAction");
}

int PdfPages(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    QByteArray bytes = file.readAll();
    return static_cast<int>(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") +
                            bytes.count("/Type /Page ") + bytes.count("/Type /Page>"));
}

// Every word of the PDF at least 15 mm from the edges of its A4 page, where every printer
// prints.
void ExpectWordsWithinMargins(const QString& pdf) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(process.waitForFinished(30000)) << "pdftotext (poppler-utils) is needed";
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">"
        "([^<]*)</word>"));
    const double margin = 15 / 25.4 * 72 - 0.5;
    int words = 0;
    for (auto match = word.globalMatch(html); match.hasNext(); ++words) {
        const QRegularExpressionMatch found = match.next();
        const QRectF box(QPointF(found.captured(1).toDouble(), found.captured(2).toDouble()),
                         QPointF(found.captured(3).toDouble(), found.captured(4).toDouble()));
        EXPECT_TRUE(QRectF(margin, margin, 595.28 - 2 * margin, 841.89 - 2 * margin).contains(box))
            << found.captured(5).toStdString() << " at " << box.left() << "," << box.top();
    }
    EXPECT_GT(words, 100);
}

// The value labels of the bars as the chart lays them out, in the view's coordinates.
std::vector<QRectF> BarLabels(GradeChart& chart) {
    std::vector<QRectF> labels;
    static const QRegularExpression number(QStringLiteral("^\\d+$"));
    for (QGraphicsItem* item : chart.scene()->items()) {
        QString text;
        if (auto* rich = dynamic_cast<QGraphicsTextItem*>(item)) {
            text = rich->toPlainText();
        } else if (auto* plain = dynamic_cast<QGraphicsSimpleTextItem*>(item)) {
            text = plain->text();
        }
        // The axes have numbers too, left of the plot and under it.
        const QRectF plot = chart.chart()->plotArea();
        if (item->isVisible() && number.match(text).hasMatch() &&
            item->sceneBoundingRect().left() > plot.left() &&
            item->sceneBoundingRect().top() < plot.bottom()) {
            labels.push_back(item->sceneBoundingRect());
        }
    }
    return labels;
}

TEST(GradeChartTest, ValueLabelsNeverRunIntoEachOtherNorOutOfTheChart) {
    const std::array<int, 6> cases[] = {
        {0, 1, 2, 3, 2, 1},
        {0, 219627, 219630, 219629, 219631, 219628},
        {0, 9, 1999999, 5, 2000000, 1},
    };
    for (const auto& counts : cases) {
        SCOPED_TRACE(counts[2]);
        GradeChart chart;
        chart.resize(300, 220);
        chart.show();
        GradeSummary summary;
        summary.gradeCounts = counts;
        chart.Show(summary);
        QApplication::processEvents();
        const std::vector<QRectF> labels = BarLabels(chart);
        ASSERT_EQ(labels.size(), 5u);
        for (size_t a = 0; a < labels.size(); ++a) {
            EXPECT_TRUE(QRectF(chart.rect()).contains(labels[a])) << a;
            for (size_t b = a + 1; b < labels.size(); ++b) {
                EXPECT_FALSE(labels[a].intersects(labels[b])) << a << " and " << b;
            }
        }
    }
}

TEST_F(ResultsTest, PrintsAndSavesPdfWithTheLongTableOverSeveralPages) {
    std::vector<Report> many;
    for (int index = 0; index < 300; ++index) {
        many.push_back(
            {QStringLiteral("Ученик %1").arg(index), "Имя", "7А", kLesson, 12, index % 13});
    }
    Open({WriteReports("много.dat", many)});

    toolkit.ExpectSave(dir.filePath("много.pdf"));
    Trigger("savePdfAction");
    int pages = PdfPages(dir.filePath("много.pdf"));
    EXPECT_GE(pages, 5);
    EXPECT_LE(pages, 12);
    ExpectWordsWithinMargins(dir.filePath("много.pdf"));

    toolkit.ExpectPrint(dir.filePath("печать.pdf"));
    Trigger("printAction");
    EXPECT_EQ(PdfPages(dir.filePath("печать.pdf")), pages);

    Find<QLineEdit>("nameSearch")->setText("Ученик 1");  // 1, 10 to 19, 100 to 199
    toolkit.ExpectSave(dir.filePath("часть.pdf"));
    Trigger("savePdfAction");
    int fewer = PdfPages(dir.filePath("часть.pdf"));
    EXPECT_GE(fewer, 2);
    EXPECT_LT(fewer, pages);

    toolkit.ExpectPrint("");  // cancelled: nothing printed
    Trigger("printAction");

    toolkit.ExpectSave(dir.filePath("нет такой папки/много.pdf"));
    toolkit.ExpectMessage("Сохранить файл не удалось\nПричина: нет такого файла или папки");
    Trigger("savePdfAction");
}

// The CSV and PDF saves write through the one road for outputs: a device, FIFO, socket or
// folder chosen in the dialog is left as it was, with the reason in Russian below the box's text.
TEST_F(ResultsTest, SavesReplaceOnlyRegularFilesAndSayWhyInRussian) {
    Open({WriteReports("7.dat", kClass7)});
    const QString refused = QStringLiteral(
        "Сохранить файл не удалось\nПричина: это не обычный файл (канал, устройство, сокет или "
        "папка)");
    for (const char* action : {"saveCsvAction", "savePdfAction"}) {
        const bool pdf = std::string(action) == "savePdfAction";
        for (const testing::OutputTarget& target : testing::AllOutputTargets()) {
            SCOPED_TRACE(std::string(action) + "/" + target.name);
            const QString path =
                dir.filePath(QString::fromLatin1(target.name) + (pdf ? ".pdf" : ".csv"));
            const std::string osPath = ToHostPath(path).bytes();
            int socketFd = -1;
            if (!testing::MakeOutputTarget(target.kind, osPath, socketFd)) {
                EXPECT_EQ(target.kind, testing::TargetKind::CharDevice) << "cannot make it";
                continue;
            }
            const std::string before = testing::NodeIdentity(osPath);
            toolkit.ExpectSave(path);
            if (target.refused) {
                toolkit.ExpectMessage(refused);
            }
            Trigger(action);
            toolkit.ExpectAllAnswered();
            if (target.refused) {
                EXPECT_EQ(testing::NodeIdentity(osPath), before);
                EXPECT_FALSE(testing::HasLatinWord(toolkit.messages.back().text.toStdString()));
            } else {
                const std::string written =
                    osPath + (target.kind == testing::TargetKind::LinkToRegular ? ".target" : "");
                QFile file(QString::fromStdString(written));
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                const QByteArray bytes = file.readAll();
                EXPECT_TRUE(pdf ? bytes.startsWith("%PDF-") : bytes.startsWith("Фамилия"))
                    << bytes.left(20).toStdString();
            }
            if (socketFd >= 0) {
                ::close(socketFd);
            }
        }
    }
}

// Another process appends as a student's program does, under the file's lock.
void AppendInChild(const QString& file, const std::string& block) {
    pid_t child = ::fork();
    if (child == 0) {
        try {
            AppendResultBlock(ToHostPath(file), block);
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A sort chosen on the empty window holds for the rows of the first file opened, and for
// those of a second one.
TEST_F(ResultsTest, SortChosenBeforeAnyFileHoldsForTheFilesOpenedAfter) {
    table()->sortByColumn(ResultsModel::kSurname, Qt::DescendingOrder);
    Open({WriteReports("a.dat", {kClass7[0], kClass7[1], kClass7[2]})});
    EXPECT_EQ(Surnames(), QStringList({"Яковлев", "Ёлкина", "борисов"}));
    table()->selectRow(1);
    Open({WriteReports("b.dat", {kClass7[3], kClass7[4], kClass7[5]})});
    EXPECT_EQ(Surnames(),
              QStringList({"Яковлев", "Жуков", "Ёлкина", "Елисеев", "борисов", "Абрамов"}));
    QModelIndexList selected = table()->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0].data().toString(), "Ёлкина");
}

// Texts alike in length and in their first and last bytes, met in turn, each keep a number of
// their own; equal texts share one, however they come.
TEST(ResultsModelTest, TextsAlikeButNotEqualAreNeverTakenForEachOther) {
    // Short names differing only at their ends, long ones differing only in the middle, and
    // far more of each than the texts remembered lately, so that some must meet in one place.
    std::vector<std::string> names = {"", "a", "b", ""};
    for (int round = 0; round < 2; ++round) {
        for (int index = 0; index < 150; ++index) {
            char number[8];
            std::snprintf(number, sizeof number, "%04d", index);
            names.push_back(std::string("Ivanova-") + number);
            names.push_back(std::string("Ivanova-") + number + "-Petrovna");
        }
    }
    ResultsModel model;
    model.StartReading(model.AddFile("r.dat"));
    for (size_t index = 0; index < names.size(); ++index) {
        model.Read({names[index], names[(index + 1) % names.size()], "7А", "w.exm", 3, 2, 4,
                    static_cast<std::int64_t>(index)});
    }
    model.EndReading(true);
    ASSERT_EQ(model.rowCount(), static_cast<int>(names.size()));
    for (int row = 0; row < model.rowCount(); ++row) {
        const std::string& surname = names[static_cast<size_t>(row)];
        EXPECT_EQ(model.text(ResultsModel::kSurname, model.textId(row, ResultsModel::kSurname)),
                  surname);
        EXPECT_EQ(model.record(row).student.firstName, names[(row + 1) % names.size()]);
        EXPECT_EQ(model.textId(row, ResultsModel::kSurname),
                  model.TextIdOf(ResultsModel::kSurname, surname));
    }
    EXPECT_EQ(model.textCount(ResultsModel::kSurname), 3 + 300);
}

// Every byte of the code page is shown as the program's converter reads it, 0x98 included.
TEST(ResultsModelTest, ShowsEveryWindows1251ByteAsTheConverterDoes) {
    std::string everyByte;
    for (int byte = 1; byte < 256; ++byte) {
        everyByte.push_back(static_cast<char>(byte));
    }
    ResultsModel model;
    model.StartReading(model.AddFile("r.dat"));
    model.Read({everyByte, "Иван", "7А", "w.exm", 3, 2, 4, 1});
    model.EndReading(true);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.index(0, ResultsModel::kSurname).data().toString(), FromCp1251(everyByte));
    EXPECT_EQ(model.record(0).student.surname, everyByte);
}

TEST_F(ResultsTest, ReportAppendedElsewhereAppearsKeepingSortFilterAndSelection) {
    QString file = WriteReports("7.dat", kClass7);
    Open({file});
    Choose("classFilter", "7А");
    table()->sortByColumn(ResultsModel::kSurname, Qt::AscendingOrder);
    table()->selectRow(1);  // Ёлкина
    ASSERT_EQ(Surnames(), QStringList({"Абрамов", "Ёлкина", "Яковлев"}));

    AppendInChild(file, Block({"Быстров", "Олег", "7А", kLesson, 12, 12}) +
                            Block({"Антонов", "Олег", "7Б", kLesson, 12, 12}));
    EXPECT_TRUE(WaitFor([&] { return table()->model()->rowCount() == 4; }));
    EXPECT_EQ(Surnames(), QStringList({"Абрамов", "Быстров", "Ёлкина", "Яковлев"}));
    QModelIndexList selected = table()->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0].data().toString(), "Ёлкина");
    EXPECT_TRUE(Find<QLabel>("gradeSummary")->text().startsWith("Отчётов: 4\n"));
    EXPECT_EQ(ListTexts("fileList"), QStringList({file + " — отчётов: 8"}));
}

TEST_F(ResultsTest, FileReplacedOrRemovedShowsSoInTheListOfFiles) {
    QString file = WriteReports("7.dat", kClass7);
    Open({file});
    // Replaced as an editor saves: a new file renamed over the old one.
    QString fresh = WriteReports("новый.tmp", {kClass7[0]});
    ASSERT_EQ(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(file).constData()),
              0);
    EXPECT_TRUE(WaitFor([&] { return table()->model()->rowCount() == 1; }));
    EXPECT_EQ(ListTexts("fileList"),
              QStringList({file + " — файл заменён и прочитан заново, отчётов: 1"}));
    // The class and the work that went with the old file are no longer offered.
    EXPECT_TRUE(WaitFor([&] { return ChoiceTexts("classFilter").size() == 2; }));
    EXPECT_EQ(ChoiceTexts("classFilter"), QStringList({"Все", "7А"}));
    EXPECT_EQ(ChoiceTexts("workFilter"), QStringList({"Все", kLesson}));

    ASSERT_TRUE(QFile::remove(file));
    EXPECT_TRUE(WaitFor([&] { return ListTexts("fileList")[0].contains("удалён"); }));
    EXPECT_EQ(ListTexts("fileList"),
              QStringList({file + " — файл удалён, показаны прочитанные раньше отчёты: 1"}));
    EXPECT_EQ(table()->model()->rowCount(), 1);

    WriteReports("7.dat", {kClass7[1], kClass7[2]});
    EXPECT_TRUE(WaitFor([&] { return table()->model()->rowCount() == 2; }));
    EXPECT_TRUE(WaitFor([&] { return ChoiceTexts("classFilter").size() == 3; }));
    EXPECT_EQ(ChoiceTexts("classFilter"), QStringList({"Все", "7А", "7Б"}));
}

// A file replaced while the table is sorted: its rows go and the new ones take their places in
// the sort among those of the other file, whose rows moved up.
TEST_F(ResultsTest, FileReplacedWhileSortedKeepsTheSort) {
    // The other file's rows move up into places whose keys were of other names.
    QString first = WriteReports("а.dat", {kClass7[4], kClass7[0], kClass7[1]});
    QString second = WriteReports("б.dat", {kClass7[5], kClass7[2]});
    Open({first, second});
    table()->sortByColumn(ResultsModel::kSurname, Qt::AscendingOrder);
    ASSERT_EQ(Surnames(), QStringList({"Абрамов", "борисов", "Ёлкина", "Жуков", "Яковлев"}));
    QString fresh = WriteReports("новый.tmp", {kClass7[1]});  // no name new to the table
    ASSERT_EQ(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(first).constData()),
              0);
    EXPECT_TRUE(WaitFor([&] { return Surnames().size() == 3 && !window.follower().busy(); }));
    EXPECT_EQ(Surnames(), QStringList({"борисов", "Ёлкина", "Жуков"}));
}

TEST_F(ResultsTest, OpenAddsSeveralFilesAndAnUnreadableOneSaysWhy) {
    QString first = WriteReports("а.dat", {kClass7[0]});
    QString second = WriteReports("б.dat", {kClass7[1], kClass7[2]});
    toolkit.ExpectOpenFiles({first, second, dir.path()});
    Trigger("openAction");
    WaitUntilRead();
    ASSERT_FALSE(toolkit.dialogs.empty());
    EXPECT_EQ(toolkit.dialogs.back().filter, "Файлы результатов (*.dat)|*.dat|Все файлы (*.*)|*.*");
    EXPECT_EQ(table()->model()->rowCount(), 3);
    QStringList files = ListTexts("fileList");
    ASSERT_EQ(files.size(), 3);
    EXPECT_TRUE(files[2].startsWith(dir.path() + " — не прочитан: ")) << files[2].toStdString();

    toolkit.ExpectOpenFiles({});  // cancelled
    Trigger("openAction");
    EXPECT_EQ(ListTexts("fileList").size(), 3);
}

// At the size it opens with, with its lists filled and the damaged stretches shown.
TEST_F(ResultsTest, EveryTextIsWholeAndEveryControlHasAName) {
    std::string damaged = Block(kClass7[0]).substr(0, 300);
    Open({WriteReports("7.dat", kClass7), WriteFile("плохой.dat", damaged + Block(kClass7[1]))});
    Find<QToolButton>("problemsToggle")->click();
    QApplication::processEvents();
    EXPECT_EQ(testing::LayoutProblems(&window), QStringList());
    EXPECT_EQ(testing::ControlsWithoutNames(&window), QStringList());
}

// Tab goes round the choices, the table and the lists below it, never caught in the table's
// cells, and Shift+Tab back; the chart takes no focus.
TEST_F(ResultsTest, TabGoesRoundTheWindowAndOutOfTheTable) {
    std::string damaged = Block(kClass7[0]).substr(0, 300);
    Open({WriteReports("7.dat", kClass7), WriteFile("плохой.dat", damaged + Block(kClass7[1]))});
    Find<QToolButton>("problemsToggle")->click();  // the damaged stretches shown
    window.activateWindow();
    QApplication::processEvents();
    Find<QComboBox>("classFilter")->setFocus();
    const QStringList forward = {"workFilter",     "nameSearch",  "reportTable", "fileList",
                                 "problemsToggle", "problemList", "classFilter"};
    EXPECT_EQ(testing::FocusWalk(&window, Qt::Key_Tab, static_cast<int>(forward.size())), forward);
    const QStringList backward = {"problemList", "problemsToggle", "fileList",   "reportTable",
                                  "nameSearch",  "workFilter",     "classFilter"};
    EXPECT_EQ(testing::FocusWalk(&window, Qt::Key_Backtab, static_cast<int>(backward.size())),
              backward);
}

TEST_F(ResultsTest, MenuHasTheUsualShortcuts) {
    EXPECT_EQ(Find<QAction>("openAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(Find<QAction>("printAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_EQ(Find<QAction>("closeAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
    Trigger("closeAction");
    EXPECT_FALSE(window.isVisible());
}

// Another process that holds a file's lock, or keeps a FIFO open for writing, until it is
// told to let go; stopped by its process number.
class OtherProcess {
public:
    enum Kind { HoldsLock, WritesFifo };
    OtherProcess(Kind kind, const QString& file) {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            // Its own copy of the parent's end would keep the release from ever coming.
            ::close(release[1]);
            ::close(ready[0]);
            QByteArray name = QFile::encodeName(file);
            int fd = ::open(name.constData(), kind == HoldsLock ? O_RDWR : O_RDWR | O_NONBLOCK);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            if (fd < 0 || (kind == HoldsLock && ::fcntl(fd, F_SETLKW, &lock) != 0)) {
                ::_exit(1);
            }
            char byte = 1;
            (void)!::write(ready[1], &byte, 1);
            (void)!::read(release[0], &byte, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char byte = 0;
        started_ = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~OtherProcess() { LetGo(); }
    bool started() const { return started_; }
    void LetGo() {
        if (pid_ > 0) {
            ::close(release_);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool started_ = false;
};

// The longest stretch, in milliseconds, between two turns of a timer asked to run every 10 ms
// while events are handled for `forMs`.
double LongestTimerGapMs(int forMs) {
    using Clock = std::chrono::steady_clock;
    QTimer tick;
    tick.setInterval(10);
    Clock::time_point last = Clock::now();
    double longest = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        Clock::time_point now = Clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    });
    tick.start();
    QTest::qWait(forMs);
    return std::max(longest,
                    std::chrono::duration<double, std::milli>(Clock::now() - last).count());
}

// The window answers while another program holds the file's lock, says so, and shows the
// reports once the lock is let go, without being asked again.
TEST_F(ResultsTest, FileWhoseLockIsHeldIsReadOnceItIsLetGoWhileTheWindowAnswers) {
    QString file = WriteReports("7.dat", kClass7);
    OtherProcess holder(OtherProcess::HoldsLock, file);
    ASSERT_TRUE(holder.started());
    window.OpenFiles({ToHostPath(file)});
    EXPECT_LT(LongestTimerGapMs(1000), 500);  // the core's own wait alone is 5 s
    EXPECT_EQ(table()->model()->rowCount(), 0);
    EXPECT_EQ(
        ListTexts("fileList"),
        QStringList({file + " — занят другой программой, будет прочитан, когда освободится"}));
    EXPECT_TRUE(Find<QLabel>("readingText")->text().startsWith("Файл занят другой программой"));
    EXPECT_TRUE(Find<QWidget>("readingProgress")->isVisible());

    holder.LetGo();
    EXPECT_TRUE(WaitFor([&] { return table()->model()->rowCount() == 6; }));
    EXPECT_EQ(ListTexts("fileList"), QStringList({file + " — отчётов: 6"}));
    EXPECT_TRUE(WaitFor([&] { return !Find<QWidget>("readingProgress")->isVisible(); }));
}

// A FIFO is refused at once, also with a writer that keeps it open, whether it is opened or
// put in the place of a file shown; the reports read before stay.
TEST_F(ResultsTest, FifoWithAWriterIsRefusedAtOnce) {
    const QString refused =
        QStringLiteral(" — не прочитан: это не обычный файл (канал, устройство, сокет или папка)");
    QString fifo = dir.filePath("канал.dat");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    {
        OtherProcess writer(OtherProcess::WritesFifo, fifo);
        ASSERT_TRUE(writer.started());
        Open({fifo});
        EXPECT_EQ(ListTexts("fileList"), QStringList({fifo + refused}));
    }

    QString file = WriteReports("7.dat", kClass7);
    QString other = dir.filePath("другой канал");
    ASSERT_EQ(::mkfifo(QFile::encodeName(other).constData(), 0600), 0);
    OtherProcess writer(OtherProcess::WritesFifo, other);
    ASSERT_TRUE(writer.started());
    Open({file});
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()),
              0);
    EXPECT_TRUE(WaitFor([&] { return ListTexts("fileList")[1] == file + refused; }));
    EXPECT_EQ(table()->model()->rowCount(), 6);
}

// A file that grew is read from where its last whole block ended: a block still being
// written is read again with the rest once it is whole; a file changed before that point is
// read again from its start.
TEST_F(ResultsTest, FileThatGrewIsReadFromTheEndOfItsLastWholeBlock) {
    QString file = WriteReports("7.dat", {kClass7[0], kClass7[1]});
    Open({file});
    auto append = [&](const std::string& bytes) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::Append));
        out.write(bytes.data(), static_cast<qint64>(bytes.size()));
    };
    std::string third = Block(kClass7[2]), fourth = Block(kClass7[3]), fifth = Block(kClass7[4]);
    struct Step {
        const char* name;
        std::string appended;
        int rows;
        std::uint64_t bytesRead;
        int problems;
    } steps[] = {
        {"a whole block", third, 3, third.size(), 0},
        {"half a block", fourth.substr(0, 300), 3, 300, 1},
        {"its rest and another", fourth.substr(300) + fifth, 5, fourth.size() + fifth.size(), 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        std::uint64_t before = ResultBytesReadSoFar();
        int problemsBefore = static_cast<int>(window.follower().files()[0].problems.size());
        append(step.appended);
        window.follower().StopNoticesForTesting();  // read by "Обновить" alone, once
        Trigger("rereadAction");
        WaitUntilRead();
        EXPECT_EQ(table()->model()->rowCount(), step.rows);
        EXPECT_EQ(ResultBytesReadSoFar() - before, step.bytesRead);
        EXPECT_EQ(static_cast<int>(window.follower().files()[0].problems.size()), step.problems)
            << problemsBefore;
    }
    EXPECT_EQ(Column(ResultsModel::kSurname),
              QStringList({"Яковлев", "Ёлкина", "борисов", "Елисеев", "Абрамов"}));

    // The first report's numbers rewritten in place, the file longer: read whole again.
    QString whole = WriteReports(
        "7.dat", {kClass7[1], kClass7[1], kClass7[2], kClass7[3], kClass7[4], kClass7[5]});
    std::uint64_t before = ResultBytesReadSoFar();
    Trigger("rereadAction");
    WaitUntilRead();
    EXPECT_EQ(ResultBytesReadSoFar() - before, static_cast<std::uint64_t>(QFileInfo(whole).size()));
    EXPECT_EQ(Column(ResultsModel::kSurname).first(), "Ёлкина");
    EXPECT_EQ(table()->model()->rowCount(), 6);
}

// A change the system gives no notice of, as one made by another machine on a network share,
// is found by "Обновить" (F5), by the look at the files every two seconds, and when the window
// is activated.
TEST_F(ResultsTest, ChangesWithoutNoticeAreFoundByRefreshThePollAndActivation) {
    QString file = WriteReports("7.dat", {kClass7[0]});
    Open({file});
    window.follower().StopNoticesForTesting();
    EXPECT_EQ(Find<QAction>("rereadAction")->text(), "О&бновить");
    EXPECT_EQ(Find<QAction>("rereadAction")->shortcut(), QKeySequence(Qt::Key_F5));

    AppendInChild(file, Block(kClass7[1]));
    QTest::qWait(300);
    EXPECT_EQ(table()->model()->rowCount(), 1);  // no notice came
    Trigger("rereadAction");
    EXPECT_TRUE(WaitFor([&] { return table()->model()->rowCount() == 2; }));

    AppendInChild(file, Block(kClass7[2]));
    EXPECT_TRUE(WaitFor([&] { return table()->model()->rowCount() == 3; }, 4000));

    AppendInChild(file, Block(kClass7[3]));
    QEvent activated(QEvent::WindowActivate);
    QApplication::sendEvent(&window, &activated);
    EXPECT_TRUE(WaitFor([&] { return table()->model()->rowCount() == 4; }, 1000));
    EXPECT_EQ(ListTexts("fileList"), QStringList({file + " — отчётов: 4"}));
}

// A classmate's program on a share, as another process: the report becomes a file of its own
// in the report folder beside the result file.
void SaveOnAShareInChild(const QString& file, const std::string& block) {
    pid_t child = ::fork();
    if (child == 0) {
        CallsReplacedForTesting calls;
        calls->fileSystemKind = [](int) { return FileSystemKind::Smb; };
        try {
            ::_exit(AppendResultBlock(ToHostPath(file), block).inReportFolder ? 0 : 2);
        } catch (...) {
            ::_exit(1);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

QString ReportFolder(const QString& file) {
    return QFile::decodeName(QByteArray::fromStdString(ReportFolderOf(ToHostPath(file)).bytes()));
}

// The reports saved in the folder beside a result file show with the file's own, under its
// name, each once: a report being written under its temporary name never, a damaged one among
// the damaged stretches by its own file's name, a collected one once, from the file.
TEST_F(ResultsTest, FileAndItsReportFolderShowAsOneEachReportOnce) {
    QString file = WriteReports("7а.dat", {kClass7[0], kClass7[1]});
    SaveOnAShareInChild(file, Block(kClass7[2]));
    SaveOnAShareInChild(file, Block(kClass7[3]));
    QString folder = ReportFolder(file);
    QDir reports(folder);
    QStringList saved = reports.entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(saved.size(), 2);
    WriteFile("7а.dat.отчёты/" + QFile::decodeName(TemporaryReportName("x").c_str()),
              Block(kClass7[4]));
    std::string damaged = Block(kClass7[5]);
    damaged.erase(damaged.find("\r\n", 200), 20);
    WriteFile("7а.dat.отчёты/7Б Жуков порченый.txt", damaged);
    Open({file});

    EXPECT_EQ(table()->model()->rowCount(), 4);
    QStringList surnames = Surnames();
    EXPECT_EQ(QSet<QString>(surnames.begin(), surnames.end()),
              QSet<QString>({"Яковлев", "Ёлкина", "борисов", "Елисеев"}));
    EXPECT_EQ(Column(ResultsModel::kSourceFile), QStringList(4, "7а.dat"));
    EXPECT_EQ(ListTexts("fileList"), QStringList({file + " — отчётов: 4 (в папке отчётов: 2)"}));
    QStringList problems = ListTexts("problemList");
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].startsWith(folder + "/7Б Жуков порченый.txt: строка 5: "))
        << problems[0].toStdString();
    EXPECT_TRUE(problems[0].endsWith("пропущены строки 1–11")) << problems[0].toStdString();

    // Collected by hand, the way the collection does it: into the file, then out of the folder.
    QString first = folder + '/' + saved[0];
    QFile report(first);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    QByteArray block = report.readAll();
    report.close();
    AppendInChild(file, block.toStdString());
    ASSERT_TRUE(QFile::remove(first));
    window.follower().StopNoticesForTesting();
    Trigger("rereadAction");
    WaitUntilRead();
    EXPECT_EQ(table()->model()->rowCount(), 4);
    EXPECT_EQ(ListTexts("fileList"), QStringList({file + " — отчётов: 4 (в папке отчётов: 1)"}));
}

// Before the first collection on a share there may be no result file at all: the window shows
// the folder's reports and says so, and finds each new report without a notice, by its look at
// the folder every two seconds, and by "Обновить".
TEST_F(ResultsTest, ReportSavedInTheFolderIsFoundByThePollAndByRefresh) {
    QString file = dir.filePath("7б.dat");
    SaveOnAShareInChild(file, Block(kClass7[0]));
    Open({file});
    EXPECT_EQ(table()->model()->rowCount(), 1);
    EXPECT_EQ(ListTexts("fileList"),
              QStringList({file + " — отчётов: 1 (в папке отчётов: 1; самого файла пока нет)"}));
    window.follower().StopNoticesForTesting();

    SaveOnAShareInChild(file, Block(kClass7[1]));
    EXPECT_TRUE(WaitFor([&] { return table()->model()->rowCount() == 2; }, 4000))
        << "the poll did not find the new report";
    SaveOnAShareInChild(file, Block(kClass7[2]));
    Trigger("rereadAction");
    EXPECT_TRUE(WaitFor([&] { return table()->model()->rowCount() == 3; }, 1000));

    // The result file made at last, by the road of today: read with the folder as before.
    AppendInChild(file, Block(kClass7[3]));
    EXPECT_TRUE(WaitFor([&] { return table()->model()->rowCount() == 4; }, 4000));
    EXPECT_EQ(ListTexts("fileList"), QStringList({file + " — отчётов: 4 (в папке отчётов: 3)"}));
}

// "Собрать отчёты в файл" says when there is nothing to collect, and shows a failure in the
// window's error box, the window answering while the collection runs elsewhere.
TEST_F(ResultsTest, CollectingSaysWhenThereIsNothingAndShowsAFailure) {
    auto* collect = Find<QAction>("collectReports");
    EXPECT_EQ(collect->text(), "Собрать о&тчёты в файл");
    Open({WriteReports("7.dat", {kClass7[0]})});
    toolkit.ExpectMessage(
        "Рядом с открытыми файлами результатов нет папок отчётов: собирать нечего.");
    collect->trigger();
    ASSERT_EQ(toolkit.messages.size(), 1u);
    EXPECT_EQ(toolkit.messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(toolkit.messages[0].caption, "Результаты работ");

    // A FIFO in the result file's place takes no report: the collection cannot but fail.
    QString fifo = dir.filePath("канал.dat");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("канал.dat.отчёты"));
    WriteFile("канал.dat.отчёты/7А Ёлкина.txt", Block(kClass7[1]));
    Open({fifo});
    ASSERT_EQ(table()->model()->rowCount(), 2);
    toolkit.ExpectMessageContaining("Собрать отчёты в файл не удалось: ");
    collect->trigger();
    EXPECT_TRUE(WaitFor([&] { return toolkit.messages.size() == 2; }));
    ASSERT_EQ(toolkit.messages.size(), 2u);
    EXPECT_EQ(toolkit.messages[1].caption, "Ошибка");
    EXPECT_EQ(toolkit.messages[1].icon, MessageIcon::Error);
    EXPECT_TRUE(collect->isEnabled());
}

// A window closed while it reads stops its readings and goes: while it waits for a lock, and
// while it reads a large file.
TEST_F(ResultsTest, WindowClosedWhileReadingStopsTheReadingAndGoes) {
    QString locked = WriteReports("занят.dat", kClass7);
    std::string many;
    for (int copy = 0; copy < 40'000; ++copy) {
        many += Block(kClass7[static_cast<size_t>(copy) % kClass7.size()]);
    }
    QString large = WriteFile("большой.dat", many);  // some 40 MiB
    OtherProcess holder(OtherProcess::HoldsLock, locked);
    ASSERT_TRUE(holder.started());
    for (const QString& file : {locked, large}) {
        SCOPED_TRACE(file.toStdString());
        QPointer<ResultsMainWindow> other = new ResultsMainWindow(toolkit, toolkit);
        other->setAttribute(Qt::WA_DeleteOnClose);
        other->show();
        other->OpenFiles({ToHostPath(file)});
        EXPECT_TRUE(other->follower().busy());
        other->close();
        EXPECT_TRUE(WaitFor([&] { return other.isNull(); }));
    }
}

// Work sent off the interface thread that ends after its window is gone touches nothing of
// the window: a collection is done all the same, but its answer, a message this toolkit does
// not expect, is dropped; so are a reading's rows and a sort worked out elsewhere.
TEST_F(ResultsTest, WorkEndingAfterItsWindowIsGoneIsDropped) {
    QString file = dir.filePath("7в.dat");
    SaveOnAShareInChild(file, Block(kClass7[0]));
    SaveOnAShareInChild(file, Block(kClass7[1]));
    auto* collecting = new ResultsMainWindow(toolkit, toolkit);
    collecting->OpenFiles({ToHostPath(file)});
    EXPECT_TRUE(WaitFor([&] { return !collecting->follower().busy(); }));
    collecting->findChild<QAction*>("collectReports")->trigger();
    delete collecting;
    QTest::qWait(200);
    EXPECT_TRUE(toolkit.messages.empty());
    EXPECT_TRUE(QDir(ReportFolder(file)).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(QFileInfo(file).size(),
              static_cast<qint64>(Block(kClass7[0]).size() + Block(kClass7[1]).size()));

    std::string many;
    for (int copy = 0; copy < 2'000; ++copy) {
        many += Block(kClass7[static_cast<size_t>(copy) % kClass7.size()]);
    }
    QString large = WriteFile("большой.dat", many);
    auto* reading = new ResultsMainWindow(toolkit, toolkit);
    reading->OpenFiles({ToHostPath(large), ToHostPath(file)});
    QTest::qWait(5);  // a reading may end now, its answer on the way
    delete reading;

    ResultsModel model;
    model.StartReading(model.AddFile("r.dat"));
    for (int row = 0; row < 3000; ++row) {
        model.Read({ToCp1251(row % 2 ? "Яковлев" : "Абрамов"), "Иван", "7", "a.exm", 20, row % 21,
                    1 + row % 5, 1 + 12 * row});
    }
    model.EndReading(true);
    auto* sorting = new ResultsFilter(&model);
    sorting->SetRowsForThread(0);
    sorting->sort(ResultsModel::kSurname);
    EXPECT_TRUE(sorting->busy());
    delete sorting;
    QTest::qWait(200);  // under the address sanitizer, a callback run into what is gone fails
}

// Texts that differ in one byte anywhere, of every length up to past the two words a reading
// knows recent texts by, get numbers of their own; the same text always the same number.
TEST(ReportRowsTest, EachDistinctTextHasItsOwnNumber) {
    std::vector<std::string> texts;
    for (size_t length = 0; length <= 20; ++length) {
        texts.emplace_back(length, 'a');
        for (size_t at = 0; at < length; ++at) {
            texts.push_back(std::string(length, 'a'));
            texts.back()[at] = 'b';
        }
    }
    ReportRows rows;
    for (int round = 0; round < 2; ++round) {
        for (const std::string& text : texts) {
            rows.Add({text, "Иван", "7", "a.exm", 1, 1, 5, 1});
        }
    }
    ASSERT_EQ(rows.rows().size(), 2 * texts.size());
    ASSERT_EQ(rows.texts(0).size(), texts.size());
    for (size_t at = 0; at < texts.size(); ++at) {
        const int id = rows.rows()[at].text[0];
        EXPECT_EQ(*rows.texts(0)[static_cast<size_t>(id)], texts[at]);
        EXPECT_EQ(rows.rows()[at + texts.size()].text[0], id);
    }
}

// A file read in segments, its reports written as rows on the reading's workers, gives the
// rows, texts, numbers and index that reports added one by one give: texts that come again
// in other batches, long texts, a row that does not fit the room its batch has left, and
// damage between reports.
TEST(ReportRowsTest, RowsWrittenOnWorkersAreTheReportsAddedOneByOne) {
    std::string bytes;
    for (int index = 0; index < 6000; ++index) {
        WorkRun run;
        run.workLoaded = true;
        run.workFileName = index % 3 == 0 ? "a.exm" : "/home/teacher/works/a long name.exm";
        run.answeredCount = 20;
        run.correctCount = index % 21;
        std::string surname = ToCp1251("Фамилия") + std::to_string(index % 700);
        if (index == 4321) {
            surname.assign(60'000, 'x');  // its row goes to a batch of its own
        }
        bytes += FormatResultReport(
            run, {surname, ToCp1251(index % 2 ? "Иван" : "Анна"), index % 500 < 250 ? "7" : "8B"});
        if (index % 997 == 5) {
            bytes += "a damaged line\r\n";
        }
    }
    QTemporaryDir dir;
    const std::string path = QFile::encodeName(dir.filePath("r.dat")).toStdString();
    std::ofstream(path, std::ios::binary) << bytes;

    struct Taking final : ResultFileVisitor {
        ReportRows rows;
        std::vector<ResultFileProblem> problems;
        void OnRecord(const ResultRecordView& report) override { rows.Add(report); }
        void OnProblem(const ResultFileProblem& problem) override { problems.push_back(problem); }
        void OnRowsAt(std::string_view written, const ResultGradeCounts&, std::int64_t lineOffset,
                      bool batchBegins) override {
            rows.AddRows(written, lineOffset, batchBegins);
        }
    };
    Taking oneByOne;
    FileFailure failure;
    ASSERT_TRUE(ReadResultFile(HostPath(path), oneByOne, failure, {.segmentSize = bytes.size()}));
    ASSERT_EQ(oneByOne.rows.rows().size(), 6000u);
    for (std::uint64_t segmentSize : {std::uint64_t{1000}, std::uint64_t{700'000}}) {
        SCOPED_TRACE(segmentSize);
        Taking inRows;
        ASSERT_TRUE(ReadResultFile(
            HostPath(path), inRows, failure,
            {.workers = 2, .segmentSize = segmentSize, .format = &ReportRows::RowFormat()}));
        EXPECT_EQ(inRows.problems, oneByOne.problems);
        EXPECT_EQ(inRows.rows.rows(), oneByOne.rows.rows());
        EXPECT_EQ(inRows.rows.gradeCounts(), oneByOne.rows.gradeCounts());
        for (int column = 0; column < ReportRows::kTextColumns; ++column) {
            ASSERT_EQ(inRows.rows.texts(column).size(), oneByOne.rows.texts(column).size());
            for (size_t id = 0; id < inRows.rows.texts(column).size(); ++id) {
                EXPECT_EQ(*inRows.rows.texts(column)[id], *oneByOne.rows.texts(column)[id]);
            }
        }
        for (int column : {ReportRows::kClassColumn, ReportRows::kWorkColumn}) {
            for (size_t id = 0; id < inRows.rows.texts(column).size(); ++id) {
                EXPECT_EQ(inRows.rows.RowsWith(column, static_cast<int>(id)),
                          oneByOne.rows.RowsWith(column, static_cast<int>(id)));
            }
        }
    }
}

// A large table is sorted and filtered on a thread of its own, to the same rows in the same
// order as a small one is at once.
TEST(ResultsFilterTest, SortsAndFiltersOnItsThreadAsAtOnce) {
    ResultsModel model;
    model.StartReading(model.AddFile("r.dat"));
    const char* surnames[] = {"Яковлев", "Ёлкина", "борисов", "Елисеев", "Абрамов", "Жуков"};
    const char* classes[] = {"7А", "7Б", "8А"};
    for (int row = 0; row < 3000; ++row) {
        std::string surname = ToCp1251(surnames[row % 6]),
                    classGroup = ToCp1251(classes[row % 7 % 3]);
        model.Read({surname, "Иван", classGroup, row % 5 == 0 ? "a.exm" : "b.exm", 20, row % 21,
                    1 + row % 5, 1 + 12 * row});
    }
    model.EndReading(true);
    ResultsFilter atOnce(&model), onThread(&model);
    onThread.SetRowsForThread(0);
    struct Case {
        const char* name;
        int column;
        Qt::SortOrder order;
        std::optional<std::string> classGroup, work;
        QString search;
    } cases[] = {
        {"surname", ResultsModel::kSurname, Qt::AscendingOrder, {}, {}, ""},
        {"percent, descending, one class",
         ResultsModel::kPercent,
         Qt::DescendingOrder,
         ToCp1251("7Б"),
         {},
         ""},
        {"grade, a class and a work", ResultsModel::kGrade, Qt::AscendingOrder, ToCp1251("8А"),
         "a.exm", ""},
        {"no sort, a name searched", -1, Qt::AscendingOrder, {}, {}, "ЁЛК"},
        {"a class no report has", ResultsModel::kClass, Qt::AscendingOrder, "9", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (ResultsFilter* filter : {&atOnce, &onThread}) {
            filter->SetFilter(c.classGroup, c.work);
            filter->SetSearch(c.search);
            filter->sort(c.column, c.order);
        }
        EXPECT_EQ(onThread.busy(), c.column >= 0);  // without a sort: one pass, done at once
        EXPECT_TRUE(WaitFor([&] { return !onThread.busy(); }));
        ASSERT_EQ(onThread.rowCount(), atOnce.rowCount());
        bool same = true;
        for (int row = 0; row < atOnce.rowCount(); ++row) {
            same = same && onThread.SourceRow(row) == atOnce.SourceRow(row);
        }
        EXPECT_TRUE(same);
        for (int row = 1; row < atOnce.rowCount(); ++row) {
            qint64 a = model.SortKey(atOnce.SourceRow(row - 1), std::max(c.column, 0));
            qint64 b = model.SortKey(atOnce.SourceRow(row), std::max(c.column, 0));
            if (c.column >= 0) {
                ASSERT_TRUE(c.order == Qt::AscendingOrder ? a <= b : a >= b) << row;
            }
        }
    }
}

// The administration window opens the result file of the work shown, found as a student's
// program finds it: relative to the folder of the work last opened or saved.
class AdminResultsTest : public ::testing::Test {
protected:
    AdminResultsTest() {
        admin.SetResultsWindowMaker(&MakeResultsWindow);
        admin.show();
    }
    ~AdminResultsTest() override { QDir::setCurrent(previousDir_); }

    QString previousDir_ = QDir::currentPath();
    QTemporaryDir dir;
    ScriptedToolkit toolkit;
    TForm2 admin{toolkit};
    int Rows() {
        auto* table = admin.resultsWindow()->findChild<QTableView*>("reportTable");
        return table != nullptr ? table->model()->rowCount() : -1;
    }
};

// Here the module is not beside the program, as when a package has lost it: the teacher is
// told, and the administration window goes on.
TEST_F(AdminResultsTest, MissingModuleIsReported) {
    admin.SetResultsWindowMaker(nullptr);
    toolkit.ExpectMessageContaining("Окно результатов открыть не удалось: не найден модуль ");
    admin.findChild<QAction*>("N11")->trigger();
    EXPECT_EQ(admin.resultsWindow(), nullptr);
    ASSERT_FALSE(toolkit.messages.empty());
    EXPECT_TRUE(toolkit.messages.back().text.endsWith("radix-results.so"));
    EXPECT_EQ(toolkit.messages.back().caption, "Ошибка");
}

TEST_F(AdminResultsTest, OpensTheShownWorksResultFileOrAsksForFiles) {
    QDir(dir.path()).mkdir("работы");
    QString folder = dir.filePath("работы");
    QFile results(folder + "/итоги.dat");
    ASSERT_TRUE(results.open(QIODevice::WriteOnly));
    results.write(QByteArray::fromStdString(Block(kClass7[0])));
    results.close();

    // No work opened or saved yet, and no result.dat here: the window asks.
    QDir::setCurrent(dir.path());
    toolkit.ExpectOpenFiles({});
    admin.findChild<QAction*>("N11")->trigger();
    ASSERT_NE(admin.resultsWindow(), nullptr);
    EXPECT_EQ(admin.resultsWindow()->windowTitle(), "Результаты работ");
    EXPECT_FALSE(admin.resultsWindow()->isModal());
    EXPECT_EQ(Rows(), 0);
    admin.findChild<QAction*>("N11")->trigger();  // one window at a time: nothing asked
    admin.resultsWindow()->close();
    EXPECT_TRUE(WaitFor([&] { return admin.resultsWindow() == nullptr; }));

    auto* name = admin.findChild<QLineEdit*>("Edit35");
    name->setText("итоги.dat");
    toolkit.ExpectSave(folder + "/урок.exm");
    admin.findChild<QAction*>("N3")->trigger();
    QDir::setCurrent(dir.path());  // elsewhere: the work's folder still counts
    admin.findChild<QAction*>("N11")->trigger();
    ASSERT_NE(admin.resultsWindow(), nullptr);
    EXPECT_TRUE(WaitFor([&] { return Rows() == 1; }));
    EXPECT_EQ(admin.ShownResultFile(), folder + "/итоги.dat");
    admin.resultsWindow()->close();
}

// On a share mounted twice, as two machines of a class see it (run by the share checks through
// tests/share/with_shares.sh, which sets the two mounts): a report a classmate saves through the
// other mount, by the product's own road, which on a share makes it a file of its own in the
// report folder, shows without any notice reaching this machine. The bound is the share's:
// Samba lists a new file at once, so the two-second look at the folder finds it; sshfs keeps a
// folder's listing some 20 s, so the report shows once that has run out.
TEST_F(ResultsTest, DISABLED_OnAShareAReportAppendedThroughAnotherMountShows) {
    const char* mine = std::getenv("RADIX_SHARE_MOUNT1");
    const char* theirs = std::getenv("RADIX_SHARE_MOUNT2");
    const char* kind = std::getenv("RADIX_SHARE_KIND");
    ASSERT_TRUE(mine && theirs && kind) << "run through tests/share/with_shares.sh";
    const int boundMs = std::string(kind) == "sshfs" ? 30'000 : 4'000;
    const std::string name = "results-window-" + std::to_string(getpid()) + ".dat";
    const HostPath here(std::string(mine) + "/" + name);
    const HostPath there(std::string(theirs) + "/" + name);
    EXPECT_TRUE(AppendResultBlock(here, Block(kClass7[0])).inReportFolder);
    Open({QFile::decodeName(QByteArray::fromStdString(here.bytes()))});
    ASSERT_EQ(table()->model()->rowCount(), 1);

    for (int rows : {2, 3}) {
        SCOPED_TRACE(rows);
        SavedReport saved = AppendResultBlock(there, Block(kClass7[static_cast<size_t>(rows - 1)]));
        EXPECT_TRUE(saved.inReportFolder);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(WaitFor([&] { return table()->model()->rowCount() == rows; }, boundMs))
            << "the report saved through the other mount did not show within " << boundMs
            << " ms on " << kind;
        const auto shownMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
        std::printf("share %s: report %d shown after %lld ms\n", kind, rows,
                    static_cast<long long>(shownMs));
        RecordProperty("shown_after_ms_" + std::to_string(rows), static_cast<int>(shownMs));
    }
    const std::string folder = ReportFolderOf(here).bytes();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    unlink(here.bytes().c_str());
}

}  // namespace
}  // namespace radix::ui
