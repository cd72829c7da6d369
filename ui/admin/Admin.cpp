#include "ui/admin/Admin.h"

#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <algorithm>
#include <stdexcept>

#include "core/report/report_folder.h"
#include "core/work/work_file.h"
#include "ui/admin/field_edit.h"
#include "ui/common/about.h"
#include "ui/common/controls.h"
#include "ui/common/failure_report.h"
#include "ui/common/main_menu.h"
#include "ui/common/text.h"
#include "ui/common/variants_window.h"

namespace radix::ui {
namespace {

const QString kInvalidWorkFile =
    QStringLiteral("Заданный файл не является корректным файлом проверочной работы");
const QString kSaveFailed = QStringLiteral("Сохранить файл не удалось");
const QString kErrorCaption = QStringLiteral("Ошибка");
const QString kWindowCaption = QStringLiteral("Администрирование");
const QString kSavedButInvalid =
    QStringLiteral("Файл сохранён, но ученики не смогут открыть его как проверочную работу: ");

// The box's own text stays its first line; why, below it.
QString WithReason(const QString& text, const QString& reason) {
    return text + QStringLiteral("\nПричина: ") + reason;
}

constexpr int kCountInputLimit = 3;
constexpr int kBoundInputLimit = 5;
constexpr int kNumberFieldCount = kWorkFileNumberLineCount;
constexpr int kPerKindFieldCount = 2 * kTaskKindCount;

// The height between the menu bar and the status bar that the controls need; the window
// grows beyond its nominal size if the menu and status bar of the desktop are taller.
constexpr int kControlsAreaHeight = 456;

// Row captions, indexed by task kind - 1.
const QString kKindCaptions[kTaskKindCount] = {
    QStringLiteral("Перевод из двоичной в десятичную систему счисления:"),
    QStringLiteral("Перевод из десятичной в двоичную систему счисления:"),
    QStringLiteral("Перевод из восьмеричной в десятичную систему счисления:"),
    QStringLiteral("Перевод из десятичной в восьмеричную систему счисления:"),
    QStringLiteral("Перевод из шестнадцатеричной в десятичную систему счисления:"),
    QStringLiteral("Перевод из десятичной в шестнадцатеричную систему счисления:"),
    QStringLiteral("Сложение в двоичной системе счисления:"),
    QStringLiteral("Вычитание в двоичной системе счисления:"),
    QStringLiteral("Умножение в двоичной системе счисления:"),
    QStringLiteral("Сложение в восьмеричной системе счисления:"),
    QStringLiteral("Вычитание в восьмеричной системе счисления:"),
    QStringLiteral("Умножение в восьмеричной системе счисления:"),
    QStringLiteral("Сложение в шестнадцатеричной системе счисления:"),
    QStringLiteral("Вычитание в шестнадцатеричной системе счисления:"),
    QStringLiteral("Умножение в шестнадцатеричной системе счисления:"),
};

const QString kThresholdCaptions[kGradeThresholdCount] = {
    QStringLiteral("Оценка \"5\" (\"Отлично\") ставится, если правильных ответов не меньше, чем"),
    QStringLiteral("Оценка \"4\" (\"Хорошо\") ставится, если правильных ответов не меньше, чем"),
    QStringLiteral("Оценка \"3\" (\"Удовлетворительно\") ставится, если правильных ответов не "
                   "меньше, чем"),
    QStringLiteral("Оценка \"2\" (\"Неудовлетворительно\") ставится, если правильных ответов не "
                   "меньше, чем"),
};

/// The conversion failure of a field, shown by the general error report. Its text is UTF-8,
/// as the report reads it.
class FieldNotAnInteger : public std::runtime_error {
public:
    explicit FieldNotAnInteger(const QString& text)
        : std::runtime_error(
              QStringLiteral("\"%1\" не является целым числом").arg(text).toStdString()) {}
};

QLineEdit* AddField(QWidget* page, int number, int inputLimit, bool digitsOnly, int x, int y,
                    int width) {
    QLineEdit* edit = NewFieldEdit(page, inputLimit, digitsOnly);
    edit->setObjectName(QStringLiteral("Edit%1").arg(number));
    edit->setGeometry(x, y, width, 21);
    return edit;
}

QLabel* AddRowLabel(QWidget* page, int number, const QString& text, int x, int y) {
    return AddLabel(page, QStringLiteral("Label%1").arg(number).toLatin1().constData(), text, x, y);
}

// On a share the students' reports may all be in the folder beside a result file not yet made.
bool HasReportFolder(const QString& resultFile) {
    return QFileInfo(QFile::decodeName(
                         QByteArray::fromStdString(ReportFolderOf(ToHostPath(resultFile)).bytes())))
        .isDir();
}

}  // namespace

TForm2::TForm2(Toolkit& toolkit, QWidget* parent)
    : QMainWindow(parent),
      toolkit_(toolkit),
      work_(DefaultWorkDefinition()),
      openDialog_{QString(), QStringLiteral("Проверочные работы (*.exm)|*.exm|Все файлы (*.*)|*.*"),
                  QString(), false},
      saveDialog_{QString(), QString(), QString(), true} {
    BuildMenu();

    auto* client = new QWidget;
    client->setObjectName("ClientArea");
    setCentralWidget(client);
    auto* pages = new QTabWidget(client);
    pages->setObjectName("XPPageControl1");
    pages->setGeometry(8, 8, 377, 409);
    BuildPages(pages);
    pages->setCurrentIndex(0);
    AddPageKeys(this, pages);
    QPushButton* exit = AddButton(client, "Button1", QStringLiteral("Выход"), 304, 422, 75, 25);
    ConnectGuarded(toolkit_, this, exit, &QPushButton::clicked, [this] { close(); });
    FitTexts(this);

    SetUpMainWindow(this, "Form2", QStringLiteral("Администрирование"), 399, 526,
                    kControlsAreaHeight);
    // Heard apart from the student window, whose caption is the same.
    setAccessibleName(kWindowCaption);
    PlaceOnScreen(this, {167, 112});

    for (QLineEdit* edit : edits_) {
        ConnectGuarded(toolkit_, this, edit, &QLineEdit::textChanged, [this] { EditChange(); });
    }
    ShowTotalTasks();
    edits_[0]->setFocus();
}

// The counts as the fields stand, as a run takes them: a negative count gives no tasks.
void TForm2::ShowTotalTasks() {
    std::int64_t total = 0;
    bool numbers = true;
    for (int kind = 0; kind < kTaskKindCount; ++kind) {
        std::int32_t count = 0;
        if (ParseNumberText(ToCp1251(edits_[static_cast<size_t>(2 * kind)]->text()), count) !=
            WorkFileProblemKind::None) {
            numbers = false;
            break;
        }
        total += std::max<std::int32_t>(count, 0);
    }
    totalLabel_->setText(numbers ? QStringLiteral("Всего заданий в работе: %1").arg(total)
                                 : QStringLiteral("Всего заданий в работе: не все числа указаны"));
}

// The menus and separators take the numbers the items leave free: N1 "Файл" with its
// separator N4, N5 "Справка" with its separator N8.
void TForm2::BuildMenu() {
    MainMenu menu(menuBar());
    QMenu* file = menu.AddMenu("N1", QStringLiteral("&Файл"));
    ConnectGuarded(toolkit_, this, menu.AddItem(file, "N7", QStringLiteral("&Новый")),
                   &QAction::triggered, [this] { N7Click(); });
    ConnectGuarded(toolkit_, this, menu.AddItem(file, "N2", QStringLiteral("&Открыть...")),
                   &QAction::triggered, [this] { N2Click(); });
    ConnectGuarded(toolkit_, this, menu.AddItem(file, "N3", QStringLiteral("&Сохранить...")),
                   &QAction::triggered, [this] { N3Click(); });
    ConnectGuarded(toolkit_, this, menu.AddItem(file, "N11", QStringLiteral("&Результаты...")),
                   &QAction::triggered, [this] { N11Click(); });
    ConnectGuarded(toolkit_, this,
                   menu.AddItem(file, "N12", QStringLiteral("&Варианты для печати...")),
                   &QAction::triggered, [this] { N12Click(); });
    menu.AddSeparator(file, "N4");
    ConnectGuarded(toolkit_, this, menu.AddItem(file, "N6", QStringLiteral("В&ыход")),
                   &QAction::triggered, [this] { close(); });
    AddHelpMenu(menu, {"N5", "N9", "N8", "N10"}, toolkit_, this, [this] { return aboutBox_; });
}

// Each row's controls are made in field order, so Tab goes through a page's fields in the
// order of their numbers. Labels are numbered in the order they are made.
void TForm2::BuildPages(QTabWidget* pages) {
    int label = 0;
    auto addPage = [pages](const char* name, const QString& title) {
        auto* page = new QWidget;
        page->setObjectName(QString::fromLatin1(name));
        pages->addTab(page, title);
        page->setAccessibleName(title);
        return page;
    };
    auto addKindRow = [&](QWidget* page, int kind, int x, int y, int fieldDy, int labelDy,
                          const QString& boundCaption, int boundLabelX, int countX, int boundX) {
        const QString& caption = kKindCaptions[kind - 1];
        AddRowLabel(page, ++label, caption, x, y);
        QLabel* count = AddRowLabel(page, ++label, QStringLiteral("Всего:"), x, y + labelDy);
        edits_[2 * kind - 2] =
            AddField(page, 2 * kind - 1, kCountInputLimit, true, countX, y + fieldDy, 49);
        QLabel* bound = AddRowLabel(page, ++label, boundCaption, boundLabelX, y + labelDy);
        edits_[2 * kind - 1] =
            AddField(page, 2 * kind, kBoundInputLimit, true, boundX, y + fieldDy, 57);
        // "Всего:" alone would not tell a screen reader's user which kind the field is for.
        NameAfterLabels(edits_[2 * kind - 2], {caption, count->text()});
        NameAfterLabels(edits_[2 * kind - 1], {caption, bound->text()});
    };

    QWidget* conversions = addPage("XPTabSheet1", QStringLiteral("Перевод"));
    for (int kind = 1; kind <= 6; ++kind) {
        addKindRow(conversions, kind, 16, 16 + 48 * (kind - 1), 20, 24,
                   QStringLiteral("Максимальное число:"), 128, 56, 248);
    }

    QWidget* arithmetic = addPage("XPTabSheet2", QStringLiteral("Вычисления"));
    for (int kind = 7; kind <= kTaskKindCount; ++kind) {
        addKindRow(arithmetic, kind, 32, 8 + 40 * (kind - 7), 12, 16,
                   QStringLiteral("Максимальный ответ:"), 144, 72, 264);
    }

    QWidget* grades = addPage("XPTabSheet3", QStringLiteral("Критерии оценки"));
    // The thresholds are counts of correct answers, weighed against the tasks in all.
    totalLabel_ =
        AddFixedLabel(grades, QStringLiteral("Label%1").arg(++label).toLatin1().constData(),
                      QString(), 24, 24, 329, 17, false);
    totalLabel_->setObjectName("TotalTasksLabel");
    for (int grade = 0; grade < kGradeThresholdCount; ++grade) {
        int y = 64 + 40 * grade;
        // Wide enough for two lines of the longest caption, clear of the one below.
        QLabel* caption =
            AddFixedLabel(grades, QStringLiteral("Label%1").arg(++label).toLatin1().constData(),
                          kThresholdCaptions[grade], 24, y, 265, 25, true);
        edits_[kPerKindFieldCount + grade] =
            AddField(grades, kPerKindFieldCount + grade + 1, 0, false, 296, y, 57);
        caption->setBuddy(edits_[kPerKindFieldCount + grade]);
    }
    AddFixedLabel(grades, QStringLiteral("Label%1").arg(++label).toLatin1().constData(),
                  QStringLiteral("В остальных случаях ставится оценка \"1\" (\"Плохо\")"), 24, 224,
                  281, 25, true);

    QWidget* result = addPage("XPTabSheet4", QStringLiteral("Результат"));
    QLabel* caption = AddRowLabel(
        result, ++label, QStringLiteral("Результаты выполнения работы записать в файл:"), 56, 48);
    edits_[kNumberFieldCount] = AddField(result, kWorkFileLineCount, 0, false, 112, 72, 121);
    caption->setBuddy(edits_[kNumberFieldCount]);

    FillFields();
}

// Showing again after a minimize must not start the working copy afresh.
void TForm2::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        Guarded(toolkit_, this, [this] { FormShow(); });
    }
}

void TForm2::FormShow() {
    // Typing at once replaces the first field's text, as after Tab.
    if (auto* field = qobject_cast<QLineEdit*>(focusWidget())) {
        field->selectAll();
    }
    work_ = DefaultWorkDefinition();
    if (!startWork_.empty()) {
        const HostPath file = AbsoluteHostPath(startWork_);
        startWork_ = HostPath();
        EnterFolderOf(file);
        openDialog_.fileName = QFile::decodeName(QByteArray::fromStdString(file.bytes()));
        OpenWork(file);
    }
}

void TForm2::N7Click() {
    if (!SaveQuestionAllowsGoingOn()) {
        return;
    }
    work_ = DefaultWorkDefinition();
    FillFields();
    modified_ = false;
    SetStatusText(this, kWindowCaption);
}

void TForm2::N2Click() {
    if (!SaveQuestionAllowsGoingOn() || !toolkit_.ChooseFileToOpen(this, openDialog_)) {
        return;
    }
    OpenWork(ToHostPath(openDialog_.fileName));
    SetStatusText(this, kWindowCaption);
}

void TForm2::OpenWork(const HostPath& file) {
    modified_ = false;
    workFile_ = QFile::decodeName(QByteArray::fromStdString(file.bytes()));
    workFolder_ = QFileInfo(workFile_).absolutePath();
    CollectFields(work_);
    WorkFileCheck check = CheckWorkFile(file);
    if (check.valid()) {
        work_ = std::move(check.definition);
    } else {
        toolkit_.ShowMessage(
            this, {WithReason(kInvalidWorkFile, FromCp1251(WorkFileProblemReason(check.problem))),
                   kErrorCaption, MessageIcon::Error, Ok, Ok, Ok});
    }
    // After a failed read too: the fields then show the collected values in plain form.
    FillFields();
}

void TForm2::N3Click() {
    if (!toolkit_.ChooseFileToSave(this, saveDialog_)) {
        return;
    }
    workFile_ = saveDialog_.fileName;
    workFolder_ = QFileInfo(workFile_).absolutePath();
    std::array<std::string, kWorkFileLineCount> lines;
    for (size_t i = 0; i < lines.size(); ++i) {
        lines[i] = ToCp1251(edits_[i]->text());
    }
    const HostPath path = ToHostPath(saveDialog_.fileName);
    if (const FileFailure failure = SaveWorkFile(path, lines); failure.failed()) {
        toolkit_.ShowMessage(this, {WithReason(kSaveFailed, FromCp1251(FileFailureReason(failure))),
                                    kErrorCaption, MessageIcon::Error, Ok, Ok, Ok});
        return;
    }
    ShowSavedIn(saveDialog_.fileName);
    // The texts are written as typed; a work that no student could open is said at once, with
    // the reason the student's reader gives.
    WorkFileCheck check = CheckWorkFile(path);
    if (!check.valid()) {
        toolkit_.ShowMessage(this,
                             {kSavedButInvalid + FromCp1251(WorkFileProblemReason(check.problem)),
                              kWindowCaption, MessageIcon::Warning, Ok, Ok, Ok});
    }
}

QString TForm2::ShownResultFile() const {
    // The name as the work file would store it, so a character the code page lacks reads
    // as the student's program would read it.
    QString name = FromCp1251(ToCp1251(edits_[kNumberFieldCount]->text()));
    if (name.isEmpty()) {
        return {};
    }
    QDir folder(workFolder_.isEmpty() ? QDir::currentPath() : workFolder_);
    return QDir::cleanPath(folder.absoluteFilePath(name));
}

// One results window at a time, modeless; closing it forgets its files.
void TForm2::N11Click() {
    if (resultsWindow_ != nullptr) {
        resultsWindow_->raise();
        resultsWindow_->activateWindow();
        return;
    }
    QString error;
    ResultsWindowMaker maker =
        resultsWindowMaker_ != nullptr ? resultsWindowMaker_ : LoadResultsWindowMaker(error);
    if (maker == nullptr) {
        toolkit_.ShowMessage(this,
                             {QStringLiteral("Окно результатов открыть не удалось: %1").arg(error),
                              kErrorCaption, MessageIcon::Error, Ok, Ok, Ok});
        return;
    }
    ResultsWindow* results = maker(toolkit_, this);
    resultsWindow_ = results->window();
    resultsWindow_->show();
    QString file = ShownResultFile();
    if (file.isEmpty()) {
        results->AskForFiles();
    } else if (QFileInfo(file).isFile() || HasReportFolder(file)) {
        results->OpenFiles({ToHostPath(file)});
    } else {
        results->AskForMissingFile(file);
    }
}

// The work as the fields stand, converted as Open converts them; the window is modal to this
// one, so the fields cannot change under it.
void TForm2::N12Click() {
    VariantsPrintout defaults;
    CollectFields(defaults.work);
    defaults.title = workFile_.isEmpty() ? QStringLiteral("Проверочная работа")
                                         : QFileInfo(workFile_).fileName();
    QString error;
    VariantsWindowMaker maker =
        variantsWindowMaker_ != nullptr ? variantsWindowMaker_ : LoadVariantsWindowMaker(error);
    if (maker == nullptr) {
        toolkit_.ShowMessage(
            this, {QStringLiteral("Окно вариантов для печати открыть не удалось: %1").arg(error),
                   kErrorCaption, MessageIcon::Error, Ok, Ok, Ok});
        return;
    }
    variantsWindow_ = maker(toolkit_, defaults, this);
    variantsWindow_->open();
}

bool TForm2::SaveQuestionAllowsGoingOn() {
    if (!modified_) {
        return true;
    }
    MessageButton answer =
        toolkit_.ShowMessage(this, {QStringLiteral("Сохранить изменения?"), kWindowCaption,
                                    MessageIcon::Warning, Yes | No | Cancel, Yes, Cancel});
    if (answer == Yes) {
        // Whatever comes of the save, the command goes on.
        N3Click();
    }
    return answer == Yes || answer == No;
}

void TForm2::CollectFields(WorkDefinition& target) const {
    for (int index = 0; index < kNumberFieldCount; ++index) {
        const QString text = edits_[static_cast<size_t>(index)]->text();
        std::int32_t value = 0;
        if (ParseNumberText(ToCp1251(text), value) != WorkFileProblemKind::None) {
            throw FieldNotAnInteger(text);
        }
        NumberOfLine(target, index) = value;
    }
    target.resultFileName = ToCp1251(edits_[kNumberFieldCount]->text());
}

void TForm2::FillFields() {
    filling_ = true;
    for (int index = 0; index < kNumberFieldCount; ++index) {
        edits_[static_cast<size_t>(index)]->setText(QString::number(NumberOfLine(work_, index)));
    }
    edits_[kNumberFieldCount]->setText(FromCp1251(work_.resultFileName));
    filling_ = false;
}

void TForm2::EditChange() {
    ShowTotalTasks();
    if (!filling_) {
        modified_ = true;
        SetStatusText(this, kWindowCaption);
    }
}

// The full path, shortened in the middle when the bar is too narrow for it.
void TForm2::ShowSavedIn(const QString& file) {
    const QString path = QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
    const QString text = QStringLiteral("Сохранено в %1").arg(path);
    auto* panel = findChild<QLabel*>(QStringLiteral("XPStatusBar1Panel"));
    if (panel == nullptr) {
        return;
    }
    const int room = std::max(panel->contentsRect().width(), width() - 24);
    SetStatusText(this, panel->fontMetrics().elidedText(text, Qt::ElideMiddle, room));
    panel->setToolTip(text);
}

// Unsaved changes would be lost without a word: closing offers to save them, as New and Open
// do. Yes closes whatever came of the save; Cancel keeps the window open.
void TForm2::closeEvent(QCloseEvent* event) {
    bool allowed = true;
    Guarded(toolkit_, this, [&] { allowed = SaveQuestionAllowsGoingOn(); });
    if (!allowed) {
        event->ignore();
        return;
    }
    event->accept();
    FormClose();
}

void TForm2::FormClose() {
    if (modeDialog_ != nullptr) {
        modeDialog_->close();
    }
}

}  // namespace radix::ui
