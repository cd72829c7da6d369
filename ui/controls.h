#pragma once

#include <QSize>
#include <QString>

class QDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPushButton;
class QRadioButton;
class QWidget;

// Makers of the controls the windows lay out by pixel, each named so tests find it.
namespace radix::ui {

/// A label that takes the width of its text; plain text only.
QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, int x, int y);
/// A label of fixed size, word-wrapped when asked.
QLabel* AddFixedLabel(QWidget* parent, const char* name, const QString& text, int x, int y,
                      int width, int height, bool wordWrap);
/// A text box with a sunken border.
QLabel* AddStaticText(QWidget* parent, const char* name, int x, int y, int width, int height);
QLineEdit* AddEdit(QWidget* parent, const char* name, int x, int y, int width, int height);
QPushButton* AddButton(QWidget* parent, const char* name, const QString& text, int x, int y,
                       int width, int height);
QGroupBox* AddGroupBox(QWidget* parent, const char* name, const QString& title, int x, int y,
                       int width, int height);
QRadioButton* AddRadioButton(QWidget* parent, const char* name, const QString& text, int x, int y,
                             int width, int height);

/// Gives a label a new text and, unless it is of fixed size, the width of that text.
void SetLabelText(QLabel* label, const QString& text);

/// The client size of a window whose outer size (frame and title bar included) is given.
QSize ClientSizeForOuter(int outerWidth, int outerHeight);

/// Makes a dialog of a fixed client size with a title bar and a close box only.
void SetUpFixedDialog(QDialog* dialog, const char* name, const QString& title, int width,
                      int height);

/// Makes a main window of a fixed outer size with a minimize button and no maximize button,
/// and a status bar of one panel with a fixed text. The window grows taller if the desktop's
/// menu and status bar leave less than `controlsHeight` between them.
void SetUpMainWindow(QMainWindow* window, const char* name, const QString& statusText,
                     int outerWidth, int outerHeight, int controlsHeight);

/// Places a window in the middle of the primary screen.
void CentreOnScreen(QWidget* window);

}  // namespace radix::ui
