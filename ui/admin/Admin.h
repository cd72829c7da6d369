#pragma once

#include <QMainWindow>
#include <QPointer>
#include <array>

#include "core/files/host_path.h"
#include "core/work/work_definition.h"
#include "ui/common/results_window.h"
#include "ui/common/toolkit.h"
#include "ui/common/variants_window.h"

#include <QDialog>
class QLabel;
class QLineEdit;
class QTabWidget;

namespace radix::ui {

/// The administration window: the teacher's editor for work files. It edits texts, not
/// numbers: Save writes the fields as they are, and only Open converts them.
class TForm2 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm2(Toolkit& toolkit, QWidget* parent = nullptr);

    /// The mode dialog, closed when this window closes; and the About window.
    void SetModeDialog(QDialog* modeDialog) { modeDialog_ = modeDialog; }
    void SetAboutBox(QDialog* aboutBox) { aboutBox_ = aboutBox; }
    /// A work file opened when the window is first shown, as if chosen in the open dialog.
    void SetStartWork(const HostPath& file) { startWork_ = file; }

    /// Whether the teacher has changed a field since the last New or Open.
    bool modified() const { return modified_; }
    /// The definition through which Open passes.
    const WorkDefinition& workingCopy() const { return work_; }
    /// The result file that the work shown names, as a student's program would find it: a
    /// relative name from the folder of the work last opened or saved.
    QString ShownResultFile() const;
    /// The results window, while it is open.
    QMainWindow* resultsWindow() const { return resultsWindow_; }
    /// Who makes the results window; none: the loadable module's maker.
    void SetResultsWindowMaker(ResultsWindowMaker maker) { resultsWindowMaker_ = maker; }
    /// The window of paper variants, while it is open; who makes it, as for the results.
    QDialog* variantsWindow() const { return variantsWindow_; }
    void SetVariantsWindowMaker(VariantsWindowMaker maker) { variantsWindowMaker_ = maker; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenu();
    void BuildPages(QTabWidget* pages);

    void FormShow();
    void N7Click();   // New
    void N2Click();   // Open
    void N3Click();   // Save
    void N11Click();  // Results
    void N12Click();  // Paper variants
    void OpenWork(const HostPath& file);
    /// Offers to save the changes; false when the teacher cancels the command.
    bool SaveQuestionAllowsGoingOn();
    void CollectFields(WorkDefinition& target) const;
    void FillFields();
    void EditChange();
    void ShowTotalTasks();
    void ShowSavedIn(const QString& file);
    void FormClose();

    Toolkit& toolkit_;
    QDialog* modeDialog_ = nullptr;
    QDialog* aboutBox_ = nullptr;

    std::array<QLineEdit*, kWorkFileLineCount> edits_{};
    QLabel* totalLabel_ = nullptr;
    WorkDefinition work_;
    bool modified_ = false;
    /// Set while New and Open write the fields, whose changes are not the teacher's.
    bool filling_ = false;
    bool shownOnce_ = false;
    FileDialogState openDialog_;
    FileDialogState saveDialog_;
    HostPath startWork_;
    /// The folder of the work last opened or saved; empty: none yet.
    QString workFolder_;
    /// The work file last opened or saved; empty: none yet.
    QString workFile_;
    QPointer<QMainWindow> resultsWindow_;
    ResultsWindowMaker resultsWindowMaker_ = nullptr;
    QPointer<QDialog> variantsWindow_;
    VariantsWindowMaker variantsWindowMaker_ = nullptr;
};

}  // namespace radix::ui
