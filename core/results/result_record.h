#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/report/student_info.h"

// What reading a result file gives: report blocks and the stretches skipped, and the one
// visitor that takes them. Reached through results/result_file.h.
namespace radix {

/// One report block. Texts are Windows-1251, as the report wrote them.
struct ResultRecord {
    StudentInfo student;
    std::string workFileName;
    std::int32_t answeredCount = 0;
    std::int32_t correctCount = 0;
    int grade = 0;          ///< 1 to 5
    std::int64_t line = 0;  ///< 1-based line where the block starts

    friend bool operator==(const ResultRecord&, const ResultRecord&) = default;
};

/// Lines that are not a whole report block, and were skipped.
struct ResultFileProblem {
    std::int64_t line = 0;                           ///< 1-based line found wrong
    std::string reason;                              ///< Russian, Windows-1251
    std::int64_t firstSkipped = 0, lastSkipped = 0;  ///< the skipped lines, both included

    friend bool operator==(const ResultFileProblem&, const ResultFileProblem&) = default;
};

/// One report block as the reader finds it, without copies: the texts point into the reader's
/// buffers and last only for the call that gives them.
struct ResultRecordView {
    std::string_view surname, firstName, classGroup, workFileName;
    std::int32_t answeredCount = 0;
    std::int32_t correctCount = 0;
    int grade = 0;
    std::int64_t line = 0;
};

/// The view of a record's own texts.
ResultRecordView ViewOf(const ResultRecord& record);
/// Copies what `view` shows into `record`, whose strings keep their storage.
void CopyRecord(const ResultRecordView& view, ResultRecord& record);

/// How many records of each grade (1 to 5; 0 unused) a run of rows holds.
using ResultGradeCounts = std::array<std::int64_t, 6>;

/// The output a visitor makes of each record, written where the record is parsed, on the
/// reading's worker threads: the caller's thread then only passes finished bytes on.
class ResultRowFormat {
public:
    virtual ~ResultRowFormat() = default;
    /// Whether rows may be written now, from any thread; once true, it stays true, and what
    /// WriteRow reads no longer changes.
    virtual bool Ready() const = 0;
    /// The most bytes WriteRow may write for `record`.
    virtual std::size_t MostRowBytes(const ResultRecordView& record) const = 0;
    /// Writes the row of `record` at `at`; gives the end of what it wrote. The record's `line`
    /// counts from where its segment began, so a row does not show it.
    virtual char* WriteRow(const ResultRecordView& record, char* at) const = 0;
    /// A batch's first row is about to be written on this thread: the rows written until the
    /// next call reach the visitor in one batch, so a row may lean on those before it in it.
    virtual void BeginBatch() const {}
};

/// Receives the blocks and problems of a result file in file order, one at a time, on the
/// thread that asked for the reading. A reader that keeps a record copies what it needs.
class ResultFileVisitor {
public:
    virtual ~ResultFileVisitor() = default;
    virtual void OnRecord(const ResultRecordView&) = 0;
    virtual void OnProblem(const ResultFileProblem&) = 0;
    /// Records in file order given as the rows the reading's ResultRowFormat wrote for them,
    /// in place of OnRecord; only a reading given a format calls it.
    virtual void OnRows(std::string_view /*rows*/, const ResultGradeCounts& /*grades*/) {}
    /// OnRows with where the rows lie: `lineOffset` moves their segment's lines to the file's,
    /// and `batchBegins` tells the first rows of a batch (see ResultRowFormat::BeginBatch).
    virtual void OnRowsAt(std::string_view rows, const ResultGradeCounts& grades,
                          std::int64_t /*lineOffset*/, bool /*batchBegins*/) {
        OnRows(rows, grades);
    }
};

/// The longest line the reader keeps; a longer one is damaged whatever it holds, and is passed
/// over without being held.
inline constexpr std::size_t kLongestResultLine = 64 * 1024;

}  // namespace radix
