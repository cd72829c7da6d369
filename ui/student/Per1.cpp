#include "ui/student/Per1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <ctime>

#include "core/report/kept_reports.h"
#include "core/report/report_folder.h"
#include "core/run/run_report.h"
#include "ui/common/about.h"
#include "ui/common/async_task.h"
#include "ui/common/controls.h"
#include "ui/common/failure_report.h"
#include "ui/common/main_menu.h"
#include "ui/common/screen_reader.h"
#include "ui/common/text.h"
#include "ui/student/Razbor.h"
#include "ui/student/Work.h"
#include "ui/student/busy_cursor.h"
#include "ui/student/spoken_task.h"

namespace radix::ui {
namespace {

const QString kInvalidWorkFile =
    QStringLiteral("Заданный файл не является корректным файлом проверочной работы");

const QString kWorkGoingOn = QStringLiteral("Выполнение работы");

// What the answer button does once a work has ended, for a screen reader.
const QString kRestartTold = QStringLiteral("Кнопка «Еще раз» начинает работу заново.");

// Below the menu bar: the controls' area and the status bar.
constexpr int kControlsAreaHeight = 284;

QString ShownPath(const HostPath& path) {
    return QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(path.bytes())));
}

QString KeptText(const HostPath& folder) {
    return QStringLiteral(
               "Отчёт сохранён на этом компьютере в папке «%1». Программа отправит его ещё раз "
               "вместе со следующим отчётом в этот файл результатов и при следующем запуске в "
               "режиме «Выполнить работу». Если отправить его не удастся, передайте эту папку "
               "учителю.")
        .arg(ShownPath(folder));
}

QString NoAnswerText(const HostPath& destination, std::chrono::milliseconds bound) {
    return QStringLiteral("Файл результатов «%1» не ответил за %2 с.")
        .arg(
            ShownPath(destination),
            QString::number(static_cast<double>(bound.count()) / 1000.0, 'g', 3).replace('.', ','));
}

// A question or a notice in the middle of a busy command shows the ordinary pointer.
class PointerWhileTelling {
public:
    PointerWhileTelling() { QGuiApplication::setOverrideCursor(Qt::ArrowCursor); }
    ~PointerWhileTelling() { QGuiApplication::restoreOverrideCursor(); }
    PointerWhileTelling(const PointerWhileTelling&) = delete;
    PointerWhileTelling& operator=(const PointerWhileTelling&) = delete;
};

// The student's documents folder, where refused reports wait to be sent again.
HostPath Documents() {
    return ToHostPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

}  // namespace

TForm1::TForm1(Toolkit& toolkit, QWidget* parent)
    : QMainWindow(parent),
      toolkit_(toolkit),
      random_(0),
      recorder_(*this, record_),
      services_{
          recorder_, random_, [this] { return StudentData(); },
          [this](const WorkRun& run, const StudentInfo& student) { WriteReport(run, student); }},
      openDialog_{QStringLiteral("Выберите проверочную работу"),
                  QStringLiteral("Проверочные работы (*.exm)|*.exm|Все файлы (*.*)|*.*"),
                  {},
                  false} {
    BuildMenu();
    auto* client = new QWidget;
    client->setObjectName("ClientArea");
    setCentralWidget(client);
    BuildControls(client);
    FitTexts(this);

    SetUpMainWindow(this, "Form1", kWorkGoingOn, 479, 359, kControlsAreaHeight);
    PlaceOnScreen(this, {194, 116});
}

void TForm1::BuildMenu() {
    MainMenu menu(menuBar());
    QMenu* file = menu.AddMenu("N1", QStringLiteral("&Файл"));
    ConnectGuarded(toolkit_, this, menu.AddItem(file, "N7", QStringLiteral("&Выбрать работу...")),
                   &QAction::triggered, [this] { UnlessReporting([this] { N7Click(); }); });
    // Open only between the end of a work and its next task.
    N11_ = menu.AddItem(file, "N11", QStringLiteral("&Разбор работы..."));
    N11_->setEnabled(false);
    ConnectGuarded(toolkit_, this, N11_, &QAction::triggered,
                   [this] { UnlessReporting([this] { N11Click(); }); });
    menu.AddSeparator(file, "N8");
    ConnectGuarded(toolkit_, this, menu.AddItem(file, "N2", QStringLiteral("В&ыход")),
                   &QAction::triggered, [this] { UnlessReporting([this] { Button2Click(); }); });
    ConnectGuarded(toolkit_, this, menu.AddCommand("N3", QStringLiteral("&Параметры")),
                   &QAction::triggered, [this] { UnlessReporting([this] { ShowParameters(); }); });
    AddHelpMenu(menu, {"N4", "N5", "N9", "N6"}, toolkit_, this, [this] { return aboutBox_; });
}

void TForm1::BuildControls(QWidget* client) {
    QGroupBox* task = AddGroupBox(client, "XPGroupBox1", QStringLiteral("Задание"), 16, 8, 441, 65);
    Label9_ = AddFixedLabel(task, "Label9", QString(), 8, 24, 425, 33, true);
    Label1_ = AddLabel(client, "Label1", QString(), 64, 80);
    StaticText1_ = AddStaticText(client, "StaticText1", 64, 102, 145, 20);
    Label2_ = AddLabel(client, "Label2", QStringLiteral("и"), 232, 104);
    StaticText2_ = AddStaticText(client, "StaticText2", 264, 102, 145, 20);
    Label2_->hide();
    StaticText2_->hide();
    Label3_ = AddLabel(client, "Label3", QString(), 64, 128);
    Edit1_ = AddEdit(client, "Edit1", 64, 152, 145, 21);
    Button1_ = AddButton(client, "Button1", QStringLiteral("Ввод"), 232, 152, 75, 25);
    Button2_ = AddButton(client, "Button2", QStringLiteral("Выход"), 320, 152, 75, 25);

    QGroupBox* stats =
        AddGroupBox(client, "XPGroupBox2", QStringLiteral("Статистика"), 16, 192, 441, 88);
    // The rows start below the box's title, where its frame line runs.
    AddLabel(stats, "Label4", QStringLiteral("Выполнено заданий:"), 120, 22);
    Label6_ = AddLabel(stats, "Label6", QString(), 240, 22);
    AddLabel(stats, "Label5", QStringLiteral("Из них выполнено правильно:"), 120, 43);
    Label7_ = AddLabel(stats, "Label7", QString(), 288, 43);
    AddLabel(stats, "Label8", QStringLiteral("Рекомендуемая оценка:"), 120, 64);
    Label10_ = AddFixedLabel(stats, "Label10", QString(), 256, 64, 38, 13, false);
    // The answer field is named by the whole task, and before the first task by what it is for;
    // the counts and the grade carry their captions and their values. The prompt above the
    // field is not its label: a screen reader would speak the label in place of the name.
    NameAnswerField(QString());
    NameValue(Label6_, QStringLiteral("Выполнено заданий"), QString());
    NameValue(Label7_, QStringLiteral("Из них выполнено правильно"), QString());
    NameValue(Label10_, QStringLiteral("Рекомендуемая оценка"), QString());

    // The group boxes and text boxes take no focus, so Tab goes round these three.
    SetTabCycle({Edit1_, Button1_, Button2_});

    ConnectGuarded(toolkit_, this, Button1_, &QPushButton::clicked,
                   [this] { UnlessReporting([this] { Button1Click(); }); });
    ConnectGuarded(toolkit_, this, Button2_, &QPushButton::clicked,
                   [this] { UnlessReporting([this] { Button2Click(); }); });
    // Enter in the answer field presses the answer button.
    connect(Edit1_, &QLineEdit::returnPressed, Button1_, &QPushButton::click);
}

void TForm1::ShowTask(const Task& task) {
    Label9_->setText(FromCp1251(task.instruction));
    SetLabelText(Label1_, FromCp1251(task.operandCaption));
    StaticText1_->setText(FromCp1251(task.firstOperand));
    if (task.hasSecondOperand) {
        Label2_->show();
        StaticText2_->show();
        StaticText2_->setText(FromCp1251(task.secondOperand));
    }
    SetLabelText(Label3_, FromCp1251(task.answerPrompt));
    NameAnswerField(SpokenTask(task));
}

void TForm1::NameAnswerField(const QString& task) {
    Edit1_->setAccessibleName(task.isEmpty() ? QStringLiteral("Ответ") : task);
}

void TForm1::ShowCounts(std::int32_t answered, std::int32_t correct) {
    SetLabelText(Label6_, QString::number(answered));
    SetLabelText(Label7_, QString::number(correct));
    NameValue(Label6_, QStringLiteral("Выполнено заданий"), Label6_->text());
    NameValue(Label7_, QStringLiteral("Из них выполнено правильно"), Label7_->text());
    // Told after each answer by the answer field, which keeps the focus.
    Edit1_->setAccessibleDescription(
        answered > 0 ? QStringLiteral("Выполнено заданий: %1. Из них выполнено правильно: %2.")
                           .arg(answered)
                           .arg(correct)
                     : QString());
}

// A grade is shown only at the end of the work; the status bar then says so. A screen reader
// hears it from the answer field, which keeps the focus: it speaks a change of the focused
// control's description.
void TForm1::ShowGrade(const std::string& text) {
    const QString grade = FromCp1251(text);
    Label10_->setText(grade);
    NameValue(Label10_, QStringLiteral("Рекомендуемая оценка"), grade);
    const QString ended =
        grade.isEmpty() ? QString()
                        : QStringLiteral("Работа завершена. Рекомендуемая оценка: %1").arg(grade);
    SetStatusText(this, grade.isEmpty() ? kWorkGoingOn : ended);
    Edit1_->setAccessibleDescription(grade.isEmpty() ? QString()
                                                     : ended + QStringLiteral(". ") + kRestartTold);
}

void TForm1::SetSubmitCaption(const std::string& caption) {
    Button1_->setText(FromCp1251(caption));
    N11_->setEnabled(caption == RestartCaption());
}

void TForm1::HideSecondOperand() {
    Label2_->hide();
    StaticText2_->hide();
}

void TForm1::ResetAnswerField() {
    Edit1_->clear();
    Edit1_->setFocus();
}

// Showing again after a minimize must not run the start-up flow a second time.
void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!startUpDone_) {
        startUpDone_ = true;
        Guarded(toolkit_, this, [this] { FormShow(); });
    }
}

void TForm1::FormShow() {
    random_.Seed(ClockSeed());
    SendKeptReportsInTheBackground();
    ShowParameters();
    if (startWork_.empty()) {
        N7Click();
    } else {
        StartGivenWork();
    }
}

// The work choice without its dialog: no work is loaded yet, so nothing is asked.
void TForm1::StartGivenWork() {
    const HostPath file = AbsoluteHostPath(startWork_);
    startWork_ = HostPath();
    EnterFolderOf(file);
    openDialog_.fileName = QFile::decodeName(QByteArray::fromStdString(file.bytes()));
    LoadWork(file);
    BusyCursor busy;
    NextTask(run_, services_);
}

void TForm1::LoadWork(const HostPath& file) {
    bool loaded = false;
    {
        BusyCursor busy;
        loaded = StartRun(run_, services_, file);
    }
    if (!loaded) {
        toolkit_.ShowMessage(
            this, {kInvalidWorkFile, QStringLiteral("Ошибка"), MessageIcon::Error, Ok, Ok, Ok});
    }
}

void TForm1::ShowParameters() {
    if (parameters_ != nullptr) {
        parameters_->exec();
    }
}

StudentInfo TForm1::StudentData() const {
    return parameters_ != nullptr ? parameters_->Info() : StudentInfo{};
}

void TForm1::N7Click() {
    if (!toolkit_.ChooseFileToOpen(this, openDialog_)) {
        if (!run_.workLoaded && modeDialog_ != nullptr) {
            modeDialog_->close();
        }
    } else if (run_.workFileName.empty() ||
               Ask(QStringLiteral("Начать выполнение работы заново?")) == Ok) {
        LoadWork(ToHostPath(openDialog_.fileName));
    }
    BusyCursor busy;
    NextTask(run_, services_);
}

void TForm1::Button1Click() {
    BusyCursor busy;
    const bool restarting = Button1_->text() == FromCp1251(RestartCaption());
    const std::string answer = ToCp1251(Edit1_->text());
    RecordTyped(record_, answer);
    SubmitAnswer(run_, services_, answer);
    TellAfterAnswer(restarting);
}

// The focus stays in the answer field, so a screen reader would say nothing of what changed.
void TForm1::TellAfterAnswer(bool restarting) {
    QString told;
    if (restarting) {
        told = QStringLiteral("Работа начата заново. ");
    } else {
        told = QStringLiteral("Выполнено заданий: %1. Из них выполнено правильно: %2. ")
                   .arg(Label6_->text(), Label7_->text());
    }
    if (Button1_->text() == FromCp1251(RestartCaption())) {
        told +=
            QStringLiteral("Работа завершена. Рекомендуемая оценка: %1. ").arg(Label10_->text()) +
            kRestartTold;
    } else {
        told += Edit1_->accessibleName();
    }
    TellScreenReader(this, told);
}

void TForm1::N11Click() {
    TRazborDlg review(record_, GradeFor(run_.definition, record_.correct), this);
    review.exec();
}

void TForm1::Button2Click() {
    if (FormCloseQuery()) {
        exitConfirmed_ = true;
        close();
    }
}

MessageButton TForm1::Ask(const QString& question) {
    return toolkit_.ShowMessage(this, {question, QStringLiteral("Уверены?"), MessageIcon::Question,
                                       Ok | Cancel, Ok, Cancel});
}

bool TForm1::FormCloseQuery() {
    if (exitConfirmed_) {
        return true;
    }
    bool leave = Ask(QStringLiteral("Вы действительно хотите выйти?")) == Ok;
    if (!leave && run_.workFileName.empty() && parameters_ != nullptr &&
        parameters_->AllFieldsFilled()) {
        N7Click();
        return false;
    }
    // The same run is never reported twice with the same counts: "Выход" and Cancel, again
    // and again, write once. A report kept to be sent again counts as written.
    if (HasUnreportedAnswers(run_)) {
        WriteReport(run_, StudentData());
        MarkRunReported(run_);
    }
    return leave;
}

void TForm1::WriteReport(const WorkRun& run, const StudentInfo& student) {
    if (!run.workLoaded) {
        return;
    }
    const HostPath destination =
        AbsoluteHostPath(HostPathFromCp1251(run.definition.resultFileName));
    if (destination.empty()) {
        // No result file to keep a report for: the usual refusal.
        WriteResultReport(run, student);
        return;
    }
    const std::string block = FormatResultReport(run, student);
    // Named now, so that the report kept after a late share has the name the share may yet
    // give it, and is not saved there twice.
    const std::string name = ReportFileName(block, std::time(nullptr), NewUniquePart());
    ReportDelivered delivered;
    {
        BusyCursor busy;
        reporting_ = true;
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{reporting_};
        delivered = DeliverReport(this, sending_, Documents(), destination, block, name);
    }
    if (delivered.outcome == ReportDelivered::Saved) {
        TellKeptReportsSent(delivered.sentLater);
        return;
    }
    const QString why = delivered.outcome == ReportDelivered::Refused
                            ? FailureText(delivered.failure)
                            : NoAnswerText(destination, sending_.bound);
    if (delivered.keptIn.empty()) {
        if (delivered.outcome == ReportDelivered::Refused) {
            std::rethrow_exception(delivered.failure);
        }
        throw ResultReportError(ToCp1251(why), FileFailure{});
    }
    PointerWhileTelling pointer;
    toolkit_.ShowMessage(this, {why + QStringLiteral("\n\n") + KeptText(delivered.keptIn),
                                kApplicationTitle, MessageIcon::Error, Ok, Ok, Ok});
}

void TForm1::SendKeptReportsInTheBackground() {
    RunThenCallback(
        ReportSendingPool(),
        [documents = Documents(), append = sending_.append] {
            return SendKeptReports(documents, HostPath(), append).sent;
        },
        this, [this](int sent) { TellKeptReportsSent(sent); });
}

void TForm1::TellKeptReportsSent(int sent) {
    if (sent == 0) {
        return;
    }
    // Not over a dialog the student is in, nor in the middle of a report.
    if (QApplication::activeModalWidget() != nullptr || reporting_ || !isVisible()) {
        QTimer::singleShot(300, this, [this, sent] { TellKeptReportsSent(sent); });
        return;
    }
    PointerWhileTelling pointer;
    toolkit_.ShowMessage(
        this,
        {QStringLiteral("Отправлено отчётов, сохранённых раньше на этом компьютере: %1.").arg(sent),
         kApplicationTitle, MessageIcon::Information, Ok, Ok, Ok});
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The report on its way decides first; the close query then waits for nothing.
    if (reporting_) {
        event->ignore();
        return;
    }
    bool allowed = false;
    Guarded(toolkit_, this, [&] { allowed = FormCloseQuery(); });
    if (!allowed) {
        event->ignore();
        return;
    }
    event->accept();
    FormClose();
}

void TForm1::FormClose() {
    if (modeDialog_ != nullptr) {
        modeDialog_->close();
    }
}

}  // namespace radix::ui
