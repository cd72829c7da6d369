#pragma once

#include <QtCharts/QChartView>
#include <array>

QT_BEGIN_NAMESPACE
class QBarSeries;
class QBarSet;
class QValueAxis;
QT_END_NAMESPACE

namespace radix::ui {

struct GradeSummary;

/// A bar chart of how many reports got each grade, 5 to 1.
class GradeChart : public QChartView {
    Q_OBJECT
public:
    explicit GradeChart(QWidget* parent = nullptr);

    void Show(const GradeSummary& summary);
    /// The bars' heights, for the grades 5 to 1.
    std::array<int, 5> barValues() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    /// Turns the value labels upright when side by side they would run into each other, and
    /// leaves room above the highest bar for its label.
    void FitLabels();

    QBarSet* bars_;
    QBarSeries* series_ = nullptr;
    QValueAxis* countAxis_;
    int highest_ = 0;
};

}  // namespace radix::ui
