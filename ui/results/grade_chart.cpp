#include "ui/results/grade_chart.h"

#include <QFontMetricsF>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>

#include "ui/results/results_summary.h"

namespace radix::ui {

GradeChart::GradeChart(QWidget* parent)
    : QChartView(parent),
      bars_(new QBarSet(QStringLiteral("Отчётов"))),
      countAxis_(new QValueAxis) {
    setObjectName("GradeChart");
    setAccessibleName(QStringLiteral("Диаграмма оценок"));
    // Only shown: nothing in it answers keys.
    setFocusPolicy(Qt::NoFocus);
    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("Оценки"));
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    *bars_ << 0 << 0 << 0 << 0 << 0;
    bars_->setColor(QColor(0x3b, 0x6e, 0xa8));
    auto* series = new QBarSeries;
    series_ = series;
    series->append(bars_);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    series->setLabelsFormat(QStringLiteral("@value"));
    // Every digit of a count: at six the chart would write 2000000 as "2e+06".
    series->setLabelsPrecision(10);
    bars_->setLabelColor(Qt::black);
    chart->addSeries(series);
    auto* gradeAxis = new QBarCategoryAxis;
    gradeAxis->append({QStringLiteral("5"), QStringLiteral("4"), QStringLiteral("3"),
                       QStringLiteral("2"), QStringLiteral("1")});
    chart->addAxis(gradeAxis, Qt::AlignBottom);
    series->attachAxis(gradeAxis);
    countAxis_->setLabelFormat(QStringLiteral("%d"));
    countAxis_->setTickType(QValueAxis::TicksDynamic);
    countAxis_->setTickAnchor(0);
    countAxis_->setTickInterval(1);
    countAxis_->setRange(0, 1);
    chart->addAxis(countAxis_, Qt::AlignLeft);
    series->attachAxis(countAxis_);
    // The view made a chart of its own, which it gives up without deleting.
    QChart* made = this->chart();
    setChart(chart);
    delete made;
    setRenderHint(QPainter::Antialiasing);
    setMinimumSize(240, 200);
}

void GradeChart::Show(const GradeSummary& summary) {
    int highest = 0;
    for (int grade = 5; grade >= 1; --grade) {
        bars_->replace(5 - grade, summary.count(grade));
        highest = std::max(highest, summary.count(grade));
    }
    highest_ = highest;
    FitLabels();
}

void GradeChart::resizeEvent(QResizeEvent* event) {
    QChartView::resizeEvent(event);
    FitLabels();
}

void GradeChart::FitLabels() {
    const int highest = highest_;
    const QFontMetricsF metrics(bars_->labelFont());
    const qreal label = metrics.horizontalAdvance(QString::number(highest)) + metrics.height();
    const QRectF plot = chart()->plotArea();
    const qreal perBar = plot.width() > 0 ? plot.width() / 5 : width() / 6.0;
    const bool upright = label > perBar;
    series_->setLabelsAngle(upright ? -90 : 0);
    // Room above the highest bar for its label, and whole numbers on the axis.
    const qreal labelHeight = upright ? label : metrics.height() * 1.5;
    const qreal plotHeight = plot.height() > 0 ? plot.height() : height() * 0.7;
    const qreal share = std::clamp(labelHeight / std::max<qreal>(plotHeight, 1), 0.0, 0.8);
    const int room = static_cast<int>(std::ceil(highest * share / (1 - share)));
    int step = std::max(1, (highest + room + 4) / 5);
    int top = ((highest + room) / step + 1) * step;
    // The old interval over the new range, or the new one over the old range, could lay out a
    // tick for every single report: the change that narrows the axis's ticks comes second.
    if (step > countAxis_->tickInterval()) {
        countAxis_->setTickInterval(step);
        countAxis_->setRange(0, top);
    } else {
        countAxis_->setRange(0, top);
        countAxis_->setTickInterval(step);
    }
}

std::array<int, 5> GradeChart::barValues() const {
    std::array<int, 5> values{};
    for (int index = 0; index < 5; ++index) {
        values[static_cast<size_t>(index)] = static_cast<int>(bars_->at(index));
    }
    return values;
}

}  // namespace radix::ui
