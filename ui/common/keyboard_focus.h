#pragma once

class QApplication;

// What keeps the keyboard usable where no window manager hands the focus around.
namespace radix::ui {

/// Every window activates itself when it is shown, and a dialog's owner when the dialog is
/// hidden, so the keys typed next reach it: without a window manager nobody else does.
void KeepKeyboardOnWindows(QApplication& app);

/// A style that shows which menu of a menu bar the keyboard is on after Alt, which the
/// program's own style shows only while a menu is open.
void HighlightMenusForTheKeyboard(QApplication& app);

}  // namespace radix::ui
