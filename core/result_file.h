#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "file_failure.h"
#include "host_path.h"
#include "student_info.h"

// Reading back the report blocks the program appends to a result file, one block at a time.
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

/// Receives the blocks and problems of a result file in file order, one at a time.
class ResultFileVisitor {
public:
    virtual ~ResultFileVisitor() = default;
    virtual void OnRecord(const ResultRecord&) = 0;
    virtual void OnProblem(const ResultFileProblem&) = 0;
};

/// As ResultFileVisitor, for readers of many blocks that keep only some of their texts, or
/// none: no strings are made for them.
class ResultFileViewVisitor {
public:
    virtual ~ResultFileViewVisitor() = default;
    virtual void OnRecord(const ResultRecordView&) = 0;
    virtual void OnProblem(const ResultFileProblem&) = 0;
};

/// The longest line the reader keeps; a longer one is damaged whatever it holds, and is passed
/// over without being held.
inline constexpr std::size_t kLongestResultLine = 64 * 1024;

/// Parses a result file's bytes already in memory. Lines may end in CR LF or LF. A damaged
/// block is skipped up to the next line of 60 "+" that opens a block; empty lines between
/// blocks are ignored.
void ParseResultText(std::string_view bytes, ResultFileVisitor& visitor);
void ParseResultText(std::string_view bytes, ResultFileViewVisitor& visitor);

/// Parses as ParseResultText does, but fed `pieceSize` bytes at a time, as reading a file
/// cuts it; for tests of lines and blocks cut by the read buffer's end.
void ParseResultTextInPieces(std::string_view bytes, std::size_t pieceSize,
                             ResultFileVisitor& visitor);

/// Streams the result file named by `path` through the parser in constant memory, under a
/// shared fcntl read lock (waiting a few seconds for a writer; unlocked where locks are
/// unsupported), so a block being appended is never seen half-written. Reads regular files and
/// pipes; refuses folders and devices. On failure gives false and fills `failure`; what was
/// already passed to the visitor stands.
bool ReadResultFile(const HostPath& path, ResultFileVisitor& visitor, FileFailure& failure);
bool ReadResultFile(const HostPath& path, ResultFileViewVisitor& visitor, FileFailure& failure);

}  // namespace radix
