#pragma once

#include <QString>

class QAction;
class QMenu;
class QMenuBar;

namespace radix::ui {

/// Builds a window's main menu with named items; no item gets a shortcut.
class MainMenu {
public:
    explicit MainMenu(QMenuBar* bar) : bar_(bar) {}

    QMenu* AddMenu(const char* name, const QString& title);
    QAction* AddItem(QMenu* menu, const char* name, const QString& text);
    QAction* AddSeparator(QMenu* menu, const char* name);
    /// A command of its own on the menu bar.
    QAction* AddCommand(const char* name, const QString& text);

private:
    QMenuBar* bar_;
};

}  // namespace radix::ui
