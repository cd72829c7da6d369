/*
 * Lays out a heading, a summary beside a chart and a table over the pages of a paint device.
 * PrintResults settles margins, fonts and column widths, draws the top of the first page, and
 * works out the page total from the row height before any table row is drawn, since each foot
 * names that total. The row loop then breaks pages by the same row counts, so the two must change
 * together. The running position `y` is shared: the header lambda and the row loop both move it
 * down, and each new page sets it back to the top.
 */
#include "ui/results/results_print.h"

#include <QAbstractItemModel>
#include <QFontMetricsF>
#include <QGraphicsView>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>
#include <vector>

namespace radix::ui {
namespace {

// Widths are measured on the first rows only: a class archive of 150,000 rows would
// otherwise take seconds before the first page, and the columns are elided anyway.
constexpr int kMeasuredRows = 2000;
constexpr int kPointSize = 9;

struct Page {
    QRectF area;
    qreal lineHeight = 0;
    qreal padding = 0;
};

// Each column as wide as its widest text, the heading in bold included. Where the page is too
// narrow, the columns give up room beyond their headings first, so every heading stays whole.
std::vector<qreal> ColumnWidths(const QAbstractItemModel& table, const QFontMetricsF& metrics,
                                const QFontMetricsF& headingMetrics, qreal available,
                                qreal padding) {
    int columns = table.columnCount();
    std::vector<qreal> widths(static_cast<size_t>(columns), 0);
    std::vector<qreal> headings(static_cast<size_t>(columns), 0);
    int rows = std::min(table.rowCount(), kMeasuredRows);
    for (int column = 0; column < columns; ++column) {
        qreal heading =
            headingMetrics.horizontalAdvance(table.headerData(column, Qt::Horizontal).toString()) +
            2 * padding;
        qreal width = heading;
        for (int row = 0; row < rows; ++row) {
            width = std::max(width,
                             metrics.horizontalAdvance(table.index(row, column).data().toString()) +
                                 2 * padding);
        }
        headings[static_cast<size_t>(column)] = heading;
        widths[static_cast<size_t>(column)] = width;
    }
    qreal total = 0;
    qreal headingTotal = 0;
    for (size_t column = 0; column < widths.size(); ++column) {
        total += widths[column];
        headingTotal += headings[column];
    }
    if (total <= available) {
        return widths;
    }
    if (headingTotal < available) {
        // Here total > available > headingTotal, so the divisor is positive and the share lies
        // between 0 and 1. With 500 available, headings of 300 and widths of 700 the share is 200
        // / 400 = 0.5: a column 300 wide with a heading of 100 becomes 200, and the new widths add
        // up to 500.
        qreal share = (available - headingTotal) / (total - headingTotal);
        for (size_t column = 0; column < widths.size(); ++column) {
            widths[column] = headings[column] + (widths[column] - headings[column]) * share;
        }
        return widths;
    }
    // Even the headings alone do not leave room to spare, so all columns shrink in one proportion
    // and DrawRow may elide headings too.
    for (qreal& width : widths) {
        width *= available / total;
    }
    return widths;
}

// `metrics` must belong to the font set on the painter, or the text is elided at the wrong place.
// `cells` and `right` need an entry for each width. The padding taken off both sides here is the
// padding ColumnWidths added, so a column left at full width shows its widest measured text whole.
void DrawRow(QPainter& painter, const QFontMetricsF& metrics, const std::vector<qreal>& widths,
             qreal y, const Page& page, const std::vector<QString>& cells,
             const std::vector<bool>& right) {
    qreal x = page.area.left();
    for (size_t column = 0; column < widths.size(); ++column) {
        QRectF cell(x + page.padding, y, widths[column] - 2 * page.padding, page.lineHeight);
        QString text = metrics.elidedText(cells[column], Qt::ElideRight, cell.width());
        painter.drawText(cell, Qt::AlignVCenter | (right[column] ? Qt::AlignRight : Qt::AlignLeft),
                         text);
        x += widths[column];
    }
}

}  // namespace

// Many printers print no nearer the edge than 5 mm or so; 15 mm all round is safe on any.
constexpr qreal kLeastMarginMillimetres = 15;

int PrintResults(QPagedPaintDevice& printer, const ResultsPrintout& printout) {
    const QMarginsF asked = printer.pageLayout().margins(QPageLayout::Millimeter);
    // Set before the painter begins, so that the first page already has these margins. Each side
    // is only ever raised: 10 mm becomes 15, 20 stays 20.
    printer.setPageMargins(QMarginsF(std::max(asked.left(), kLeastMarginMillimetres),
                                     std::max(asked.top(), kLeastMarginMillimetres),
                                     std::max(asked.right(), kLeastMarginMillimetres),
                                     std::max(asked.bottom(), kLeastMarginMillimetres)),
                           QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&printer)) {
        return 0;
    }
    QFont font(QStringLiteral("Liberation Sans"), kPointSize);
    font.setStyleHint(QFont::SansSerif);
    painter.setFont(font);
    // Measured for the printer, whose resolution differs from the screen's; screen metrics would
    // give wrong widths and row heights.
    QFontMetricsF metrics(font, &printer);
    QFont bold = font;
    bold.setBold(true);

    Page page;
    // The painter's origin is already the corner of the printable area, so only the size is kept;
    // the rectangle's own offset would count the margins twice.
    page.area =
        QRectF(QPointF(0, 0), printer.pageLayout().paintRectPixels(printer.logicalDpiX()).size());
    page.lineHeight = metrics.height() * 1.35;
    page.padding = metrics.averageCharWidth() * 0.6;
    // The foot itself takes one line at the very bottom; the other half keeps it apart from the
    // last row.
    qreal footer = page.lineHeight * 1.5;

    // The first page: heading, summary beside the chart.
    qreal y = page.area.top();
    painter.setFont(bold);
    painter.drawText(QRectF(page.area.left(), y, page.area.width(), page.lineHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, printout.heading);
    painter.setFont(font);
    y += page.lineHeight * 1.5;
    QStringList summaryLines = printout.summary.split('\n');
    qreal summaryHeight = page.lineHeight * summaryLines.size();
    // The table starts below the taller of the two, so a long summary pushes it down instead of
    // running into it.
    qreal chartHeight = std::max(summaryHeight, page.area.height() * 0.28);
    for (int line = 0; line < summaryLines.size(); ++line) {
        painter.drawText(QRectF(page.area.left(), y + line * page.lineHeight,
                                page.area.width() * 0.35, page.lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, summaryLines[line]);
    }
    if (printout.chart != nullptr) {
        // The summary ends at 35% of the width and the chart starts at 38%, which leaves a gap of
        // 3%.
        QRectF target(page.area.left() + page.area.width() * 0.38, y, page.area.width() * 0.62,
                      chartHeight);
        printout.chart->render(&painter, target, printout.chart->viewport()->rect(),
                               Qt::KeepAspectRatio);
    }
    y += chartHeight + page.lineHeight;

    // Unlike the chart, the table must be set.
    const QAbstractItemModel& table = *printout.table;
    int columns = table.columnCount();
    QFontMetricsF boldMetrics(bold, &printer);
    std::vector<qreal> widths =
        ColumnWidths(table, metrics, boldMetrics, page.area.width(), page.padding);
    std::vector<QString> header(static_cast<size_t>(columns));
    std::vector<bool> right(static_cast<size_t>(columns));
    for (int column = 0; column < columns; ++column) {
        header[static_cast<size_t>(column)] = table.headerData(column, Qt::Horizontal).toString();
        // The first row decides for the whole column, heading included. A table without rows has
        // no such cell and gives no value, so the column stays at the left.
        QVariant alignment = table.index(0, column).data(Qt::TextAlignmentRole);
        right[static_cast<size_t>(column)] =
            alignment.isValid() && (alignment.toInt() & Qt::AlignRight) != 0;
    }

    // The number of pages comes first, for the "of" in each page's foot.
    auto rowsFrom = [&](qreal top) {
        // One line goes to the header row. A height of 1000 with a foot of 30 and lines of 20
        // gives 48 - 1 = 47 rows from the top. The least value of 1 keeps the division below valid
        // and puts a row on each page.
        return std::max(
            1, static_cast<int>((page.area.bottom() - footer - top) / page.lineHeight) - 1);
    };
    int rows = table.rowCount();
    int firstPageRows = rowsFrom(y);
    int otherPageRows = rowsFrom(page.area.top());
    int pages = 1;
    if (rows > firstPageRows) {
        // Rounds up: with 20 rows on the first page and 40 on others, 61 rows give 1 + (41 + 39) /
        // 40 = 3 pages.
        pages += (rows - firstPageRows + otherPageRows - 1) / otherPageRows;
    }

    auto drawFooter = [&](int number) {
        painter.setFont(font);
        painter.drawText(QRectF(page.area.left(), page.area.bottom() - page.lineHeight,
                                page.area.width(), page.lineHeight),
                         Qt::AlignHCenter | Qt::AlignVCenter,
                         QStringLiteral("Страница %1 из %2").arg(number).arg(pages));
    };
    // Leaves `y` under the rule and the plain font set; the rows that follow rely on both.
    auto drawHeader = [&] {
        painter.setFont(bold);
        DrawRow(painter, boldMetrics, widths, y, page, header, right);
        painter.setFont(font);
        y += page.lineHeight;
        painter.drawLine(QPointF(page.area.left(), y), QPointF(page.area.right(), y));
    };

    int number = 1;
    drawHeader();
    int onPage = 0;
    int pageRows = firstPageRows;
    std::vector<QString> cells(static_cast<size_t>(columns));
    for (int row = 0; row < rows; ++row) {
        // Checked before a row is drawn, not after, so a last page that is exactly full is not
        // followed by an empty one.
        if (onPage == pageRows) {
            drawFooter(number);
            printer.newPage();
            ++number;
            y = page.area.top();
            drawHeader();
            onPage = 0;
            pageRows = otherPageRows;
        }
        for (int column = 0; column < columns; ++column) {
            cells[static_cast<size_t>(column)] = table.index(row, column).data().toString();
        }
        DrawRow(painter, metrics, widths, y, page, cells, right);
        y += page.lineHeight;
        ++onPage;
    }
    // The loop draws the foot only of pages it leaves, so the last page gets its own here, as does
    // the single page of an empty table.
    drawFooter(number);
    painter.end();
    return number;
}

}  // namespace radix::ui
