#pragma once

#include <cstddef>
#include <ostream>
#include <vector>

#include "core/results/result_file.h"
#include "core/text/cp1251.h"

// What a reading of a result file gave, for the tests and the fuzzer that compare readings.
namespace radix {

/// Readable failures for the problem lists (found by GoogleTest through the type's namespace).
inline void PrintTo(const ResultFileProblem& problem, std::ostream* out) {
    *out << "{line " << problem.line << ", \"" << Cp1251ToUtf8(problem.reason) << "\", skipped "
         << problem.firstSkipped << " to " << problem.lastSkipped << "}";
}

namespace testing {

/// Every block and problem given, in order: the records with their texts copied out of the
/// views, and where each problem fell among them.
struct CollectedResults : ResultFileVisitor {
    std::vector<ResultRecord> records;
    std::vector<ResultFileProblem> problems;
    std::vector<std::size_t> problemsAfter;  ///< the number of records before each problem

    void OnRecord(const ResultRecordView& view) override {
        CopyRecord(view, records.emplace_back());
    }
    void OnProblem(const ResultFileProblem& problem) override {
        problems.push_back(problem);
        problemsAfter.push_back(records.size());
    }

    friend bool operator==(const CollectedResults& one, const CollectedResults& other) {
        return one.records == other.records && one.problems == other.problems &&
               one.problemsAfter == other.problemsAfter;
    }
};

}  // namespace testing
}  // namespace radix
