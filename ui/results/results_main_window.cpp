/*
 * Shows collected work reports in a sortable, searchable table, with grade figures, a chart and
 * the state of each file followed, and saves, prints or collects them. Reports enter through the
 * follower, which is given the model to fill; the table, the figures and the outputs read the
 * model through the filter, so they agree on which rows are shown and in what order. The
 * constructor builds the widgets before it connects signals and makes the first updates, because
 * those use the widgets and timers made earlier. Bursts of row signals are gathered by two
 * zero-delay timers into single refreshes. Saving and collecting run on two separate pools, and
 * the destructor waits for both.
 */
#include "ui/results/results_main_window.h"

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPdfWriter>
#include <QPointer>
#include <QPrinter>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <optional>

#include "core/files/file_failure.h"
#include "core/files/output_file.h"
#include "core/results/report_collect.h"
#include "ui/common/async_task.h"
#include "ui/common/controls.h"
#include "ui/common/failure_report.h"
#include "ui/common/main_menu.h"
#include "ui/common/text.h"
#include "ui/results/grade_chart.h"
#include "ui/results/reading_status.h"
#include "ui/results/result_file_follower.h"
#include "ui/results/results_csv.h"
#include "ui/results/results_filter.h"
#include "ui/results/results_model.h"
#include "ui/results/results_print.h"
#include "ui/results/results_summary.h"

namespace radix::ui {
namespace {

const QString kTitle = QStringLiteral("Результаты работ");
// The entry at index 0 of both choices. The code recognises it by that index, never by its text,
// so a class really named so would still be told apart.
const QString kAll = QStringLiteral("Все");
const QString kErrorCaption = QStringLiteral("Ошибка");
const QString kSaveFailed = QStringLiteral("Сохранить файл не удалось");
// The cap in pixels that FitColumns puts on a column, so that one long text can't push the others
// out of view.
constexpr int kWidestColumn = 240;
constexpr int kSideBySideWidth = 700;
constexpr int kMeasuredRows = 0;  // the rows in view

void ShowError(Toolkit& toolkit, QWidget* owner, const QString& text) {
    toolkit.ShowMessage(owner, {text, kErrorCaption, MessageIcon::Error, Ok, Ok, Ok});
}

// A failed save says so on its first line and why below it.
void ShowSaveFailure(Toolkit& toolkit, QWidget* owner, const FileFailure& failure) {
    // Does nothing after a successful write, so callers can pass on the outcome without testing it
    // first.
    if (failure.failed()) {
        ShowError(
            toolkit, owner,
            kSaveFailed + QStringLiteral("\nПричина: ") + FromCp1251(FileFailureReason(failure)));
    }
}

// Fills a choice with "Все" and the distinct values in Russian order, keeping the value
// chosen before if it is still there.
void FillChoice(QComboBox* choice, const std::vector<std::string>& values) {
    // The entry for every value carries no data, and an empty value carries empty bytes; both read
    // back here as an empty array. That is why the index, not the bytes, decides whether
    // everything was chosen. An index of -1, a choice with no entries, counts as everything too.
    QByteArray chosen = choice->currentData().toByteArray();
    bool chosenAll = choice->currentIndex() <= 0;
    // Clearing and refilling would otherwise emit index changes and run ChoiceChanged on a
    // half-filled list, dropping the filter in force. The caller has to apply the result itself,
    // as UpdateChoices does.
    QSignalBlocker quiet(choice);
    choice->clear();
    choice->addItem(kAll);
    // A chosen value that is gone leaves this at 0, which falls back to every value.
    int keep = 0;
    for (const std::string& value : values) {
        QByteArray bytes = QByteArray::fromStdString(value);
        choice->addItem(value.empty() ? QStringLiteral("(пусто)") : FromCp1251(value), bytes);
        if (!chosenAll && bytes == chosen) {
            // The entry just added is the last one. With values A and B and B chosen before, the
            // count is 3 after B is added, so 2 is kept.
            keep = choice->count() - 1;
        }
    }
    choice->setCurrentIndex(keep);
}

// The bytes of the chosen value in Windows-1251, as the filter compares them. No value means no
// restriction, whereas an empty string is a real choice: the rows whose class or work is blank.
std::optional<std::string> Chosen(const QComboBox* choice) {
    if (choice->currentIndex() <= 0) {
        return std::nullopt;
    }
    return choice->currentData().toByteArray().toStdString();
}

// How many of a file's reports are in its report folder, not yet collected into the file.
QString FolderNote(const ResultFileFollower::File& file, int inFolder) {
    QString note;
    // An existing but empty folder is worth a note only if the results file itself is missing;
    // otherwise the plain count of reports says enough. Three reports beside a present file give a
    // note with the number 3 and nothing after it.
    if (file.folder.exists && (inFolder > 0 || file.missing)) {
        note = QStringLiteral(" (в папке отчётов: %1%2)")
                   .arg(inFolder)
                   .arg(file.missing ? QStringLiteral("; самого файла пока нет") : QString());
    }
    // Added whether or not the first part was, so an unreadable folder is reported even when the
    // note is otherwise empty.
    if (file.folderFailed) {
        note += QStringLiteral("; папка отчётов не прочитана: %1")
                    .arg(FromCp1251(FileFailureReason(file.folderFailure)));
    }
    return note;
}

// The line for one file in the list. The order of the tests matters: waiting for a lock comes
// first, even for a file read before, then a file with no reading finished yet, and only then the
// outcome of the last reading.
QString StateText(const ResultFileFollower::File& file, int inFile, int inFolder) {
    if (file.reading && file.reading->waitingForLock) {
        return QStringLiteral("%1 — занят другой программой, будет прочитан, когда освободится")
            .arg(file.shownPath);
    }
    if (!file.read) {
        return QStringLiteral("%1 — читается").arg(file.shownPath);
    }
    // Reports in the file and in its folder are counted together, as the table shows both: 20 in
    // the file and 3 in the folder read as 23, with the 3 repeated in the note.
    const int reports = inFile + inFolder;
    const QString note = FolderNote(file, inFolder);
    switch (file.state) {
        case ResultFileFollower::State::Read:
            return QStringLiteral("%1 — отчётов: %2").arg(file.shownPath).arg(reports) + note;
        case ResultFileFollower::State::Replaced:
            return QStringLiteral("%1 — файл заменён и прочитан заново, отчётов: %2")
                       .arg(file.shownPath)
                       .arg(reports) +
                   note;
        case ResultFileFollower::State::Removed:
            return QStringLiteral("%1 — файл удалён, показаны прочитанные раньше отчёты: %2")
                       .arg(file.shownPath)
                       .arg(reports) +
                   note;
        case ResultFileFollower::State::Failed:
            // Leaves the switch for the return below, which gives the reason in place of a count.
            break;
    }
    return QStringLiteral("%1 — не прочитан: %2")
               .arg(file.shownPath, FromCp1251(FileFailureReason(file.failure))) +
           note;
}

QString ProblemText(const QString& file, const ResultFileProblem& problem) {
    QString skipped = problem.firstSkipped == problem.lastSkipped
                          ? QStringLiteral("пропущена строка %1").arg(problem.firstSkipped)
                          : QStringLiteral("пропущены строки %1–%2")
                                .arg(problem.firstSkipped)
                                .arg(problem.lastSkipped);
    return QStringLiteral("%1: строка %2: %3; %4")
        .arg(file)
        .arg(problem.line)
        .arg(FromCp1251(problem.reason), skipped);
}

// A name typed without an extension gets the form's own, as the dialog of the program's own
// toolkit adds it; a desktop's dialog may not.
QString WithSuffix(const QString& name, const QString& suffix) {
    // Whatever follows the last dot counts as an extension: "marks" becomes "marks.csv", but
    // "marks.txt" stays as typed.
    return QFileInfo(name).suffix().isEmpty() ? name + '.' + suffix : name;
}

// What a collection of the report folders gave.
struct Collection {
    // Counts of the files done before any failure; they stay valid when the failure below is set.
    CollectedReports total;
    // Null when every file was collected.
    std::exception_ptr failure;
};

}  // namespace

ResultsMainWindow::ResultsMainWindow(Toolkit& toolkit, PrinterDialog& printerDialog,
                                     QWidget* parent)
    : QMainWindow(parent),
      toolkit_(toolkit),
      printerDialog_(printerDialog),
      model_(new ResultsModel(this)),
      filter_(new ResultsFilter(model_, this)),
      follower_(new ResultFileFollower(model_, this)),
      openDialog_{QString(), QStringLiteral("Файлы результатов (*.dat)|*.dat|Все файлы (*.*)|*.*"),
                  QString(), false},
      csvDialog_{QString(), QStringLiteral("Файлы CSV (*.csv)|*.csv|Все файлы (*.*)|*.*"),
                 QStringLiteral("результаты.csv"), true},
      spreadsheetDialog_{
          QString(),
          QStringLiteral("Файлы CSV для электронных таблиц (*.csv)|*.csv|Все файлы (*.*)|*.*"),
          QStringLiteral("результаты.csv"), true},
      pdfDialog_{QString(), QStringLiteral("Файлы PDF (*.pdf)|*.pdf|Все файлы (*.*)|*.*"),
                 QStringLiteral("результаты.pdf"), true} {
    setObjectName("resultsWindow");
    setWindowTitle(kTitle);
    if (parent != nullptr) {
        setWindowFlag(Qt::Window);
    }
    // Collected reports are moved one collection at a time.
    collectPool_.setMaxThreadCount(1);
    BuildMenu();

    auto* client = new QWidget;
    client->setObjectName("clientArea");
    setCentralWidget(client);
    auto* layout = new QVBoxLayout(client);
    layout->addLayout(BuildFilters());
    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(BuildTable());
    auto* side = BuildSummary();
    splitter->addWidget(side);
    // Extra width goes to the table; the side panel keeps its own.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setSizes({720, 260});
    layout->addWidget(splitter, 1);
    BuildFileLists(layout);
    BuildStatusBar();
    // Comes after all the builders, since it connects the widgets they store in members. It also
    // makes the timers that UpdateSummary below stops, so it can't be moved after that call.
    ConnectUpdates();

    UpdateSummary();
    UpdateFiles();
    FitOnScreen(this, {1000, 640}, parent);
    // On a narrow screen the figures and the chart go below the table, which keeps the width
    // its columns up to the grade need.
    if (width() < kSideBySideWidth) {
        splitter->setOrientation(Qt::Vertical);
        // The figures and the chart now stand side by side, which takes less height. The cast
        // holds because BuildSummary gives the panel a box layout.
        qobject_cast<QBoxLayout*>(side->layout())->setDirection(QBoxLayout::LeftToRight);
        chart_->setMinimumHeight(chart_->minimumHeight() / 2);
        // Three fifths of the height for the table and two for the panel: 600 pixels split into
        // 360 and 240.
        splitter->setSizes({height() * 3 / 5, height() * 2 / 5});
    }
}

QLayout* ResultsMainWindow::BuildFilters() {
    auto* filters = new QHBoxLayout;
    // Makes a captioned choice holding just the entry for every value; FillChoice adds the rest
    // once there are rows. The caption's marked letter moves the focus to the choice through the
    // buddy.
    auto addChoice = [&](const char* name, const QString& caption) {
        auto* label = new QLabel(caption);
        auto* choice = new QComboBox;
        choice->setObjectName(QString::fromLatin1(name));
        // The width follows a fixed 12 characters rather than the longest entry, so refilling a
        // choice with long work names doesn't shift the whole row.
        choice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        choice->setMinimumContentsLength(12);
        choice->addItem(kAll);
        label->setBuddy(choice);
        filters->addWidget(label);
        filters->addWidget(choice, 1);
        return choice;
    };
    classChoice_ = addChoice("classFilter", QStringLiteral("&Класс:"));
    workChoice_ = addChoice("workFilter", QStringLiteral("&Работа:"));
    auto* searchLabel = new QLabel(QStringLiteral("&Поиск:"));
    search_ = new QLineEdit;
    search_->setObjectName("nameSearch");
    search_->setPlaceholderText(QStringLiteral("фамилия или имя"));
    search_->setClearButtonEnabled(true);
    searchLabel->setBuddy(search_);
    filters->addWidget(searchLabel);
    filters->addWidget(search_, 1);
    return filters;
}

QWidget* ResultsMainWindow::BuildTable() {
    table_ = new QTableView;
    table_->setObjectName("reportTable");
    table_->setAccessibleName(QStringLiteral("Отчёты"));
    // The view's rows are the filter's rows. Code that needs a record has to go through SourceRow
    // before asking the model.
    table_->setModel(filter_);
    table_->setSortingEnabled(true);
    // Enabling sorting sorts at once by the header's current section. Column -1 takes that back,
    // leaving the reports in the model's own order until a column is asked for.
    table_->sortByColumn(-1, Qt::AscendingOrder);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setAlternatingRowColors(true);
    table_->setWordWrap(false);
    // A long path loses its middle, where its folder and name still show.
    table_->setTextElideMode(Qt::ElideMiddle);
    // Tab leaves the table for the lists below it; the arrows move between its cells.
    table_->setTabKeyNavigation(false);
    // No row numbers: in a table sorted and filtered at will they count nothing the summary
    // does not, and drawing them is a good part of showing a large file.
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->horizontalHeader()->setStretchLastSection(true);
    // Column widths from the rows in view only: laying out the texts of even a hundred rows
    // takes longer than the rest of showing them.
    table_->horizontalHeader()->setResizeContentsPrecision(kMeasuredRows);
    // The counts and the grade before the paths, which take whatever room is left.
    table_->horizontalHeader()->moveSection(ResultsModel::kWork, ResultsModel::kGrade);
    // The keyboard's way to what a click on a column's header does.
    auto* sort = new QAction(QStringLiteral("Упорядочить по этому столбцу"), table_);
    sort->setObjectName("sortAction");
    sort->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    // Works only while the table has the focus, leaving the same keys free in the search field and
    // the lists.
    sort->setShortcutContext(Qt::WidgetShortcut);
    table_->addAction(sort);
    // The table's actions make up its context menu, so sorting is also found by a right click.
    table_->setContextMenuPolicy(Qt::ActionsContextMenu);
    table_->setAccessibleDescription(
        QStringLiteral("Ctrl+Enter: упорядочить по столбцу текущей клетки, ещё раз — наоборот"));
    connect(sort, &QAction::triggered, this, [this] { SortByCurrentColumn(); });
    return table_;
}

QWidget* ResultsMainWindow::BuildSummary() {
    auto* side = new QWidget;
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    summary_ = new QLabel;
    summary_->setObjectName("gradeSummary");
    summary_->setTextFormat(Qt::PlainText);
    sideLayout->addWidget(summary_);
    chart_ = new GradeChart;
    sideLayout->addWidget(chart_, 1);
    return side;
}

void ResultsMainWindow::BuildFileLists(QBoxLayout* layout) {
    auto* filesLabel = new QLabel(QStringLiteral("Файлы:"));
    layout->addWidget(filesLabel);
    files_ = new QListWidget;
    files_->setObjectName("fileList");
    files_->setAccessibleName(QStringLiteral("Файлы"));
    // About four lines; more files than that scroll instead of taking room from the table.
    files_->setMaximumHeight(files_->fontMetrics().height() * 4);
    layout->addWidget(files_);

    // Damaged stretches are kept out of the way until asked for.
    problemsToggle_ = new QToolButton;
    problemsToggle_->setObjectName("problemsToggle");
    problemsToggle_->setCheckable(true);
    problemsToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    problemsToggle_->setArrowType(Qt::RightArrow);
    problemsToggle_->setAutoRaise(true);
    layout->addWidget(problemsToggle_);
    problems_ = new QListWidget;
    problems_->setObjectName("problemList");
    problems_->setAccessibleName(QStringLiteral("Повреждённые места"));
    problems_->setMaximumHeight(problems_->fontMetrics().height() * 6);
    problems_->hide();
    layout->addWidget(problems_);
    // The button's state alone decides whether the list is shown, and the arrow follows it.
    connect(problemsToggle_, &QToolButton::toggled, this, [this](bool open) {
        problems_->setVisible(open);
        problemsToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    });
}

void ResultsMainWindow::BuildStatusBar() {
    auto* status = new QStatusBar;
    status->setObjectName("readingStatusBar");
    status->setSizeGripEnabled(false);
    status->addWidget(new ReadingStatus(follower_), 1);
    setStatusBar(status);
}

void ResultsMainWindow::ConnectUpdates() {
    // Comes from the user's choices alone, as FillChoice silences the signals of its own changes.
    connect(classChoice_, &QComboBox::currentIndexChanged, this, [this] { ChoiceChanged(); });
    connect(workChoice_, &QComboBox::currentIndexChanged, this, [this] { ChoiceChanged(); });
    // The figures are made at once for the rows shown by then. If the filter works the search out
    // on its pool, its Settled signal starts the timer below and they are made again.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        filter_->SetSearch(text);
        UpdateSummary();
    });
    // The figures and choices are made again once the rows have settled, not at each of the
    // many signals one change of a large table can send.
    summaryDue_ = new QTimer(this);
    summaryDue_->setSingleShot(true);
    // Zero delay means the next pass of the event loop. Starting a timer already running only
    // restarts it, so 500 insertions in one pass still give one refresh.
    summaryDue_->setInterval(0);
    connect(summaryDue_, &QTimer::timeout, this, [this] { UpdateSummary(); });
    choicesDue_ = new QTimer(this);
    choicesDue_->setSingleShot(true);
    choicesDue_->setInterval(0);
    connect(choicesDue_, &QTimer::timeout, this, [this] { UpdateChoices(); });
    // The figures follow the filter, as they describe the rows shown. The choices follow the
    // model, as they have to offer every class and work, including those the present filter hides;
    // taken from the filter, they would shrink to the value chosen.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(filter_, signal, summaryDue_, qOverload<>(&QTimer::start));
        connect(model_, signal, choicesDue_, qOverload<>(&QTimer::start));
    }
    connect(filter_, &QAbstractItemModel::modelReset, summaryDue_, qOverload<>(&QTimer::start));
    connect(model_, &QAbstractItemModel::modelReset, choicesDue_, qOverload<>(&QTimer::start));
    // A new order or filter may arrive as a layout change with no rows inserted or removed, so
    // this has to refresh the figures as well.
    connect(filter_, &QAbstractItemModel::layoutChanged, summaryDue_, qOverload<>(&QTimer::start));
    connect(filter_, &ResultsFilter::Settled, summaryDue_, qOverload<>(&QTimer::start));
    connect(follower_, &ResultFileFollower::FilesChanged, this, [this] { UpdateFiles(); });
    // The state of a file whose lock is held shows as soon as the reading starts to wait.
    connect(follower_, &ResultFileFollower::ReadingChanged, this, [this] {
        bool waiting = follower_->waitingForLock();
        // Rebuilds the lists only when the waiting starts or ends, not at each sign of progress in
        // a reading.
        if (waiting != listedWaiting_) {
            listedWaiting_ = waiting;
            UpdateFiles();
        }
    });
    follower_->PollWhenActivated(this);
    // Columns are fitted to the rows of the first files once they are read.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { FitColumns(); });
}

// The collection or save under way, if any, ends before the rest of the window goes; what it
// gives is dropped with the window.
ResultsMainWindow::~ResultsMainWindow() {
    collectPool_.waitForDone();
    savePool_.waitForDone();
}

void ResultsMainWindow::BuildMenu() {
    MainMenu menu(menuBar());
    QMenu* file = menu.AddMenu("fileMenu", QStringLiteral("&Файл"));
    QAction* open = menu.AddItem(file, "openAction", QStringLiteral("&Открыть..."));
    open->setShortcut(QKeySequence::Open);
    ConnectGuarded(toolkit_, this, open, &QAction::triggered, [this] { AskForFiles(); });
    QAction* reread = menu.AddItem(file, "rereadAction", QStringLiteral("О&бновить"));
    reread->setShortcut(QKeySequence(Qt::Key_F5));
    connect(reread, &QAction::triggered, this, [this] { follower_->RereadAll(); });
    collect_ = menu.AddItem(file, "collectReports", QStringLiteral("Собрать о&тчёты в файл"));
    collect_->setStatusTip(
        QStringLiteral("Перенести отчёты из папки отчётов в сам файл результатов"));
    ConnectGuarded(toolkit_, this, collect_, &QAction::triggered, [this] { CollectReports(); });
    ConnectGuarded(toolkit_, this,
                   menu.AddItem(file, "saveCsvAction", QStringLiteral("Сохранить как &CSV...")),
                   &QAction::triggered, [this] { SaveCsv(csvDialog_, kRfc4180Csv); });
    // The form a Russian spreadsheet opens as it is, without garbling the letters.
    ConnectGuarded(toolkit_, this,
                   menu.AddItem(file, "saveSpreadsheetCsvAction",
                                QStringLiteral("Сохранить как CSV для &электронных таблиц...")),
                   &QAction::triggered, [this] { SaveCsv(spreadsheetDialog_, kExcelCsv); });
    ConnectGuarded(toolkit_, this,
                   menu.AddItem(file, "savePdfAction", QStringLiteral("Сохранить как P&DF...")),
                   &QAction::triggered, [this] { SavePdf(); });
    QAction* print = menu.AddItem(file, "printAction", QStringLiteral("&Печать..."));
    print->setShortcut(QKeySequence::Print);
    ConnectGuarded(toolkit_, this, print, &QAction::triggered, [this] { Print(); });
    menu.AddSeparator(file, "beforeClose");
    QAction* close = menu.AddItem(file, "closeAction", QStringLiteral("&Закрыть"));
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(close, &QAction::triggered, this, &QWidget::close);
}

// Files are added first, then the choices and widths are brought up to date once for the whole
// batch.
void ResultsMainWindow::OpenFiles(const std::vector<HostPath>& files) {
    for (const HostPath& file : files) {
        follower_->Add(file);
    }
    UpdateChoices();
    FitColumns();
}

// Fits each column to its contents, then caps it: a column that needs 600 pixels gets 240, and one
// that needs 90 keeps 90. The last column on screen still stretches over the room left.
void ResultsMainWindow::FitColumns() {
    table_->resizeColumnsToContents();
    for (int column = 0; column < ResultsModel::kColumnCount; ++column) {
        table_->setColumnWidth(column, std::min(table_->columnWidth(column), kWidestColumn));
    }
}

void ResultsMainWindow::SortByCurrentColumn() {
    QHeaderView* header = table_->horizontalHeader();
    // With no current cell it takes the leftmost column on screen, which logicalIndex turns into
    // the model's number, since the columns have been moved.
    int column = table_->currentIndex().isValid() ? table_->currentIndex().column()
                                                  : header->logicalIndex(0);
    // Descending only if this column is already sorted ascending. Pressing the keys three times on
    // one column gives ascending, descending, ascending.
    Qt::SortOrder order = header->sortIndicatorSection() == column &&
                                  header->sortIndicatorOrder() == Qt::AscendingOrder
                              ? Qt::DescendingOrder
                              : Qt::AscendingOrder;
    table_->sortByColumn(column, order);
}

void ResultsMainWindow::AskForFiles() {
    QStringList chosen;
    if (!toolkit_.ChooseFilesToOpen(this, openDialog_, chosen)) {
        return;
    }
    std::vector<HostPath> files;
    for (const QString& path : chosen) {
        files.push_back(ToHostPath(path));
    }
    OpenFiles(files);
}

void ResultsMainWindow::AskForMissingFile(const QString& expected) {
    // The dialog's state is shared with the ordinary open command, so the title that explains the
    // missing file is cleared once the dialog is done.
    openDialog_.title = QStringLiteral("Файл результатов этой работы не найден: %1")
                            .arg(QDir::toNativeSeparators(expected));
    openDialog_.fileName = expected;
    AskForFiles();
    openDialog_.title.clear();
}

void ResultsMainWindow::ChoiceChanged() {
    std::optional<std::string> classGroup = Chosen(classChoice_);
    std::optional<std::string> work = Chosen(workChoice_);
    // Setting the same filter again would work all the rows out anew for nothing. UpdateChoices
    // comes here after each refill, usually with the choice unchanged.
    if (classGroup != filter_->classGroup() || work != filter_->work()) {
        filter_->SetFilter(std::move(classGroup), std::move(work));
    }
    UpdateSummary();
}

// Refills both choices before the filter is touched, so the filter sees them together. If the
// chosen class has vanished from the model, its choice falls back to every class and ChoiceChanged
// passes that on.
void ResultsMainWindow::UpdateChoices() {
    // This call does the work of the one still due. UpdateSummary does the same with its own
    // timer.
    choicesDue_->stop();
    FillChoice(classChoice_, model_->TextsInUse(ResultsModel::kClass));
    FillChoice(workChoice_, model_->TextsInUse(ResultsModel::kWork));
    ChoiceChanged();
}

void ResultsMainWindow::UpdateSummary() {
    summaryDue_->stop();
    // Counts what the filter shows at this moment, which may still be the old rows while a sort or
    // filter is being worked out.
    GradeSummary summary = SummarizeShown(*filter_, *model_);
    summary_->setText(SummaryText(summary));
    chart_->Show(summary);
}

// Builds both lists from scratch, so nothing from an earlier state of a file is left behind.
// Damaged places come from three sources: the results file, the reports in its folder that were
// read in part, and the reports that couldn't be read at all.
void ResultsMainWindow::UpdateFiles() {
    files_->clear();
    problems_->clear();
    for (const ResultFileFollower::File& file : follower_->files()) {
        // A file and its report folder have separate numbers in the model, hence the two counts.
        files_->addItem(StateText(file, model_->RecordCount(file.modelFile),
                                  model_->RecordCount(file.folderModelFile)));
        for (const ResultFileProblem& problem : file.problems) {
            problems_->addItem(ProblemText(file.shownPath, problem));
        }
        // Report names are file names as bytes, so they are decoded as the system's file names are
        // and not as Windows-1251, unlike the reasons beside them.
        auto reportPath = [&](const std::string& name) {
            return file.shownFolder + '/' + QFile::decodeName(QByteArray::fromStdString(name));
        };
        for (const ReportProblem& problem : file.folderProblems) {
            problems_->addItem(ProblemText(reportPath(problem.report), problem.problem));
        }
        for (const UnreadReport& unread : file.unreadReports) {
            problems_->addItem(
                QStringLiteral("%1: не прочитан: %2")
                    .arg(reportPath(unread.report), FromCp1251(FileFailureReason(unread.failure))));
        }
    }
    problemsToggle_->setText(QStringLiteral("Повреждённые места: %1").arg(problems_->count()));
    problemsToggle_->setEnabled(problems_->count() > 0);
}

QString ResultsMainWindow::FilterHeading() const {
    auto chosen = [](const QComboBox* choice) {
        return choice->currentIndex() <= 0 ? QStringLiteral("все") : choice->currentText();
    };
    // Both names go in with one call, which replaces the marks in a single pass: a class whose
    // name contains "%2" is printed as it is. The parts below are filled in separately and then
    // appended, so they don't search the names for marks either.
    QString heading = QStringLiteral("Результаты работ. Класс: %1; работа: %2")
                          .arg(chosen(classChoice_), chosen(workChoice_));
    if (!filter_->search().isEmpty()) {
        heading += QStringLiteral("; поиск: «%1»").arg(filter_->search());
    }
    return heading + QStringLiteral("; отчётов: %1").arg(filter_->rowCount());
}

// Written off the interface thread, as a share may be slow to take it: the window paints
// meanwhile, takes no second save, and may even be closed.
void ResultsMainWindow::Save(const QString& name, std::string bytes) {
    // Events are handled during the wait, so the window may be deleted before it ends. After that
    // no member may be touched, and this pointer is how the code finds out.
    QPointer<ResultsMainWindow> self(this);
    // Set before the wait begins, as a menu command can come in during it; SaveCsv and SavePdf
    // turn back when they see it.
    saving_ = true;
    const FileFailure failure =
        RunAndWaitForFuture(&savePool_, [path = ToHostPath(name), bytes = std::move(bytes)] {
            return WriteOutputFile(path, bytes);
        });
    if (self.isNull()) {
        return;
    }
    saving_ = false;
    ShowSaveFailure(toolkit_, this, failure);
}

void ResultsMainWindow::SaveCsv(FileDialogState& dialog, CsvDialect dialect) {
    // The save under way is tested first, so no dialog opens for a name that couldn't be used.
    if (saving_ || !toolkit_.ChooseFileToSave(this, dialog)) {
        return;
    }
    const QString name = WithSuffix(dialog.fileName, QStringLiteral("csv"));
    // The records are copied in the order shown: if the filter shows source rows 7 and 2, the file
    // starts with row 7. As the text is made before Save starts to wait, later changes to the
    // table don't reach it.
    std::vector<ResultRecord> rows;
    rows.reserve(static_cast<size_t>(filter_->rowCount()));
    for (int row = 0; row < filter_->rowCount(); ++row) {
        rows.push_back(model_->record(filter_->SourceRow(row)));
    }
    Save(name, ResultsCsv(rows, dialect));
}

void ResultsMainWindow::SavePdf() {
    if (saving_ || !toolkit_.ChooseFileToSave(this, pdfDialog_)) {
        return;
    }
    // Laid out in memory, then written by the one road for outputs, which never replaces a
    // device, FIFO or folder.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    int pages = 0;
    {
        // The writer lives in a block of its own so that it is finished with the buffer before the
        // buffer's bytes are taken.
        QPdfWriter writer(&pdf);
        writer.setResolution(1200);
        writer.setTitle(kTitle);
        writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        pages = PrintResults(writer, {FilterHeading(), summary_->text(), chart_, filter_});
    }
    // No pages means the drawing failed. Nothing has been written by then, so an existing file of
    // that name is untouched.
    if (pages == 0) {
        ShowError(toolkit_, this, kSaveFailed);
        return;
    }
    Save(WithSuffix(pdfDialog_.fileName, QStringLiteral("pdf")), pdf.data().toStdString());
}

void ResultsMainWindow::Print() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(kTitle);
    if (!printerDialog_.ChoosePrinter(this, printer)) {
        return;
    }
    if (PrintResults(printer, {FilterHeading(), summary_->text(), chart_, filter_}) == 0) {
        ShowError(toolkit_, this, QStringLiteral("Напечатать не удалось"));
    }
}

// Collected off the interface thread, as a share may be slow to answer: the window
// paints and follows its files meanwhile, and the command waits no longer than the moving does.
void ResultsMainWindow::CollectReports() {
    std::vector<HostPath> files;
    for (const ResultFileFollower::File& file : follower_->files()) {
        if (file.folder.exists) {
            files.push_back(file.path);
        }
    }
    if (files.empty()) {
        toolkit_.ShowMessage(this, {QStringLiteral("Рядом с открытыми файлами результатов нет "
                                                   "папок отчётов: собирать нечего."),
                                    kTitle, MessageIcon::Information, Ok, Ok, Ok});
        return;
    }
    // Enabled again in ReportsCollected, whether the collection succeeds or fails.
    collect_->setEnabled(false);
    // The task holds the paths alone: the window may be closed before it ends.
    RunThenCallback(
        &collectPool_,
        [files] {
            Collection collection;
            for (const HostPath& file : files) {
                try {
                    // The qualifier is needed: the bare name would find this class's own method,
                    // which takes no file.
                    CollectedReports collected = radix::CollectReports(file);
                    collection.total.moved += collected.moved;
                    collection.total.skipped += collected.skipped;
                } catch (...) {
                    // Kept to be shown later, as messages belong to the interface thread. The
                    // first failure ends the run: if the first file gives 5 reports and the second
                    // fails, the total stays at 5 and a third file isn't tried.
                    collection.failure = std::current_exception();
                    break;
                }
            }
            return collection;
        },
        this,
        [this](const Collection& collection) {
            ReportsCollected(collection.total, collection.failure);
        });
}

void ResultsMainWindow::ReportsCollected(const CollectedReports& collected,
                                         const std::exception_ptr& failure) {
    collect_->setEnabled(true);
    // Read again even after a failure, since reports moved before it are now in the file and no
    // longer in the folder.
    follower_->RereadAll();
    // Used on both paths, so that a failure also tells how many reports were moved before it.
    QString moved =
        QStringLiteral("Перенесено отчётов в файл результатов: %1.").arg(collected.moved);
    if (failure) {
        ShowError(toolkit_, this,
                  QStringLiteral("Собрать отчёты в файл не удалось: %1\n%2")
                      .arg(FailureText(failure), moved));
        return;
    }
    if (collected.skipped > 0) {
        moved += QStringLiteral(" Оставлено в папке файлов, которые не отчёты: %1.")
                     .arg(collected.skipped);
    }
    // Only when nothing was moved and nothing skipped does it say the folder held no reports. With
    // 0 moved and 2 skipped it gives both numbers, which explains why the folder isn't empty.
    toolkit_.ShowMessage(this,
                         {collected.moved == 0 && collected.skipped == 0
                              ? QStringLiteral("В папке отчётов нет отчётов: собирать нечего.")
                              : moved,
                          kTitle, MessageIcon::Information, Ok, Ok, Ok});
}

ResultsWindow* MakeResultsWindow(Toolkit& toolkit, QWidget* parent) {
    // Made at the first call and kept until the program ends, so it outlives the windows that are
    // given it by reference.
    static QtPrinterDialog printerDialog;
    auto* window = new ResultsMainWindow(toolkit, printerDialog, parent);
    // The window deletes itself when closed, so a caller who keeps the pointer has to watch for
    // that, for instance with a QPointer.
    window->setAttribute(Qt::WA_DeleteOnClose);
    return window;
}

}  // namespace radix::ui
