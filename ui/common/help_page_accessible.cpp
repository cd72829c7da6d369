/*
 * Gives marked text browsers a read-only document interface for screen readers, and gives the link
 * under the keyboard an interface of its own. ShowAsDocumentToScreenReaders installs the factory
 * once and marks the page, and Qt then asks the factory when it needs an interface.
 * TellLinkFocused registers a new link, records its id in the shared LinksTold table and sends a
 * focus event. The document interface reads that table to present the link as its one child, and
 * its selection methods leave out a selection that is a link.
 */
#include "ui/common/help_page_accessible.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace radix::ui {
namespace {

// Marks the pages the factory answers for; any other text browser keeps the interface Qt gives it.
constexpr char kDocumentProperty[] = "radixAccessibleDocument";

// The keyboard's way through the links selects each one's text.
bool SelectionIsLink(const QTextCursor& cursor) {
    if (!cursor.hasSelection()) {
        return false;
    }
    // charFormat() describes the character before the cursor, so a copy is placed one past the
    // start: for a selection from 10 to 14 it stands at 11 and reads the format of character 10.
    // The caller's cursor stays where it was.
    QTextCursor firstCharacter(cursor);
    firstCharacter.setPosition(cursor.selectionStart() + 1);
    return firstCharacter.charFormat().isAnchor();
}

// The link the keyboard is on, a child of the page with no object of its own.
class LinkInPage final : public QAccessibleInterface {
public:
    // The place is in screen coordinates and is fixed for the object's life; each move to a link
    // makes a new object.
    LinkInPage(QTextBrowser* page, const QString& text, const QRect& place)
        : page_(page), text_(text), place_(place) {}

    bool isValid() const override { return !page_.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return page_.isNull() ? nullptr : page_->window()->windowHandle();
    }
    QAccessibleInterface* parent() const override {
        return page_.isNull() ? nullptr : QAccessible::queryAccessibleInterface(page_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name ? text_ : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return place_; }
    QAccessible::Role role() const override { return QAccessible::Link; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.focusable = true;
        state.focused = !page_.isNull() && page_->hasFocus();
        state.linked = true;
        return state;
    }

private:
    // Turns null when the page is destroyed, so isValid() becomes false and the other methods stop
    // reaching for the page.
    QPointer<QTextBrowser> page_;
    QString text_;
    QRect place_;
};

// The link told last on each page; a new one each time, so that each is met as a new focus.
QHash<const QTextBrowser*, QAccessible::Id>& LinksTold() {
    // Holds ids rather than pointers, because Qt's accessibility cache owns the registered
    // interfaces. A page with no entry is read as 0.
    static QHash<const QTextBrowser*, QAccessible::Id> links;
    return links;
}

// The page's text through its document and cursor, as Qt's own text views give theirs.
class DocumentAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit DocumentAccessible(QTextBrowser* page)
        : QAccessibleWidget(page, QAccessible::Document) {}

    // A client finds the text methods through this cast; without it the page would offer only what
    // a plain widget does.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    // A link the keyboard is on is told as a link (TellLinkFocused), not as text selected.
    void selection(int index, int* start, int* end) const override {
        QTextCursor cursor = page()->textCursor();
        *start = *end = 0;
        // Only selection 0 exists. Any other index, or a selected link, leaves the empty range 0
        // to 0.
        if (index == 0 && cursor.hasSelection() && !SelectionIsLink(cursor)) {
            *start = cursor.selectionStart();
            *end = cursor.selectionEnd();
        }
    }
    // Uses the same test as selection(), so a count of 1 goes with a range that is not empty.
    int selectionCount() const override {
        const QTextCursor cursor = page()->textCursor();
        return cursor.hasSelection() && !SelectionIsLink(cursor) ? 1 : 0;
    }
    // Zero until a link has been told for this page; afterwards the last one told stays as the
    // child until another replaces it.
    int childCount() const override { return LinkTold() != nullptr ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? LinkTold() : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child == LinkTold() ? 0 : -1;
    }
    // The page has a single selection, so adding one replaces the one there was.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override {
        QTextCursor cursor = page()->textCursor();
        cursor.clearSelection();
        page()->setTextCursor(cursor);
    }
    void setSelection(int, int start, int end) override {
        QTextCursor cursor = page()->textCursor();
        cursor.setPosition(Bounded(start));
        // The first call put the anchor at start and this one moves only the caret: start 5 and
        // end 2 select the text from 2 to 5 with the caret at 2.
        cursor.setPosition(Bounded(end), QTextCursor::KeepAnchor);
        page()->setTextCursor(cursor);
    }
    int cursorPosition() const override { return page()->textCursor().position(); }
    void setCursorPosition(int position) override {
        QTextCursor cursor = page()->textCursor();
        cursor.setPosition(Bounded(position));
        page()->setTextCursor(cursor);
    }
    QString text(int start, int end) const override {
        QTextCursor cursor(page()->document());
        cursor.setPosition(Bounded(start));
        cursor.setPosition(Bounded(end), QTextCursor::KeepAnchor);
        // The paragraph and line separators of a document are line ends to a reader.
        return cursor.selectedText()
            .replace(QChar::ParagraphSeparator, u'\n')
            .replace(QChar::LineSeparator, u'\n');
    }
    using QAccessibleWidget::text;
    // The document counts its final paragraph separator too, so an empty page has a count of 1
    // there and 0 here.
    int characterCount() const override { return page()->document()->characterCount() - 1; }
    QRect characterRect(int offset) const override {
        QTextCursor cursor(page()->document());
        cursor.setPosition(Bounded(offset));
        QRect place = page()->cursorRect(cursor);
        // The caret's rectangle says nothing of the character's width, so the font's average
        // stands in for it.
        place.setWidth(page()->fontMetrics().averageCharWidth());
        return QRect(page()->viewport()->mapToGlobal(place.topLeft()), place.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return page()->cursorForPosition(page()->viewport()->mapFromGlobal(point)).position();
    }
    void scrollToSubstring(int start, int) override {
        // Moves the page's real caret, which also drops the selection; the end of the range is not
        // used.
        QTextCursor cursor = page()->textCursor();
        cursor.setPosition(Bounded(start));
        page()->setTextCursor(cursor);
        page()->ensureCursorVisible();
    }
    // Reports the whole text as one run without attributes, whatever the offset.
    QString attributes(int offset, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        (void)offset;
        return {};
    }

private:
    QTextBrowser* page() const { return static_cast<QTextBrowser*>(widget()); }
    QAccessibleInterface* LinkTold() const {
        const QAccessible::Id id = LinksTold().value(page(), 0);
        return id != 0 ? QAccessible::accessibleInterface(id) : nullptr;
    }
    // Keeps offsets from outside within the document: with 100 characters, -1 becomes 0 and 250
    // becomes 100.
    int Bounded(int offset) const { return std::clamp(offset, 0, characterCount()); }
};

QAccessibleInterface* DocumentAccessibleFor(const QString&, QObject* object) {
    auto* page = qobject_cast<QTextBrowser*>(object);
    // A null answer leaves the object to Qt's other factories. Qt keeps the interface it gets for
    // an object, so a page has to be marked before it is first asked about.
    if (page != nullptr && page->property(kDocumentProperty).toBool()) {
        return new DocumentAccessible(page);
    }
    return nullptr;
}

}  // namespace

void ShowAsDocumentToScreenReaders(QTextBrowser* page) {
    // The static initialiser runs once, so marking several pages still installs one factory.
    static const bool installed = [] {
        QAccessible::installFactory(&DocumentAccessibleFor);
        return true;
    }();
    (void)installed;
    page->setProperty(kDocumentProperty, true);
}

void TellLinkFocused(QTextBrowser* page, const QString& text) {
    const QTextCursor cursor = page->textCursor();
    QRect place = page->cursorRect(cursor);
    place = QRect(page->viewport()->mapToGlobal(place.topLeft()), place.size());
    auto* link = new LinkInPage(page, text, place);
    // Registration hands the link to Qt's cache, so it must be freed by its id and not with
    // delete.
    const QAccessible::Id id = QAccessible::registerAccessibleInterface(link);
    const QAccessible::Id before = LinksTold().value(page, 0);
    // Recorded before the event is sent, since a reader answering the event may ask the page for
    // its child and must find the new link.
    LinksTold().insert(page, id);
    // No earlier id means the page's first link, so the clean-up is connected once per page.
    // Because take() removes the entry, a later page at the same address starts afresh.
    if (before == 0) {
        // Forgotten with its page.
        QObject::connect(page, &QObject::destroyed, [page] {
            if (const QAccessible::Id id = LinksTold().take(page)) {
                QAccessible::deleteAccessibleInterface(id);
            }
        });
    } else {
        QAccessible::deleteAccessibleInterface(before);
    }
    QAccessibleEvent focused(link, QAccessible::Focus);
    QAccessible::updateAccessibility(&focused);
}

}  // namespace radix::ui
