#pragma once

#include <QMainWindow>

#include "core/run/task_record.h"
#include "core/run/work_run.h"
#include "core/work/random_source.h"
#include "ui/common/toolkit.h"
#include "ui/student/report_sending.h"

class QAction;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;

namespace radix::ui {

class TOKBottomDlg1;

/// The student work window: shows the tasks of the work run and takes the answers. It holds
/// no logic of the run; it shows what the run asks through WorkRunView.
class TForm1 : public QMainWindow, public WorkRunView {
    Q_OBJECT
public:
    explicit TForm1(Toolkit& toolkit, QWidget* parent = nullptr);

    /// The Parameters dialog, which holds the student's data.
    void SetParametersDialog(TOKBottomDlg1* parameters) { parameters_ = parameters; }
    /// The mode dialog, closed when this window closes or the first work choice is cancelled.
    void SetModeDialog(QDialog* modeDialog) { modeDialog_ = modeDialog; }
    void SetAboutBox(QDialog* aboutBox) { aboutBox_ = aboutBox; }
    /// A work file loaded after the Parameters dialog in place of the first work choice, as if
    /// it had been chosen in the open dialog.
    void SetStartWork(const HostPath& file) { startWork_ = file; }

    const WorkRun& run() const { return run_; }
    /// The tasks of the run for the review, kept from what the run shows.
    const TaskRecord& taskRecord() const { return record_; }
    bool exitConfirmed() const { return exitConfirmed_; }
    /// How reports go to their result file: tests put a write that hangs, and a short bound.
    void SetReportSendingForTesting(ReportSending sending) { sending_ = std::move(sending); }

    void ShowTask(const Task& task) override;
    void ShowCounts(std::int32_t answered, std::int32_t correct) override;
    void ShowGrade(const std::string& text) override;
    void SetSubmitCaption(const std::string& caption) override;
    void HideSecondOperand() override;
    void ResetAnswerField() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenu();
    void BuildControls(QWidget* client);

    /// Names the answer field after the whole task as it is spoken, or as "Ответ" while there
    /// is none.
    void NameAnswerField(const QString& task);
    /// Tells a screen reader the counts and the next task, or the grade at the end.
    void TellAfterAnswer(bool restarting);

    void FormShow();
    void ShowParameters();
    StudentInfo StudentData() const;
    void N7Click();   // the work choice
    void N11Click();  // the review of the finished work
    void StartGivenWork();
    void LoadWork(const HostPath& file);
    void Button1Click();
    void Button2Click();
    bool FormCloseQuery();
    /// Writes the report of `run` off the interface thread; where the result file refuses it
    /// or does not answer in time, keeps it in the student's documents to send again, and
    /// says so. Throws when it could be written nowhere.
    void WriteReport(const WorkRun& run, const StudentInfo& student);
    /// The reports kept from earlier runs, sent without holding up the start.
    void SendKeptReportsInTheBackground();
    /// Tells how many kept reports were sent, once no other window is in the way.
    void TellKeptReportsSent(int sent);
    /// Runs a command of the window, unless a report is on its way: the run is not re-entered.
    template <typename Command>
    void UnlessReporting(Command command) {
        if (!reporting_) {
            command();
        }
    }
    void FormClose();
    MessageButton Ask(const QString& question);

    Toolkit& toolkit_;
    TOKBottomDlg1* parameters_ = nullptr;
    QDialog* modeDialog_ = nullptr;
    QDialog* aboutBox_ = nullptr;

    WorkRun run_;
    SeededRandomSource random_;
    TaskRecord record_;
    TaskRecordingView recorder_;
    WorkRunServices services_;
    FileDialogState openDialog_;
    HostPath startWork_;
    bool exitConfirmed_ = false;
    bool startUpDone_ = false;
    ReportSending sending_;
    bool reporting_ = false;  ///< a report is on its way to its result file

    QAction* N11_ = nullptr;
    QLabel* Label9_ = nullptr;
    QLabel* Label1_ = nullptr;
    QLabel* StaticText1_ = nullptr;
    QLabel* Label2_ = nullptr;
    QLabel* StaticText2_ = nullptr;
    QLabel* Label3_ = nullptr;
    QLineEdit* Edit1_ = nullptr;
    QPushButton* Button1_ = nullptr;
    QPushButton* Button2_ = nullptr;
    QLabel* Label6_ = nullptr;
    QLabel* Label7_ = nullptr;
    QLabel* Label10_ = nullptr;
};

}  // namespace radix::ui
