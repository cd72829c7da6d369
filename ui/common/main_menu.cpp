/*
 * Adds menus, items, separators and bare commands to a menu bar held by pointer, naming each
 * object it makes so that code can find it by object name; the menu from AddMenu is what AddItem
 * and AddSeparator take.
 */
#include "ui/common/main_menu.h"

#include <QMenu>
#include <QMenuBar>

namespace radix::ui {

QMenu* MainMenu::AddMenu(const char* name, const QString& title) {
    QMenu* menu = bar_->addMenu(title);
    menu->setObjectName(QString::fromLatin1(name));
    // A menu and its action on the bar are separate objects, so the name is set on both.
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    return menu;
}

QAction* MainMenu::AddItem(QMenu* menu, const char* name, const QString& text) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

QAction* MainMenu::AddSeparator(QMenu* menu, const char* name) {
    QAction* separator = menu->addSeparator();
    separator->setObjectName(QString::fromLatin1(name));
    return separator;
}

QAction* MainMenu::AddCommand(const char* name, const QString& text) {
    QAction* action = bar_->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

}  // namespace radix::ui
