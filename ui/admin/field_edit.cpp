#include "ui/admin/field_edit.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <algorithm>
#include <limits>

namespace radix::ui {
namespace {

bool IsDigit(QChar character) {
    return character >= u'0' && character <= u'9';
}

/// Whether a key press would insert its text, as QLineEdit decides it: keys giving control
/// characters (Backspace, Enter, Delete) and Ctrl shortcuts are editing keys, not characters.
bool IsTypedCharacter(const QKeyEvent& event) {
    const QString text = event.text();
    if (text.isEmpty()) {
        return false;
    }
    Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier ||
        modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
        return false;
    }
    return text.at(0).category() != QChar::Other_Control;
}

/// QLineEdit's own maximum length would cut the program's texts too (Open shows every number
/// in full), so the limit is kept here, on every way the teacher can insert text: typing, the
/// paste key, the context menu and the middle button.
class FieldEdit final : public QLineEdit {
public:
    /// `inputLimit` 0: no limit.
    FieldEdit(QWidget* parent, int inputLimit, bool digitsOnly)
        : QLineEdit(parent), inputLimit_(inputLimit), digitsOnly_(digitsOnly) {
        setMaxLength(std::numeric_limits<int>::max());
        // Dropped text would bypass the limit; the desktop's edit fields take no drops either.
        setAcceptDrops(false);
        if (digitsOnly_) {
            // An input method's text would bypass the key filter; digits need none.
            setAttribute(Qt::WA_InputMethodEnabled, false);
        }
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (!KeyPress(*event)) {
            QLineEdit::keyPressEvent(event);
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::MiddleButton && !isReadOnly() &&
            QGuiApplication::clipboard()->supportsSelection()) {
            deselect();
            Paste(QClipboard::Selection);
            event->accept();
            return;
        }
        QLineEdit::mouseReleaseEvent(event);
    }

    void contextMenuEvent(QContextMenuEvent* event) override {
        QMenu* menu = createStandardContextMenu();
        for (QAction* action : menu->actions()) {
            bool isPaste =
                QObject::disconnect(action, SIGNAL(triggered()), this, SLOT(paste())) ||
                QObject::disconnect(action, &QAction::triggered, this, &QLineEdit::paste);
            if (isPaste) {
                connect(action, &QAction::triggered, this,
                        [this] { Paste(QClipboard::Clipboard); });
            }
            // The submenu of Unicode control characters types characters a number refuses.
            if (digitsOnly_ && action->menu() != nullptr) {
                menu->removeAction(action);
            }
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }

private:
    /// The key filter and the length limit; true when the key has been dealt with here.
    bool KeyPress(QKeyEvent& event) {
        if (event.matches(QKeySequence::Paste)) {
            Paste(QClipboard::Clipboard);
            event.accept();
            return true;
        }
        if (!IsTypedCharacter(event)) {
            return false;
        }
        const QString typed = event.text();
        if (digitsOnly_ && !std::all_of(typed.begin(), typed.end(), IsDigit)) {
            event.accept();
            return true;
        }
        qsizetype room = Room();
        if (typed.size() <= room) {
            return false;
        }
        if (room > 0) {
            insert(typed.left(room));
        }
        event.accept();
        return true;
    }

    /// How many characters an insertion may bring, the selection being replaced.
    qsizetype Room() const {
        if (inputLimit_ == 0) {
            return std::numeric_limits<qsizetype>::max();
        }
        return inputLimit_ - (text().size() - selectedText().size());
    }

    /// Pasted text is not filtered by digit; it is cut to its first line, which is all a
    /// one-line field can hold, and to what the limit leaves room for.
    void Paste(QClipboard::Mode mode) {
        QString pasted = QGuiApplication::clipboard()->text(mode);
        qsizetype lineEnd = pasted.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
        if (lineEnd >= 0) {
            pasted.truncate(lineEnd);
        }
        pasted.truncate(std::max<qsizetype>(0, std::min(pasted.size(), Room())));
        if (!pasted.isEmpty()) {
            insert(pasted);
        }
    }

    int inputLimit_;
    bool digitsOnly_;
};

}  // namespace

QLineEdit* NewFieldEdit(QWidget* parent, int inputLimit, bool digitsOnly) {
    return new FieldEdit(parent, inputLimit, digitsOnly);
}

}  // namespace radix::ui
