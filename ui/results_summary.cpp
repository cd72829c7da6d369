/*
 * Counts the grades of the rows that the results table shows and turns the figures into Russian
 * text, the mean written by MeanGradeText for the summary as well.
 */
#include "results_summary.h"

#include <QLocale>

#include "results_filter.h"
#include "results_model.h"

namespace radix::ui {

GradeSummary SummarizeShown(const ResultsFilter& shown, const ResultsModel& model) {
    GradeSummary summary;
    long long total = 0;
    int rows = model.rowCount();
    // Asking the filter about each of a large file's rows would take longer than counting.
    const bool everyRow = shown.ShowsEveryRow();
    for (int row = 0; row < rows; ++row) {
        if (!everyRow && !shown.Shows(row)) {
            continue;
        }
        int grade = model.grade(row);
        // A row with another grade stays out of the counts, the number of reports and the mean
        // alike, and the index stays within 1 to 5.
        if (grade >= 1 && grade <= 5) {
            ++summary.gradeCounts[static_cast<size_t>(grade)];
            total += grade;
            ++summary.reports;
        }
    }
    if (summary.reports > 0) {
        // Grades 5, 4 and 4 total 13 over 3 reports: 4.333, shown as "4,33".
        summary.meanGrade = static_cast<double>(total) / summary.reports;
    }
    return summary;
}

QString MeanGradeText(const GradeSummary& summary) {
    if (summary.reports == 0) {
        return QStringLiteral("—");
    }
    return QLocale(QLocale::Russian).toString(summary.meanGrade, 'f', 2);
}

QString SummaryText(const GradeSummary& summary) {
    QString text = QStringLiteral("Отчётов: %1\n").arg(summary.reports);
    for (int grade = 5; grade >= 1; --grade) {
        text += QStringLiteral("Оценка «%1»: %2\n").arg(grade).arg(summary.count(grade));
    }
    text += QStringLiteral("Средняя оценка: %1").arg(MeanGradeText(summary));
    return text;
}

}  // namespace radix::ui
