#pragma once

#include <QString>
#include <array>

namespace radix::ui {

class ResultsFilter;
class ResultsModel;

/// The figures of the reports a filter shows.
struct GradeSummary {
    int reports = 0;
    std::array<int, 6> gradeCounts{};  ///< indexed by grade, 1 to 5
    double meanGrade = 0;              ///< 0 when there are no reports

    int count(int grade) const { return gradeCounts[static_cast<size_t>(grade)]; }
};

GradeSummary SummarizeShown(const ResultsFilter& shown, const ResultsModel& model);

/// The summary in Russian, one figure a line.
QString SummaryText(const GradeSummary& summary);
/// The mean grade as shown, with a decimal comma; "—" when there are no reports.
QString MeanGradeText(const GradeSummary& summary);

}  // namespace radix::ui
