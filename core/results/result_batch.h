#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/file_failure.h"
#include "core/results/result_record.h"

// Parsed blocks and problems in batches, passed from a parsing thread to the
// caller's and back.
namespace radix {

/// A run of blocks and problems in file order, flat: the numbers of each in a small entry and
/// its texts one after another in a single buffer. The reader writes it front to back and the
/// caller reads it so, which is what one core handing memory to another does fastest; records
/// with strings of their own cost more to fill than the parsing does. Both vectors keep their
/// storage from one round to the next.
struct ResultBatch {
    static constexpr std::size_t kItems = 2048;
    // A batch fills at 2048 reports of ordinary size; with values near the longest line, the
    // bytes end it, and the batches together stay a few mebibytes.
    static constexpr std::size_t kBytes = 192 * 1024;
    static constexpr std::size_t kTexts = 4;  // surname, first name, class, work file
    // Rows written by a format: a batch is full past kBytes of them, and a row that does not
    // fit the room left goes to the next batch; one longer than all of it goes as a record.
    // The rows of a 1 MiB segment of ordinary reports fit one batch: a segment then touches
    // the memory of one.
    static constexpr std::size_t kRowBytes = kBytes;
    static constexpr std::size_t kRowRoom = kRowBytes + 64 * 1024;

    struct Entry {
        std::int64_t line = 0;  // the record's line, or the problem's
        std::int64_t firstSkipped = 0, lastSkipped = 0;
        std::int32_t answeredCount = 0, correctCount = 0;
        std::int32_t grade = 0;
        bool isRecord = true;  // a problem has one text, its reason
        // Records given as their rows, one after another: the rows end at textEnds[0] of
        // `rows`, and `rowGrades` counts them by grade (1 to 5 at 0 to 4).
        bool isRow = false;
        std::uint32_t textEnds[kTexts] = {};
        std::array<std::uint32_t, 5> rowGrades = {};
    };

    /// Set on the last batch of a reading: how it ended, and for a stretch of a file read on
    /// its own, where the stretch lay and how its parse ended.
    struct Ending {
        bool read = true;
        FileFailure failure;
        std::uint64_t begin = 0, end = 0;  ///< the stretch's bytes
        std::int64_t lines = 0;            ///< the lines it ended
        std::uint64_t items = 0;           ///< the blocks and problems it gave
        bool betweenBlocks = true;         ///< it ended between blocks
    };

    std::vector<Entry> entries;
    std::string texts;
    std::unique_ptr<char[]> rows;  // kRowRoom bytes, `rowsUsed` of them written
    std::size_t rowsUsed = 0;
    bool last = false;
    Ending ending;

    ResultBatch();
    bool Full() const {
        return entries.size() >= kItems || texts.size() >= kBytes || rowsUsed >= kRowBytes;
    }
    void Clear();
};

/// The batches of a reading that no queue is using, shared by its queues: the one given back
/// last is taken first, as its memory is the likeliest to be in the cache and mapped, so that
/// a reading touches the memory of the few batches it has in use at once, not of all it may.
class ResultBatchPool {
public:
    /// A batch given back, or a new one when there is none.
    ResultBatch* Take();
    void Give(ResultBatch* batch);

private:
    std::mutex mutex_;
    std::vector<ResultBatch*> free_;
    std::vector<std::unique_ptr<ResultBatch>> made_;
};

/// Batches passed both ways between one thread that fills them and one that takes them in,
/// the empty ones drawn from a pool.
class ResultBatchQueue {
public:
    /// Empty batches come from `pool`, at most `most` out of it at a time for this queue: a
    /// filler then waits for the taker to give one back. A queue filled and emptied on one
    /// thread, which must never wait for itself, has no such bound.
    void DrawFrom(ResultBatchPool& pool,
                  std::size_t most = std::numeric_limits<std::size_t>::max());
    void GiveEmpty(ResultBatch* batch);
    void GiveFull(ResultBatch* batch);
    /// Waits while the queue has its most out; none once stopped.
    ResultBatch* TakeEmpty();
    ResultBatch* TakeFull();
    /// A full batch if one waits, else none.
    ResultBatch* TryTakeFull();
    /// Wakes and refuses a filler waiting for an empty batch.
    void Stop();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<ResultBatch*> full_;
    ResultBatchPool* pool_ = nullptr;
    std::size_t most_ = 0;
    std::size_t out_ = 0;  // the batches taken from the pool and not given back
    bool stopped_ = false;
};

/// A reading thread's visitor: fills batches from `queue` and hands them over as they fill;
/// with `format`, once it is ready, records are kept as the rows it writes.
class ResultBatchFiller final : public ResultFileVisitor {
public:
    /// Thrown when the queue has been stopped: the reading is to end at once.
    struct Stopped {};

    explicit ResultBatchFiller(ResultBatchQueue& queue, const ResultRowFormat* format = nullptr);

    void OnRecord(const ResultRecordView& record) override;
    void OnProblem(const ResultFileProblem& problem) override;
    /// Hands over the last batch, with how the reading ended.
    void End(const ResultBatch::Ending& ending);
    std::uint64_t items() const { return items_; }

private:
    void HandOverIfFull();
    void HandOver();
    // Keeps the record as its row; false when the row is longer than a batch holds.
    bool AddRow(const ResultRecordView& record);

    ResultBatchQueue& queue_;
    const ResultRowFormat* format_;
    bool formatting_ = false;  // the format was found ready
    ResultBatch* batch_;
    std::uint64_t items_ = 0;
};

/// Gives a batch's blocks and problems to `visitor`, their line numbers moved on by
/// `lineOffset`; rows next to each other go in one OnRows.
void GiveBatch(const ResultBatch& batch, std::int64_t lineOffset, ResultFileVisitor& visitor);

}  // namespace radix
