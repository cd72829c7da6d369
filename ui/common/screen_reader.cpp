/*
 * Changes what Qt's accessibility layer reports, by three independent means. A hidden, sizeless
 * widget per top-level window is renamed and shown to announce a text; an interface factory gives
 * tab pages a role and a name; an update handler holds back caret and selection events that come
 * ahead of their focus event. Each is installed once, on first use, and stays for the life of the
 * program.
 */
#include "ui/common/screen_reader.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QPointer>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

namespace radix::ui {
namespace {

// Not drawn (it has no size) and never focused: a screen reader alone meets it, each time it
// is shown.
class SpokenNotice final : public QWidget {
    Q_OBJECT
public:
    explicit SpokenNotice(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("SpokenNotice"));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(0, 0, 0, 0);
        // Hidden explicitly, so that showing the parent window does not show the notice too.
        hide();
    }
};

class NoticeAccessible final : public QAccessibleWidget {
public:
    explicit NoticeAccessible(QWidget* notice)
        : QAccessibleWidget(notice, QAccessible::Notification) {}
};

QAccessibleInterface* NoticeAccessibleFor(const QString& className, QObject* object) {
    // Qt offers each object to the installed factories; null leaves it to the others.
    if (className == QLatin1String(SpokenNotice::staticMetaObject.className())) {
        return new NoticeAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

// Looks only among the direct children of the top-level window, where TellScreenReader puts the
// notice, so there is one notice per window whichever widget is passed.
SpokenNotice* NoticeOf(const QWidget* window) {
    return window->window()->findChild<SpokenNotice*>(QStringLiteral("SpokenNotice"),
                                                      Qt::FindDirectChildrenOnly);
}

class PageAccessible final : public QAccessibleWidget {
public:
    explicit PageAccessible(QWidget* page) : QAccessibleWidget(page, QAccessible::PageTab) {}

    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        // A name given to the page itself wins; the tab's text, without its shortcut mark, only
        // fills a gap.
        if (kind == QAccessible::Name && text.isEmpty()) {
            if (QTabWidget* pages = PagesOf(widget())) {
                text = pages->tabText(pages->indexOf(widget())).remove(u'&');
            }
        }
        return text;
    }

    // A QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
    // grandparent. Any other parentage gives null.
    static QTabWidget* PagesOf(const QWidget* page) {
        auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
        return stack != nullptr ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    }
};

QAccessibleInterface* PageAccessibleFor(const QString& className, QObject* object) {
    auto* page = qobject_cast<QWidget*>(object);
    if (className == QLatin1String("QWidget") && page != nullptr &&
        PageAccessible::PagesOf(page) != nullptr) {
        return new PageAccessible(page);
    }
    return nullptr;
}

QAccessible::UpdateHandler handlerBefore = nullptr;
// The object whose focus was last reported. The QPointer clears itself when the object is deleted,
// so a new object at the same address is not mistaken for it.
QPointer<QObject> focusTold;

void PassOn(QAccessibleEvent* event);

void FocusBeforeCaret(QAccessibleEvent* event) {
    switch (event->type()) {
        case QAccessible::Focus:
            focusTold = event->object();
            break;
        case QAccessible::TextCaretMoved:
        case QAccessible::TextSelectionChanged:
            // The focus event for this object is on its way, within the same event; where none
            // comes (a window given the keyboard tells no focus), the object's caret is told
            // again from the next event on.
            if (event->object() != focusTold && event->object() == QApplication::focusWidget()) {
                // The zero delay lets the current event finish first. The object may lose the
                // focus or be deleted meanwhile, so both are checked again before it counts as
                // told.
                QTimer::singleShot(
                    0, event->object(), [object = QPointer<QObject>(event->object())] {
                        if (!object.isNull() && object == QApplication::focusWidget()) {
                            focusTold = object;
                        }
                    });
                // Dropped here, the event reaches neither the earlier handler nor the platform.
                return;
            }
            break;
        default:
            break;
    }
    PassOn(event);
}

void PassOn(QAccessibleEvent* event) {
    if (handlerBefore != nullptr) {
        handlerBefore(event);
        return;
    }
    // To the platform's bridge, which Qt reaches when no handler is installed.
    QAccessible::installUpdateHandler(nullptr);
    // With the handler still installed, this call would come straight back to FocusBeforeCaret and
    // recurse without end.
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&FocusBeforeCaret);
}

}  // namespace

void SpeakFieldsEnteredByTab() {
    // The static makes a second call harmless. Installing twice would store FocusBeforeCaret as
    // its own predecessor, and PassOn would then call it for ever.
    static const bool installed = [] {
        handlerBefore = QAccessible::installUpdateHandler(&FocusBeforeCaret);
        return true;
    }();
    (void)installed;
}

void TellPagesByName() {
    static const bool installed = [] {
        QAccessible::installFactory(&PageAccessibleFor);
        return true;
    }();
    (void)installed;
}

void TellScreenReader(QWidget* window, const QString& text) {
    static const bool installed = [] {
        QAccessible::installFactory(&NoticeAccessibleFor);
        return true;
    }();
    (void)installed;
    SpokenNotice* notice = NoticeOf(window);
    if (notice == nullptr) {
        notice = new SpokenNotice(window->window());
    }
    // Shown anew each time, so that the same text twice is told twice.
    notice->hide();
    // Set while the notice is hidden, so that the text is already in place when showing it raises
    // the event.
    notice->setAccessibleName(text);
    notice->show();
}

QString TextLastTold(const QWidget* window) {
    const SpokenNotice* notice = NoticeOf(window);
    // The text stays in the notice after it is told; a window without a notice gives an empty
    // string.
    return notice != nullptr ? notice->accessibleName() : QString();
}

}  // namespace radix::ui

#include "screen_reader.moc"
