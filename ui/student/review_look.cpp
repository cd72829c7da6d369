/*
 * Gives a task's outcome its colour and icon for the review list, and measures list cells whose
 * text wraps. MarkIcon takes its disc's colour from MarkColour, so an icon matches a text coloured
 * for the same outcome.
 */
#include "ui/student/review_look.h"

#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>

namespace radix::ui {

QColor MarkColour(TaskOutcome outcome) {
    switch (outcome) {
        case TaskOutcome::Right:
            return QColor(0x1e, 0x7b, 0x34);
        case TaskOutcome::Wrong:
            return QColor(0xb3, 0x26, 0x1e);
        case TaskOutcome::Pending:
        case TaskOutcome::NoAnswer:
            break;
    }
    return QColor(0x5f, 0x63, 0x68);
}

QIcon MarkIcon(TaskOutcome outcome) {
    constexpr int kSize = 16;
    QPixmap picture(kSize, kSize);
    // A new pixmap holds undefined pixels, so it is cleared before the disc is drawn.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(MarkColour(outcome));
    painter.drawEllipse(QRectF(1, 1, kSize - 2, kSize - 2));
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Each sign has its own shape, a tick, a cross or a dash, so the mark can be told without its
    // colour.
    switch (outcome) {
        case TaskOutcome::Right:
            painter.drawPolyline(QPolygonF({{4.5, 8.5}, {7, 11}, {11.5, 5.5}}));
            break;
        case TaskOutcome::Wrong:
            painter.drawLine(QPointF(5, 5), QPointF(11, 11));
            painter.drawLine(QPointF(11, 5), QPointF(5, 11));
            break;
        case TaskOutcome::Pending:
        case TaskOutcome::NoAnswer:
            painter.drawLine(QPointF(4.5, 8), QPointF(11.5, 8));
            break;
    }
    return QIcon(picture);
}

WrappedTextDelegate::WrappedTextDelegate(QTreeWidget* list)
    : QStyledItemDelegate(list), list_(list) {}

QSize WrappedTextDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    QStyleOptionViewItem wrapped(option);
    wrapped.features |= QStyleOptionViewItem::WrapText;
    // The width limits where lines break: a text 300 pixels long in a 120-pixel column needs at
    // least three lines, not one.
    wrapped.rect = QRect(0, 0, list_->header()->sectionSize(index.column()), 1);
    return QStyledItemDelegate::sizeHint(wrapped, index);
}

}  // namespace radix::ui
