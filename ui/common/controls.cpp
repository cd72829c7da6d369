/*
 * Builds pixel-placed controls and then adapts them to the font and screen the program really
 * gets. The makers give each control its parent, object name and place; `FitTexts` later walks the
 * named buttons and labels and enlarges or shifts those whose text does not fit, so it has to run
 * after texts and names are set. Window set-up fixes a client size, and the placing functions read
 * that size, so they come after it. The same assumed frame size serves both to turn an outer size
 * into a client one and to keep a window on the screen.
 */
#include "ui/common/controls.h"

#include <QApplication>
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
#include <QScrollArea>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <algorithm>

#include "ui/common/text.h"

namespace radix::ui {
namespace {

// The frame a fixed window gets on the desktop the layouts were made for: a 3-pixel border
// and a 25-pixel title bar.
constexpr int kFrameBorder = 3;
constexpr int kTitleBarHeight = 25;

// Dynamic property that marks the labels made by `AddLabel`. `SetLabelText` reads it to decide on
// resizing; on a label without it the property reads as false, so its size stays.
constexpr const char* kAutoSizeProperty = "radixAutoSize";

// Returns the control with its own type, so that making and naming fit in one expression. The name
// matters beyond lookup: `FitTexts` and `Siblings` pass over controls without one.
template <typename Control>
Control* Named(Control* control, const char* name) {
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

}  // namespace

QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, int x, int y) {
    auto* label = Named(new QLabel(parent), name);
    label->setTextFormat(Qt::PlainText);
    label->setProperty(kAutoSizeProperty, true);
    label->move(x, y);
    // Comes after the property is set; before that, `SetLabelText` would change the text and leave
    // the label at its default size.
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
    QLabel* text = AddFixedLabel(parent, name, QString(), x, y, width, height, false);
    text->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Replaces the top alignment that `AddFixedLabel` has just set: the text stands in the middle
    // of the box's height.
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
    // Enter presses the focused button, in a main window too; the default button of a dialog
    // only while the focus is on a control that is not a button.
    button->setAutoDefault(true);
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

// Tells only what the text needs; `FitText` takes the larger of this and the present size in each
// dimension, so a small answer never shrinks a control. `QPushButton` is tested before
// `QAbstractButton` because it is one too and would otherwise get the wider size hint.
QSize TextSizeNeeded(const QWidget* control) {
    QFontMetrics metrics = control->fontMetrics();
    if (auto* button = qobject_cast<const QPushButton*>(control)) {
        // The text and the button's own margins; not the style's wish for a wider button.
        QStyleOptionButton option;
        option.initFrom(button);
        // One button margin plus the frame on both sides. If a style gave a margin of 6 and a
        // frame of 2, a 40-pixel text would need 40 + 6 + 4 = 50 pixels.
        int margins =
            button->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, button) +
            2 * button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
        return {metrics.horizontalAdvance(button->text()) + margins, metrics.height()};
    }
    if (auto* button = qobject_cast<const QAbstractButton*>(control)) {
        // For radio buttons and the like the hint's width takes in the indicator beside the text;
        // the height asked is one line of text.
        return {button->sizeHint().width(), metrics.height()};
    }
    if (auto* label = qobject_cast<const QLabel*>(control)) {
        if (!label->pixmap().isNull()) {
            return {};
        }
        // What the border takes from the height, top and bottom together; 0 for a label without a
        // frame.
        int frame = label->height() - label->contentsRect().height();
        if (label->wordWrap()) {
            // Width 0 keeps a wrapped label at its width, so that it grows only downwards. While
            // empty it still asks for one line.
            return {0, label->text().isEmpty() ? metrics.height() + frame
                                               : label->heightForWidth(label->width())};
        }
        return {label->text().isEmpty() ? 0 : label->sizeHint().width(), metrics.height() + frame};
    }
    // A default `QSize` is -1 by -1, so `expandedTo` leaves the control's size as it was. The
    // picture case above relies on this too.
    return {};
}

namespace {

// Both rectangles must be in the same parent's coordinates. A `QLabel` is a `QFrame` by
// inheritance, so it is ruled out by name; otherwise a large label would count as a frame and
// could be covered.
bool IsFrameOf(const QWidget* outer, const QRect& inner) {
    return (qobject_cast<const QGroupBox*>(outer) != nullptr ||
            qobject_cast<const QFrame*>(outer) != nullptr) &&
           outer->geometry().contains(inner) && qobject_cast<const QLabel*>(outer) == nullptr;
}

QList<QWidget*> Siblings(QWidget* control) {
    QList<QWidget*> siblings;
    for (QObject* object : control->parent()->children()) {
        auto* sibling = qobject_cast<QWidget*>(object);
        // `isHidden` and not `isVisible`: before the window is first shown no control is visible,
        // yet those not hidden themselves take up room. Names starting with "qt_" belong to Qt's
        // own helper widgets.
        if (sibling != nullptr && sibling != control && !sibling->isWindow() &&
            !sibling->isHidden() && !sibling->objectName().isEmpty() &&
            !sibling->objectName().startsWith(QLatin1String("qt_"))) {
            siblings << sibling;
        }
    }
    return siblings;
}

/// The first sibling that `place` would cover, other than a frame around it.
QWidget* NeighbourMet(QWidget* control, const QRect& place) {
    for (QWidget* sibling : Siblings(control)) {
        // A box is a frame only while it holds the whole of `place`; a text that grows over the
        // box's edge meets the box like any other neighbour.
        if (sibling->geometry().intersects(place) && !IsFrameOf(sibling, place) &&
            !(IsFrameOf(control, sibling->geometry()))) {
            return sibling;
        }
    }
    return nullptr;
}

// Example: a label at y 50 whose height grows from 13 to 20 covers rows 50 to 69. With a neighbour
// starting at row 66 it is moved to end at row 65, and so starts at 46.
void FitText(QWidget* control) {
    QSize needed = TextSizeNeeded(control);
    QRect place = control->geometry();
    place.setSize(place.size().expandedTo(needed));
    // Away from a neighbour it now meets, into the free space above or to the left.
    if (QWidget* neighbour = NeighbourMet(control, place)) {
        QRect other = neighbour->geometry();
        QRect moved = place;
        if (other.top() > place.top()) {
            moved.moveBottom(other.top() - 1);
        } else if (other.left() > place.left()) {
            moved.moveRight(other.left() - 1);
        }
        // The move counts only if it stays inside the parent and covers no other sibling.
        // Otherwise the control keeps its corner and its enlarged size, even over the neighbour.
        if (moved.top() >= 0 && moved.left() >= 0 && NeighbourMet(control, moved) == nullptr) {
            place = moved;
        }
    }
    control->setGeometry(place);
}

}  // namespace

void FitTexts(QWidget* window) {
    // Goes through all depths, one control at a time: each is tested against the places its
    // siblings have by then, so the order of creation can affect the outcome.
    for (QWidget* control : window->findChildren<QWidget*>()) {
        // Controls a layout places are fitted by it.
        if (!control->isWindow() && control->parentWidget()->layout() == nullptr &&
            !control->objectName().isEmpty() &&
            !control->objectName().startsWith(QLatin1String("qt_")) &&
            (qobject_cast<QAbstractButton*>(control) != nullptr ||
             qobject_cast<QLabel*>(control) != nullptr)) {
            FitText(control);
        }
    }
}

void NameAfterLabels(QWidget* control, std::initializer_list<QString> labels) {
    QStringList parts;
    for (const QString& label : labels) {
        parts << label.trimmed();
    }
    QString name = parts.join(u' ');
    // Only the colon at the very end goes; those of earlier labels stay, so "A:" and "B:" give "A:
    // B".
    if (name.endsWith(u':')) {
        name.chop(1);
    }
    control->setAccessibleName(name);
}

void NameValue(QWidget* control, const QString& caption, const QString& value) {
    // The two-argument `arg` fills both places in one pass, so a "%1" inside the caption is not
    // taken for a placeholder.
    control->setAccessibleName(value.isEmpty() ? caption
                                               : QStringLiteral("%1: %2").arg(caption, value));
}

void SetStatusText(QMainWindow* window, const QString& text) {
    // Found by the name that `SetUpMainWindow` gives it; in a window set up otherwise nothing
    // happens.
    auto* panel = window->findChild<QLabel*>(QStringLiteral("XPStatusBar1Panel"));
    if (panel == nullptr || panel->text() == text) {
        return;
    }
    panel->setText(text);
}

void SetTabCycle(std::initializer_list<QWidget*> controls) {
    QWidget* previous = nullptr;
    for (QWidget* control : controls) {
        if (previous != nullptr) {
            // Links neighbouring pairs from front to back: for A, B, C first A to B, then B to C.
            // Each call builds on the one before, so the order matters.
            QWidget::setTabOrder(previous, control);
        }
        previous = control;
    }
}

void AddPageKeys(QWidget* window, QTabWidget* pages) {
    auto turn = [pages](int by) {
        int count = pages->count();
        if (count == 0) {
            return;
        }
        // Read before the page changes, since hiding the old page moves the focus away from its
        // controls.
        QWidget* focus = QApplication::focusWidget();
        bool onPage = focus != nullptr && pages->currentWidget()->isAncestorOf(focus);
        // Adding `count` keeps the sum from going negative: of 3 pages, back from 0 gives (0 - 1 +
        // 3) % 3 = 2, and on from 2 gives 6 % 3... wrapped round to 0.
        pages->setCurrentIndex((pages->currentIndex() + by + count) % count);
        if (!onPage) {
            return;
        }
        QWidget* page = pages->currentWidget();
        // The focus chain is a ring through the whole window, so coming back to the page ends the
        // search; a page with nothing to focus leaves the focus alone.
        for (QWidget* next = page->nextInFocusChain(); next != page;
             next = next->nextInFocusChain()) {
            if (page->isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus) &&
                next->isVisibleTo(page) && next->isEnabled()) {
                next->setFocus(Qt::TabFocusReason);
                // The page's own focus change may have reached the field first, without
                // selecting: typing replaces its text, as after Tab.
                if (auto* field = qobject_cast<QLineEdit*>(next)) {
                    field->selectAll();
                }
                return;
            }
        }
    };
    // Shift+Tab can reach Qt as Backtab or as Tab with Shift, hence two entries for the same keys.
    const std::pair<QKeySequence, int> keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1},
    };
    for (const auto& [key, by] : keys) {
        auto* shortcut = new QShortcut(key, window);
        shortcut->setContext(Qt::WindowShortcut);
        // `by = by` makes a plain copy, because a structured binding could not be captured
        // directly before C++20.
        QObject::connect(shortcut, &QShortcut::activated, window, [turn, by = by] { turn(by); });
    }
}

void SetLabelText(QLabel* label, const QString& text) {
    label->setText(text);
    if (label->property(kAutoSizeProperty).toBool()) {
        label->resize(label->sizeHint());
    }
}

QSize ClientSizeForOuter(int outerWidth, int outerHeight) {
    // An outer size of 600 by 400 leaves 600 - 6 = 594 by 400 - 6 - 25 = 369.
    return {outerWidth - 2 * kFrameBorder, outerHeight - 2 * kFrameBorder - kTitleBarHeight};
}

void SetUpFixedDialog(QDialog* dialog, const char* name, const QString& title, int width,
                      int height) {
    dialog->setObjectName(QString::fromLatin1(name));
    dialog->setWindowTitle(title);
    // `CustomizeWindowHint` turns off the default title bar buttons, so just the listed ones
    // appear. Changing the flags hides a window already shown, so this belongs before showing it.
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
    // Example: an outer height of 400 leaves 369; a menu of 22, controls of 330 and a status bar
    // of 22 need 374, so the window gets 374. The menu bar's height is taken as it is at this
    // call.
    int needed =
        window->menuBar()->sizeHint().height() + controlsHeight + status->sizeHint().height();
    window->setFixedSize(size.width(), std::max(size.height(), needed));
}

// The right and bottom limits are applied first and the left and top last, so the latter win.
// `right()` is the last pixel inside, hence the + 1. On a screen 1920 wide, a frame of 606 at x
// 1500 goes to 1314; one of 2000 would go to -80 and is held at 0.
QPoint KeptOnScreen(const QRect& outer, const QRect& available) {
    QPoint place = outer.topLeft();
    place.setX(
        std::max(available.left(), std::min(place.x(), available.right() + 1 - outer.width())));
    place.setY(
        std::max(available.top(), std::min(place.y(), available.bottom() + 1 - outer.height())));
    return place;
}

QSize FrameAllowance() {
    return {2 * kFrameBorder, 2 * kFrameBorder + kTitleBarHeight};
}

namespace {

// Falls back to the primary screen for a point on none; that can be null as well, so the caller
// checks.
QScreen* ScreenAt(QPoint place) {
    QScreen* screen = QGuiApplication::screenAt(place);
    return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

// The window keeps its fixed size where it fits; where it does not, its client area goes into
// a scrolled area no larger than the screen leaves, wider by a scroll bar where there is room.
void ScrollWhereTooLarge(QMainWindow* window, const QSize& room) {
    QSize size = window->size();
    if (size.width() <= room.width() && size.height() <= room.height()) {
        return;
    }
    // The window must already have its central widget. Taking it out hands over its ownership;
    // setting the scroll area over it instead would delete it with all its controls.
    QWidget* client = window->takeCentralWidget();
    int menu = window->menuBar()->sizeHint().height();
    int status = window->statusBar() != nullptr ? window->statusBar()->sizeHint().height() : 0;
    // The client keeps the full size it had between the menu and status bars, so the controls stay
    // where they were laid out and are scrolled, not squeezed.
    client->setFixedSize(size.width(), size.height() - menu - status);
    auto* scroll = new QScrollArea;
    scroll->setObjectName("ClientScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(client);
    window->setCentralWidget(scroll);
    int bar = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
    // The added bar width keeps a vertical scroll bar from covering the client. With a bar of 16
    // and room for 800 by 600, a window of 594 by 740 becomes 610 by 600.
    window->setFixedSize(std::min(size.width() + bar, room.width()),
                         std::min(size.height(), room.height()));
}

}  // namespace

void PlaceOnScreen(QWidget* window, QPoint place) {
    if (QScreen* screen = ScreenAt(place)) {
        QRect available = screen->availableGeometry();
        if (auto* main = qobject_cast<QMainWindow*>(window)) {
            // Shrinks the window first, because the position below is worked out from its final
            // size.
            ScrollWhereTooLarge(main, available.size() - FrameAllowance());
        }
        // The frame the desktop adds is not known before the window is shown.
        place = KeptOnScreen(QRect(place, window->size() + FrameAllowance()), available);
    }
    window->move(place);
}

void FitOnScreen(QWidget* window, QSize wanted, const QWidget* over) {
    QScreen* screen = over != nullptr ? over->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        window->resize(wanted);
        return;
    }
    QRect available = screen->availableGeometry();
    QSize size = wanted.boundedTo(available.size() - FrameAllowance());
    window->resize(size);
    // Reads the size back instead of using `size`, as the window's own minimum or maximum may have
    // changed it.
    QRect outer(QPoint(), window->size() + FrameAllowance());
    QRect around = over != nullptr ? over->frameGeometry() : available;
    outer.moveCenter(around.center());
    window->move(KeptOnScreen(outer, available));
}

// Centres by the window's current size, so that must be set before. The whole screen counts, task
// bars included, and the frame is left out: on 1920 by 1080, a 241 by 166 window goes to 959 - 120
// = 839, 539 - 83 = 456.
void CentreOnScreen(QWidget* window) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    QRect area = screen->geometry();
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

}  // namespace radix::ui
