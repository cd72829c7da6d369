// How the review shows its list of tasks: the marks and the tasks' texts.
#pragma once

#include <QColor>
#include <QIcon>
#include <QStyledItemDelegate>

#include "core/run/task_record.h"

class QTreeWidget;

namespace radix::ui {

/// The mark's colour, dark enough to read on a light list.
QColor MarkColour(TaskOutcome outcome);

/// The icon shown beside the mark's word, so that neither colour nor word alone carries it: a
/// tick, a cross or a dash on a disc of the mark's colour.
QIcon MarkIcon(TaskOutcome outcome);

/// Lays out a cell's text in as many lines as its column's width needs, so the whole task
/// shows: the direction of a conversion comes at the end of its text.
class WrappedTextDelegate final : public QStyledItemDelegate {
public:
    explicit WrappedTextDelegate(QTreeWidget* list);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QTreeWidget* list_;
};

}  // namespace radix::ui
