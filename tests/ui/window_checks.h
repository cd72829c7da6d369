#pragma once

// Checks that apply to any window of the program: whole texts, no overlapping controls,
// accessible names and the Tab cycle. A new window is added to the walk in windows_test.cpp.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTest>
#include <QWidget>
#include <functional>
#include <map>

#include "ui/common/controls.h"

namespace radix::testing {

/// The name a failure report gives a widget: its object name, or its parent's for Qt's own
/// parts (the tab bar of a page control), with the text it shows.
inline QString Describe(const QWidget* widget) {
    QString name = widget->objectName();
    if ((name.isEmpty() || name.startsWith("qt_")) && widget->parentWidget() != nullptr) {
        return Describe(widget->parentWidget()) + "/" + widget->metaObject()->className();
    }
    return name;
}

inline QString ShownText(const QWidget* widget) {
    if (auto* label = qobject_cast<const QLabel*>(widget)) {
        return label->text();
    }
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        return button->text();
    }
    if (auto* box = qobject_cast<const QGroupBox*>(widget)) {
        return box->title();
    }
    return {};
}

/// Where a control's text is drawn, in its parent's coordinates: a label's text as aligned in
/// its contents, a group box's title, a button's face; empty for a control without text.
inline QRect TextRect(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (label->text().isEmpty() || !label->pixmap().isNull()) {
            return {};
        }
        const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        return label->fontMetrics()
            .boundingRect(label->contentsRect(), flags, label->text())
            .translated(label->pos());
    }
    if (auto* box = qobject_cast<QGroupBox*>(widget)) {
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.lineWidth = 1;
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        return box->style()
            ->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box)
            .translated(box->pos());
    }
    if (qobject_cast<QAbstractButton*>(widget) != nullptr && !ShownText(widget).isEmpty()) {
        return widget->geometry();
    }
    return {};
}

/// The area within a group box's or a frame's lines where texts may go, in its own
/// coordinates; empty for other controls.
inline QRect InsideFrameLines(QWidget* widget) {
    if (auto* box = qobject_cast<QGroupBox*>(widget)) {
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.lineWidth = 1;
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        return box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                            QStyle::SC_GroupBoxContents, box);
    }
    auto* frame = qobject_cast<QFrame*>(widget);
    if (frame != nullptr && qobject_cast<QLabel*>(widget) == nullptr &&
        qobject_cast<QAbstractScrollArea*>(widget) == nullptr && frame->frameWidth() > 0) {
        return frame->contentsRect();
    }
    return {};
}

/// Every control of `window` that is shown and does not show its whole text, every pair
/// of sibling controls that overlap (a group box or frame may hold a sibling wholly), every
/// text that meets a group box's or frame's lines, and every two sibling texts that meet.
inline QStringList LayoutProblems(QWidget* window) {
    QStringList problems;
    auto shown = [window](const QWidget* widget) {
        return widget->isVisibleTo(window) && !widget->isWindow();
    };
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (!shown(widget)) {
            continue;
        }
        const QString text = ShownText(widget);
        QString fault;
        if (auto* label = qobject_cast<QLabel*>(widget); label != nullptr && !text.isEmpty()) {
            if (label->wordWrap()) {
                int needed = label->heightForWidth(label->width());
                if (needed > label->height()) {
                    fault =
                        QStringLiteral("needs height %1 of %2").arg(needed).arg(label->height());
                }
            } else if (label->sizeHint().width() > label->width() ||
                       label->fontMetrics().height() > label->contentsRect().height()) {
                fault = QStringLiteral("needs %1x%2 of %3x%4")
                            .arg(label->sizeHint().width())
                            .arg(label->fontMetrics().height())
                            .arg(label->width())
                            .arg(label->contentsRect().height());
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget);
                   button != nullptr && !text.isEmpty()) {
            // A push button's own margins, not the style's wish for a wider button.
            int needed = qobject_cast<QPushButton*>(button) != nullptr
                             ? ui::TextSizeNeeded(button).width()
                             : button->sizeHint().width();
            if (needed > button->width() || button->fontMetrics().height() > button->height()) {
                fault = QStringLiteral("needs width %1 of %2").arg(needed).arg(button->width());
            }
        } else if (auto* box = qobject_cast<QGroupBox*>(widget); box != nullptr) {
            if (box->minimumSizeHint().width() > box->width()) {
                fault = QStringLiteral("title needs width %1 of %2")
                            .arg(box->minimumSizeHint().width())
                            .arg(box->width());
            }
        } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i) {
                if (!tabs->rect().contains(tabs->tabRect(i)) ||
                    tabs->sizeHint().width() > tabs->width()) {
                    problems << Describe(widget) + " tab \"" + tabs->tabText(i) + "\" is cut";
                }
            }
        } else if (auto* bar = qobject_cast<QMenuBar*>(widget)) {
            for (QAction* action : bar->actions()) {
                QRect place = bar->actionGeometry(action);
                if (!action->isSeparator() && (place.isEmpty() || !bar->rect().contains(place))) {
                    problems << Describe(widget) + " menu \"" + action->text() + "\" is cut";
                }
            }
        }
        if (!fault.isEmpty()) {
            problems << Describe(widget) + " \"" + text + "\" " + fault;
        }

        // Siblings among the program's own controls, which carry names.
        QList<QWidget*> children;
        for (QObject* child : widget->children()) {
            auto* control = qobject_cast<QWidget*>(child);
            if (control != nullptr && shown(control) && !control->objectName().isEmpty() &&
                !control->objectName().startsWith("qt_")) {
                children << control;
            }
        }
        for (qsizetype i = 0; i < children.size(); ++i) {
            for (qsizetype j = i + 1; j < children.size(); ++j) {
                QRect a = children[i]->geometry();
                QRect b = children[j]->geometry();
                auto frames = [](QWidget* outer, QRect outerRect, QRect inner) {
                    return (qobject_cast<QGroupBox*>(outer) != nullptr ||
                            qobject_cast<QFrame*>(outer) != nullptr) &&
                           outerRect.contains(inner);
                };
                if (a.intersects(b) && !frames(children[i], a, b) && !frames(children[j], b, a)) {
                    problems << Describe(children[i]) + " overlaps " + Describe(children[j]);
                }
                // Texts that run on into each other read as one: three pixels apart at least.
                QRect textA = TextRect(children[i]);
                QRect textB = TextRect(children[j]);
                if (!textA.isEmpty() && !textB.isEmpty() &&
                    textA.adjusted(-3, -3, 3, 3).intersects(textB)) {
                    problems << "the text of " + Describe(children[i]) + " meets that of " +
                                    Describe(children[j]);
                }
            }
        }
        // Texts inside a frame stay off its lines.
        if (QRect inside = InsideFrameLines(widget); !inside.isEmpty()) {
            for (QWidget* child : children) {
                QRect text = TextRect(child);
                if (!text.isEmpty() && !inside.contains(text)) {
                    problems << "the text of " + Describe(child) + " meets the lines of " +
                                    Describe(widget);
                }
            }
        }
    }
    return problems;
}

/// Every control of `window` that takes the focus by Tab and has no accessible name.
inline QStringList ControlsWithoutNames(QWidget* window) {
    QStringList nameless;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window) || widget->isWindow() ||
            !(widget->focusPolicy() & Qt::TabFocus) || widget->focusProxy() != nullptr) {
            continue;
        }
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        if (accessible == nullptr || accessible->text(QAccessible::Name).trimmed().isEmpty()) {
            nameless << Describe(widget);
        }
    }
    return nameless;
}

/// The controls the focus visits from where it is, pressing `key` (Tab or Backtab) `steps`
/// times, by name.
inline QStringList FocusWalk(QWidget* window, Qt::Key key, int steps) {
    QStringList visited;
    for (int i = 0; i < steps; ++i) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr ? focus : window, key);
        focus = QApplication::focusWidget();
        visited << (focus != nullptr ? Describe(focus) : QStringLiteral("<none>"));
    }
    return visited;
}

}  // namespace radix::testing
