#pragma once

#include <QDialog>
#include <memory>

#include "toolkit.h"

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

    void SetMainWindows(QWidget* administration, QWidget* student) {
        administration_ = administration;
        student_ = student;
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
    QWidget* administration_ = nullptr;
    QWidget* student_ = nullptr;
};

/// The five windows, created hidden in this order and kept until the program ends.
struct ProgramWindows {
    std::unique_ptr<TOKBottomDlg> modeDialog;
    std::unique_ptr<TForm2> form2;
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TAboutBox> aboutBox;
    std::unique_ptr<TOKBottomDlg1> parameters;

    explicit ProgramWindows(Toolkit& toolkit);
    ~ProgramWindows();
};

/// The font the windows ask for: MS Sans Serif at 8 points, or the system's sans font.
QFont ProgramFont();

/// Starts the program: the application, its windows, the mode dialog and the event loop.
int RunProgram(int argc, char* argv[]);

}  // namespace radix::ui
