#include "ui/results/results_summary.h"

#include <QLocale>

#include "ui/results/results_filter.h"
#include "ui/results/results_model.h"

namespace radix::ui {

GradeSummary SummarizeShown(const ResultsFilter& shown, const ResultsModel& model) {
    GradeSummary summary;
    // The model counts its grades as rows come: at each report appended to a large file the
    // rows need not be gone through again. Otherwise only the rows shown are.
    if (shown.ShowsEveryRow()) {
        summary.gradeCounts = model.gradeCounts();
    } else {
        for (int row = 0; row < shown.rowCount(); ++row) {
            int grade = model.grade(shown.SourceRow(row));
            if (grade >= 1 && grade <= 5) {
                ++summary.gradeCounts[static_cast<size_t>(grade)];
            }
        }
    }
    long long total = 0;
    for (int grade = 1; grade <= 5; ++grade) {
        summary.reports += summary.count(grade);
        total += static_cast<long long>(grade) * summary.count(grade);
    }
    if (summary.reports > 0) {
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
