/*
 * Makes a label behave as a link: a left click, Enter or Space emits clicked(), and a screen
 * reader meets a link with a press action. The first label made installs the accessibility
 * factory, which serves the later ones too. The press action calls the label's Follow().
 */
#include "ui/common/link_label.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace radix::ui {
namespace {

class LinkAccessible final : public QAccessibleWidget {
public:
    explicit LinkAccessible(LinkLabel* link) : QAccessibleWidget(link, QAccessible::Link) {}

    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        // An accessible name set on the widget comes first; the visible text serves only when
        // there is none.
        if (kind == QAccessible::Name && text.isEmpty()) {
            return static_cast<LinkLabel*>(widget())->text();
        }
        return text;
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        // Press is handled here, and the widget's other actions go to the base class.
        if (action == pressAction()) {
            static_cast<LinkLabel*>(widget())->Follow();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }
};

QAccessibleInterface* LinkAccessibleFor(const QString& className, QObject* object) {
    // Qt asks with the object's own class name and then with those of its bases, so a subclass is
    // recognised as well and the cast holds.
    if (className == QLatin1String(LinkLabel::staticMetaObject.className())) {
        return new LinkAccessible(static_cast<LinkLabel*>(object));
    }
    return nullptr;
}

}  // namespace

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    static const bool accessibleAsLinks = [] {
        QAccessible::installFactory(&LinkAccessibleFor);
        return true;
    }();
    (void)accessibleAsLinks;
    // Shows the text as it stands, so that a "<" in it is not read as markup.
    setTextFormat(Qt::PlainText);
    setText(text);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    // The palette's link colour, which a dark palette makes light enough to read.
    setForegroundRole(QPalette::Link);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Comes after the text and the font, since both decide the size hint.
    resize(sizeHint());
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // Releasing outside the label emits nothing, so a press can be taken back by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            event->accept();
            emit clicked();
            return;
        default:
            // Other keys stay with the base class, so they can still travel on to the window.
            QLabel::keyPressEvent(event);
    }
}

void LinkLabel::paintEvent(QPaintEvent* event) {
    // The text is painted first so that the focus frame lies over it.
    QLabel::paintEvent(event);
    if (hasFocus()) {
        QStylePainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
    }
}

}  // namespace radix::ui
