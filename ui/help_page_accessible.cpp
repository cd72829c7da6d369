/*
 * Replaces the accessibility object of marked text browsers with one that reports a read-only,
 * multi-line document. ShowAsDocumentToScreenReaders installs a factory and marks the page with a
 * property. When Qt asks for the page's interface, the factory sees the mark and returns a
 * DocumentAccessible. That object keeps no text or caret of its own: it works through the
 * browser's document and cursor, with offsets counted in document positions.
 */
#include "help_page_accessible.h"

#include <QAccessibleWidget>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace radix::ui {
namespace {

constexpr char kDocumentProperty[] = "radixAccessibleDocument";

// The page's text through its document and cursor, as Qt's own text views give theirs.
class DocumentAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    // The Document role is what tells a reader that this is not a label.
    explicit DocumentAccessible(QTextBrowser* page)
        : QAccessibleWidget(page, QAccessible::Document) {}

    // The cast to the text base matters: the object has two base classes at different addresses,
    // and the caller treats the returned void* as a QAccessibleTextInterface.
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

    void selection(int index, int* start, int* end) const override {
        QTextCursor cursor = page()->textCursor();
        *start = *end = 0;
        if (index == 0 && cursor.hasSelection()) {
            *start = cursor.selectionStart();
            *end = cursor.selectionEnd();
        }
    }
    int selectionCount() const override { return page()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override {
        QTextCursor cursor = page()->textCursor();
        cursor.clearSelection();
        page()->setTextCursor(cursor);
    }
    // The index is ignored because a text browser has one selection at most. The anchor goes to
    // start and the caret to end. textCursor() gives a copy, so nothing changes on screen until
    // setTextCursor.
    void setSelection(int, int start, int end) override {
        QTextCursor cursor = page()->textCursor();
        cursor.setPosition(Bounded(start));
        cursor.setPosition(Bounded(end), QTextCursor::KeepAnchor);
        page()->setTextCursor(cursor);
    }
    int cursorPosition() const override { return page()->textCursor().position(); }
    void setCursorPosition(int position) override {
        QTextCursor cursor = page()->textCursor();
        cursor.setPosition(Bounded(position));
        page()->setTextCursor(cursor);
    }
    // Works on a fresh cursor over the document, so reading leaves the user's caret and selection
    // alone.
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
    // A document counts its closing paragraph separator too: "abc" counts 4 and gives 3, an empty
    // page counts 1 and gives 0.
    int characterCount() const override { return page()->document()->characterCount() - 1; }
    // cursorRect gives a thin caret in viewport coordinates, so the width becomes that of an
    // average character and the corner is mapped to the screen.
    QRect characterRect(int offset) const override {
        QTextCursor cursor(page()->document());
        cursor.setPosition(Bounded(offset));
        QRect place = page()->cursorRect(cursor);
        place.setWidth(page()->fontMetrics().averageCharWidth());
        return QRect(page()->viewport()->mapToGlobal(place.topLeft()), place.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return page()->cursorForPosition(page()->viewport()->mapFromGlobal(point)).position();
    }
    void scrollToSubstring(int start, int) override {
        QTextCursor cursor = page()->textCursor();
        cursor.setPosition(Bounded(start));
        page()->setTextCursor(cursor);
        page()->ensureCursorVisible();
    }
    QString attributes(int offset, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        (void)offset;
        return {};
    }

private:
    QTextBrowser* page() const { return static_cast<QTextBrowser*>(widget()); }
    // Keeps a reader's offset within the text, since QTextCursor refuses a position outside the
    // document. With 3 characters, 10 becomes 3 and -1 becomes 0.
    int Bounded(int offset) const { return std::clamp(offset, 0, characterCount()); }
};

// Returning null leaves the object to other factories. The property decides, not the class name,
// so unmarked browsers keep Qt's own interface.
QAccessibleInterface* DocumentAccessibleFor(const QString&, QObject* object) {
    auto* page = qobject_cast<QTextBrowser*>(object);
    if (page != nullptr && page->property(kDocumentProperty).toBool()) {
        return new DocumentAccessible(page);
    }
    return nullptr;
}

}  // namespace

void ShowAsDocumentToScreenReaders(QTextBrowser* page) {
    static const bool installed = [] {
        QAccessible::installFactory(&DocumentAccessibleFor);
        return true;
    }();
    (void)installed;
    // Set this before anything asks for the page's interface, because Qt keeps the one it has made
    // for an object.
    page->setProperty(kDocumentProperty, true);
}

}  // namespace radix::ui
