#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <initializer_list>

class QDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPushButton;
class QRadioButton;
class QTabWidget;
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

/// The size a control needs to show its whole text in the program's font (0 where it has no
/// need): a word-wrapped label's height for its width, a button's text and margins.
QSize TextSizeNeeded(const QWidget* control);

/// The one rule by which texts fit on fonts other than the one the layouts were drawn for: a
/// control keeps its place and size where its text fits; where it does not, it grows (right
/// for one line, down for a word-wrapped label) to the size its text needs; and a control that
/// then meets a neighbour moves away from it into the free space above or to the left. Every
/// window calls it once its controls are made.
void FitTexts(QWidget* window);

/// Names a control for screen readers after the labels that together describe it, as
/// "Перевод из двоичной в десятичную систему счисления: Всего" (the last one's colon dropped).
void NameAfterLabels(QWidget* control, std::initializer_list<QString> labels);

/// Names a control that shows a value after its caption and the value, as
/// "Выполнено заданий: 10", so that a screen reader tells both; the caption alone while there
/// is no value.
void NameValue(QWidget* control, const QString& caption, const QString& value);

/// Gives the one panel of a main window's status bar a new text.
void SetStatusText(QMainWindow* window, const QString& text);

/// Tab goes through `controls` in this order, and Shift+Tab back; the last leads to the first
/// control of the window's chain that follows it.
void SetTabCycle(std::initializer_list<QWidget*> controls);

/// Ctrl+Tab and Ctrl+PgDn show the next page of `pages`, Ctrl+Shift+Tab and Ctrl+PgUp the one
/// before, wherever in `window` the focus is; the focus goes with them to the page's first
/// control unless it was on the tab bar.
void AddPageKeys(QWidget* window, QTabWidget* pages);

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

/// Where a window whose frame is `outer` goes so as to lie within `available`: moved just
/// enough, and never off the top or left edge.
QPoint KeptOnScreen(const QRect& outer, const QRect& available);

/// Places a window at its fixed position, moved just enough to stay within the screen's
/// available area (a large scale factor can leave too little room). A main window larger than
/// that area shrinks to it and shows its controls in a scrolled area, so that each of them can
/// still be reached.
void PlaceOnScreen(QWidget* window, QPoint place);

/// The rule for a window that can be resized: the size it asks for, but no more than the
/// available area of the screen it opens on (its frame included), centred over `over` when
/// given (else on the screen) and moved just enough to stay within that area.
void FitOnScreen(QWidget* window, QSize wanted, const QWidget* over);

/// The size a window's frame adds where the desktop does not say: a 3-pixel border and a
/// 25-pixel title bar.
QSize FrameAllowance();

/// Places a window in the middle of the primary screen.
void CentreOnScreen(QWidget* window);

}  // namespace radix::ui
