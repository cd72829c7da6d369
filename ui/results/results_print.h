#pragma once

#include <QString>

class QAbstractItemModel;
class QGraphicsView;
class QPagedPaintDevice;

namespace radix::ui {

/// What a printout of the results holds.
struct ResultsPrintout {
    QString heading;  ///< one line: what the rows are, with the filter applied
    QString summary;  ///< the figures, one a line
    QGraphicsView* chart = nullptr;
    const QAbstractItemModel* table = nullptr;
};

/// Lays the printout on pages of a printer or a PDF: the heading, the summary and the chart on
/// the first, then the table, split across pages with its header row on each; page numbers at
/// the foot. Gives the number of pages, 0 when the device would not start.
int PrintResults(QPagedPaintDevice& printer, const ResultsPrintout& printout);

}  // namespace radix::ui
