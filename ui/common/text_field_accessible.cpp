/*
 * Supplies the accessibility interface for line edits, in place of the one built into Qt. A
 * factory installed by ReadFieldsWhole makes one object per field, and that object answers for the
 * field's value, state, selection, cursor and character positions, and edits it on request. It
 * keeps no copy of the text: each answer is read from the QLineEdit at that moment. What is read
 * out goes through Shown, which masks passwords, while edits work on the real text.
 */
#include "ui/common/text_field_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

namespace radix::ui {
namespace {

// What Qt's own interface of a line edit does, through the field's public functions, with the
// text's attributes told as one run.
class TextFieldAccessible final : public QAccessibleWidget,
                                  public QAccessibleTextInterface,
                                  public QAccessibleEditableTextInterface {
public:
    explicit TextFieldAccessible(QLineEdit* field)
        : QAccessibleWidget(field, QAccessible::EditableText) {}

    // The result is a bare void*, so each cast must pick the matching base first: with several
    // bases, their addresses within the object differ.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        if (type == QAccessible::EditableTextInterface) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    // The value is the shown text. Whatever is still empty falls back to the widget's own answer,
    // and an empty description finally to the placeholder, so a hint in the field is still heard.
    QString text(QAccessible::Text kind) const override {
        QString text;
        if (kind == QAccessible::Value) {
            text = Shown();
        }
        if (text.isEmpty()) {
            text = QAccessibleWidget::text(kind);
        }
        if (text.isEmpty() && kind == QAccessible::Description) {
            text = field()->placeholderText();
        }
        return text;
    }

    void setText(QAccessible::Text kind, const QString& text) override {
        if (kind != QAccessible::Value) {
            QAccessibleWidget::setText(kind, text);
            return;
        }
        field()->setText(text);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // Exactly one of the two flags is set, so a reader can tell a locked field from one that
        // takes typing.
        if (field()->isReadOnly()) {
            state.readOnly = true;
        } else {
            state.editable = true;
        }
        if (field()->echoMode() != QLineEdit::Normal) {
            state.passwordEdit = true;
        }
        state.selectableText = true;
        return state;
    }

    // QAccessibleTextInterface
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        // A line edit has at most one selection, so only index 0 can hold one; any other index, or
        // no selection, leaves the empty range 0 to 0.
        if (index == 0 && field()->hasSelectedText()) {
            *start = field()->selectionStart();
            *end = field()->selectionEnd();
        }
    }
    int selectionCount() const override { return field()->hasSelectedText() ? 1 : 0; }
    // With only one selection possible, adding one replaces the present one.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0) {
            field()->deselect();
        }
    }
    void setSelection(int index, int start, int end) override {
        if (index == 0) {
            // The interface gives an end, QLineEdit wants a length: 2 to 5 becomes start 2, length
            // 3.
            field()->setSelection(start, end - start);
        }
    }
    int cursorPosition() const override { return field()->cursorPosition(); }
    void setCursorPosition(int position) override { field()->setCursorPosition(position); }
    QString text(int start, int end) const override {
        // The end is exclusive: 2 to 5 gives the three characters at 2, 3 and 4. A reversed range
        // is caught first, because mid() takes a length of -1 as "all the rest".
        return start > end ? QString() : Shown().mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(field()->text().size()); }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                         int* end) const override {
        // Qt's base version cuts the piece out of what text(start, end) gives, so a password comes
        // out as marks here as well.
        return QAccessibleTextInterface::textAtOffset(AtCursorIfAsked(offset), boundary, start,
                                                      end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                             int* end) const override {
        return QAccessibleTextInterface::textBeforeOffset(AtCursorIfAsked(offset), boundary, start,
                                                          end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                            int* end) const override {
        return QAccessibleTextInterface::textAfterOffset(AtCursorIfAsked(offset), boundary, start,
                                                         end);
    }
    QRect characterRect(int offset) const override {
        const QString shown = Shown();
        // The position just after the last character has no rectangle either, so a cursor at the
        // end gets an empty one.
        if (offset < 0 || offset >= shown.size()) {
            return {};
        }
        const QRect area = TextArea();
        const QFontMetrics metrics = field()->fontMetrics();
        // The left edge is the width of the shown text before the character; marks are measured as
        // marks, not as the letters they hide.
        const int x = area.left() + metrics.horizontalAdvance(shown.left(offset));
        QRect place(x, area.top(), metrics.horizontalAdvance(shown.at(offset)), area.height());
        // Accessibility works in screen coordinates, the measuring above in the field's own.
        place.moveTo(field()->mapToGlobal(place.topLeft()));
        return place;
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = field()->mapFromGlobal(point);
        // A point outside the field gives -1, not the nearest position.
        return field()->rect().contains(local) ? field()->cursorPositionAt(local) : -1;
    }
    void scrollToSubstring(int start, int end) override {
        // The field scrolls to follow its cursor. Going to the end first and the start last brings
        // the start into view, and the cursor stays there.
        field()->setCursorPosition(end);
        field()->setCursorPosition(start);
    }
    // The field has no attributes of its own: one run over its whole text.
    QString attributes(int offset, int* start, int* end) const override {
        (void)offset;
        *start = 0;
        *end = characterCount();
        return QString();
    }

    // QAccessibleEditableTextInterface
    void deleteText(int start, int end) override {
        // The removal is done on a copy of the real text, which is then set whole. Using Shown()
        // here would write a password's marks into the field.
        field()->setText(field()->text().remove(start, end - start));
    }
    void insertText(int offset, const QString& text) override {
        field()->setText(field()->text().insert(offset, text));
        // setText leaves the cursor at the end, so it is put back after the insertion: "abc"
        // inserted at 2 leaves it at 5.
        field()->setCursorPosition(offset + static_cast<int>(text.size()));
    }
    void replaceText(int start, int end, const QString& text) override {
        // The replaced length is end - start, while the cursor goes by the new text's length:
        // replacing 1 to 4 with "xy" leaves it at 3.
        field()->setText(field()->text().replace(start, end - start, text));
        field()->setCursorPosition(start + static_cast<int>(text.size()));
    }

private:
    // The cast is unchecked; it holds because the constructor accepts only a QLineEdit.
    QLineEdit* field() const { return static_cast<QLineEdit*>(object()); }

    // The text as the field shows it: a password's as its marks.
    QString Shown() const {
        switch (field()->echoMode()) {
            case QLineEdit::Normal:
                return field()->text();
            case QLineEdit::NoEcho:
                return QString();
            default:
                // One mark per character, so offsets in the shown text match those in the real
                // one: four characters give "****".
                return QString(field()->text().size(), u'*');
        }
    }

    // An offset of -2 asks for the cursor's position; any other value goes on unchanged to Qt's
    // base version.
    int AtCursorIfAsked(int offset) const { return offset == -2 ? cursorPosition() : offset; }

    QRect TextArea() const {
        QStyleOptionFrame option;
        option.initFrom(field());
        // initFrom knows nothing of frames, and the style needs the line width to work out the
        // contents rectangle.
        option.lineWidth = field()->hasFrame() ? 1 : 0;
        QRect area =
            field()->style()->subElementRect(QStyle::SE_LineEditContents, &option, field());
        const QMargins margins = field()->textMargins();
        // After the field's own text margins, two pixels go at the left and right and one at the
        // top and bottom: 100 by 20 becomes 96 by 18.
        return area.marginsRemoved(margins).adjusted(2, 1, -2, -1);
    }
};

QAccessibleInterface* TextFieldAccessibleFor(const QString& className, QObject* object) {
    // Qt offers an object's class names from the most derived upwards, so a subclass of QLineEdit
    // arrives here too unless something answers for it earlier.
    if (className == QLatin1String("QLineEdit")) {
        return new TextFieldAccessible(static_cast<QLineEdit*>(object));
    }
    return nullptr;
}

}  // namespace

void ReadFieldsWhole() {
    static const bool installed = [] {
        // Qt asks the factory installed last first, which is how this one comes before Qt's
        // built-in interface.
        QAccessible::installFactory(&TextFieldAccessibleFor);
        return true;
    }();
    (void)installed;
}

}  // namespace radix::ui
