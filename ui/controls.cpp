/*
 * Builds child controls at pixel positions and sets up the windows that hold them. The makers hand
 * each control to its parent widget, which owns it from then on. Whether a label follows its text
 * is remembered on the label itself, as a dynamic property that one maker sets and SetLabelText
 * reads. A main window derives its client size from an outer size, while a dialog is given its
 * client size directly.
 */
#include "controls.h"

#include <QDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <algorithm>

#include "text.h"

namespace radix::ui {
namespace {

// The frame a fixed window gets on the desktop the layouts were made for: a 3-pixel border
// and a 25-pixel title bar.
constexpr int kFrameBorder = 3;
constexpr int kTitleBarHeight = 25;

// A label without this property yields an invalid QVariant, which toBool() reads as false, so its
// size is left alone.
constexpr const char* kAutoSizeProperty = "radixAutoSize";

// Hands back the pointer with its own type, so a control can be created and named in one
// expression.
template <typename Control>
Control* Named(Control* control, const char* name) {
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

}  // namespace

QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, int x, int y) {
    auto* label = Named(new QLabel(parent), name);
    label->setTextFormat(Qt::PlainText);
    // Must be set before SetLabelText below, which would otherwise leave the new label at its
    // default size.
    label->setProperty(kAutoSizeProperty, true);
    label->move(x, y);
    SetLabelText(label, text);
    return label;
}

QLabel* AddFixedLabel(QWidget* parent, const char* name, const QString& text, int x, int y,
                      int width, int height, bool wordWrap) {
    auto* label = Named(new QLabel(parent), name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wordWrap);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(x, y, width, height);
    label->setText(text);
    return label;
}

QLabel* AddStaticText(QWidget* parent, const char* name, int x, int y, int width, int height) {
    // Built on the fixed label, so a later SetLabelText changes the text but not the box.
    QLabel* text = AddFixedLabel(parent, name, QString(), x, y, width, height, false);
    text->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    text->setTextInteractionFlags(Qt::NoTextInteraction);
    return text;
}

QLineEdit* AddEdit(QWidget* parent, const char* name, int x, int y, int width, int height) {
    auto* edit = Named(new QLineEdit(parent), name);
    edit->setGeometry(x, y, width, height);
    return edit;
}

QPushButton* AddButton(QWidget* parent, const char* name, const QString& text, int x, int y,
                       int width, int height) {
    auto* button = Named(new QPushButton(text, parent), name);
    button->setGeometry(x, y, width, height);
    // Only the dialog's own default button answers Enter.
    button->setAutoDefault(false);
    return button;
}

QGroupBox* AddGroupBox(QWidget* parent, const char* name, const QString& title, int x, int y,
                       int width, int height) {
    auto* box = Named(new QGroupBox(title, parent), name);
    box->setGeometry(x, y, width, height);
    return box;
}

QRadioButton* AddRadioButton(QWidget* parent, const char* name, const QString& text, int x, int y,
                             int width, int height) {
    auto* button = Named(new QRadioButton(text, parent), name);
    button->setGeometry(x, y, width, height);
    return button;
}

void SetLabelText(QLabel* label, const QString& text) {
    label->setText(text);
    if (label->property(kAutoSizeProperty).toBool()) {
        // The hint is taken after setText, since it depends on the new text.
        label->resize(label->sizeHint());
    }
}

// An outer size of 400 by 300 gives 394 by 269: 6 pixels of border come off each dimension, and 25
// more off the height.
QSize ClientSizeForOuter(int outerWidth, int outerHeight) {
    return {outerWidth - 2 * kFrameBorder, outerHeight - 2 * kFrameBorder - kTitleBarHeight};
}

void SetUpFixedDialog(QDialog* dialog, const char* name, const QString& title, int width,
                      int height) {
    dialog->setObjectName(QString::fromLatin1(name));
    dialog->setWindowTitle(title);
    // CustomizeWindowHint drops the default title bar hints, so only the buttons listed here are
    // asked for.
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog->setFixedSize(width, height);
}

void SetUpMainWindow(QMainWindow* window, const char* name, const QString& statusText,
                     int outerWidth, int outerHeight, int controlsHeight) {
    window->setObjectName(QString::fromLatin1(name));
    window->setWindowTitle(kApplicationTitle);
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint);
    auto* status = new QStatusBar;
    status->setObjectName("XPStatusBar1");
    status->setSizeGripEnabled(false);
    auto* panel = new QLabel(statusText);
    panel->setObjectName("XPStatusBar1Panel");
    panel->setTextFormat(Qt::PlainText);
    status->addWidget(panel, 1);
    window->setStatusBar(status);

    QSize size = ClientSizeForOuter(outerWidth, outerHeight);
    // The menu's height is measured now, so the menu should be filled before this call. With an
    // outer height of 300, a menu of 22, controls of 240 and a status bar of 22 need 284, which
    // wins over the 269 left by the frame.
    int needed =
        window->menuBar()->sizeHint().height() + controlsHeight + status->sizeHint().height();
    window->setFixedSize(size.width(), std::max(size.height(), needed));
}

void CentreOnScreen(QWidget* window) {
    QScreen* screen = QGuiApplication::primaryScreen();
    // With no screen connected the window stays where it is.
    if (screen == nullptr) {
        return;
    }
    // This is the whole screen, panels included. The window's current size is used below, so it
    // has to be set beforehand.
    QRect area = screen->geometry();
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

}  // namespace radix::ui
