#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "ui/common/toolkit.h"
#include "ui/start/command_line.h"

class QApplication;
class QRadioButton;

namespace radix::ui {

class TForm1;
class TForm2;
class TAboutBox;
class TOKBottomDlg1;

/// The mode dialog, the program's main window: the program ends exactly when it is closed.
class TOKBottomDlg : public QDialog {
    Q_OBJECT
public:
    explicit TOKBottomDlg(QWidget* parent = nullptr);

    /// Give the main window of each mode, made when first asked for.
    void SetMainWindows(std::function<QWidget*()> administration,
                        std::function<QWidget*()> student) {
        administration_ = std::move(administration);
        student_ = std::move(student);
    }

    /// Esc closes the dialog, as "Выход" does.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    /// Closing is never refused, and it ends the program even while the dialog is hidden.
    void closeEvent(QCloseEvent* event) override;

private:
    void OKBtnClick();

    QRadioButton* XPRadioButton2_ = nullptr;
    std::function<QWidget*()> administration_;
    std::function<QWidget*()> student_;
};

/// The program's five windows, each made once and kept until the program ends. Only the mode
/// dialog is made at start; the others when first needed, so that start-up does no more than
/// the mode dialog asks.
class ProgramWindows {
public:
    explicit ProgramWindows(Toolkit& toolkit);
    ~ProgramWindows();

    /// Shows the first window of a mode: the mode dialog, or a main window at once with the
    /// work file given (an empty path: none).
    void Start(StartMode mode, const HostPath& workFile);
    /// The same for the files of a command line; the results window takes all of them, and
    /// the program ends when it closes.
    void Start(StartMode mode, const std::vector<HostPath>& files);

    TOKBottomDlg* modeDialog() { return modeDialog_.get(); }
    TForm2* form2();
    TForm1* form1();
    TAboutBox* aboutBox();
    TOKBottomDlg1* parameters();

private:
    Toolkit& toolkit_;
    // Destroyed in the reverse order: the mode dialog last.
    std::unique_ptr<TOKBottomDlg> modeDialog_;
    std::unique_ptr<TAboutBox> aboutBox_;
    std::unique_ptr<TOKBottomDlg1> parameters_;
    std::unique_ptr<TForm2> form2_;
    std::unique_ptr<TForm1> form1_;
};

/// The font the windows ask for: Liberation Sans (the widths of MS Sans Serif) at 8 points,
/// or a font of its widths, or the system's sans font.
QFont ProgramFont();

/// Russian texts for what Qt draws itself: buttons, file dialogs, the command line's help.
void LoadQtTranslations();

/// The application's font, icon and Russian locale, as the program and its tests use them.
void SetUpApplication(QApplication& app);

/// Starts the program: the application, its windows, the mode dialog and the event loop.
int RunProgram(int argc, char* argv[]);

}  // namespace radix::ui
