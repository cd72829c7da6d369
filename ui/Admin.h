#pragma once

#include <QMainWindow>

#include "toolkit.h"

class QDialog;

namespace radix::ui {

/// The administration window: the teacher's editor for work files.
class TForm2 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm2(Toolkit& toolkit, QWidget* parent = nullptr);

    /// The mode dialog, closed when this window closes; and the About window.
    void SetModeDialog(QDialog* modeDialog) { modeDialog_ = modeDialog; }
    void SetAboutBox(QDialog* aboutBox) { aboutBox_ = aboutBox; }

private:
    Toolkit& toolkit_;
    QDialog* modeDialog_ = nullptr;
    QDialog* aboutBox_ = nullptr;
};

}  // namespace radix::ui
