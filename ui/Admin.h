#pragma once

#include <QMainWindow>
#include <array>

#include "core/host_path.h"
#include "core/work_definition.h"
#include "toolkit.h"

class QDialog;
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

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenu();
    void BuildPages(QTabWidget* pages);

    void FormShow();
    void N7Click();  // New
    void N2Click();  // Open
    void N3Click();  // Save
    void OpenWork(const HostPath& file);
    /// Offers to save the changes; false when the teacher cancels the command.
    bool SaveQuestionAllowsGoingOn();
    void CollectFields();
    void FillFields();
    void EditChange();
    void FormClose();

    Toolkit& toolkit_;
    QDialog* modeDialog_ = nullptr;
    QDialog* aboutBox_ = nullptr;

    std::array<QLineEdit*, kWorkFileLineCount> edits_{};
    WorkDefinition work_;
    bool modified_ = false;
    /// Set while New and Open write the fields, whose changes are not the teacher's.
    bool filling_ = false;
    bool shownOnce_ = false;
    FileDialogState openDialog_;
    FileDialogState saveDialog_;
    HostPath startWork_;
};

}  // namespace radix::ui
