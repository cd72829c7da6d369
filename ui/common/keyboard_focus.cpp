/*
 * Keeps the keyboard focus on a useful window and makes it visible in menu bars. An event filter
 * on the whole application activates windows as they are shown and passes activation on as they
 * are hidden, while a proxy style redraws the menu bar item the keyboard is on. Each of the two
 * functions first checks whether its part is already in place.
 */
#include "ui/common/keyboard_focus.h"

#include <QApplication>
#include <QEvent>
#include <QMenuBar>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QWidget>

namespace radix::ui {
namespace {

// Menus, popups and tooltips are windows too, but of other types, so they do not take the
// activation.
bool IsOrdinaryWindow(const QWidget* widget) {
    const Qt::WindowType type = widget->windowType();
    return widget->isWindow() && (type == Qt::Window || type == Qt::Dialog);
}

class WindowActivator final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show && event->type() != QEvent::Hide) {
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || !IsOrdinaryWindow(widget)) {
            return false;
        }
        if (event->type() == QEvent::Show) {
            widget->activateWindow();
        } else if (QWidget* owner = widget->parentWidget(); owner != nullptr) {
            // A dialog over a dialog gives the keyboard back to the one still open.
            QWidget* next = owner->window();
            if (QWidget* modal = QApplication::activeModalWidget();
                modal != nullptr && modal != widget) {
                // The widget being hidden may still be reported as the modal one, so the condition
                // rules it out.
                next = modal;
            }
            if (next->isVisible()) {
                next->activateWindow();
            }
        }
        // The filter only watches; returning false lets the event reach its widget.
        return false;
    }
};

class KeyboardMenuStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        // The menu bar holds the focus only while the keyboard walks it.
        if (element == CE_MenuBarItem && (option->state & State_Selected) && widget != nullptr &&
            widget->hasFocus()) {
            if (auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
                // The option is const, so the sunken state goes on a copy.
                QStyleOptionMenuItem marked = *item;
                marked.state |= State_Sunken;
                QProxyStyle::drawControl(element, &marked, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

}  // namespace

void KeepKeyboardOnWindows(QApplication& app) {
    static QPointer<WindowActivator> activator;
    // The pointer turns null when the application deletes its filter, so a later application gets
    // a new one.
    if (activator.isNull()) {
        activator = new WindowActivator(&app);
        app.installEventFilter(activator);
    }
}

void HighlightMenusForTheKeyboard(QApplication& app) {
    if (dynamic_cast<KeyboardMenuStyle*>(QApplication::style()) == nullptr) {
        // The base style is made anew from its name, because setStyle() deletes the old style
        // object when the application owns it.
        app.setStyle(new KeyboardMenuStyle(QApplication::style()->name()));
    }
}

}  // namespace radix::ui
