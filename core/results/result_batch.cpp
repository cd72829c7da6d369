// Batches of parsed blocks: filling, passing over and giving out.
#include "core/results/result_batch.h"

namespace radix {

// Carries parsed results from a filling thread to a taking thread in reusable batches. The filler
// turns records into finished rows where it can, or into entries with their texts, and hands each
// full batch to the queue; the taker replays it to a visitor with GiveBatch and returns it through
// GiveEmpty. The queue limits how many batches are out at once, while the pool owns them and makes
// new ones when none is free. DrawFrom comes before any taking, and End closes the filling.
ResultBatch::ResultBatch() : rows(new char[kRowRoom]) {
    entries.reserve(kItems);
    texts.reserve(kBytes);
}

// Keeps the row buffer and its old bytes: only the first `rowsUsed` bytes count.
void ResultBatch::Clear() {
    entries.clear();
    texts.clear();
    rowsUsed = 0;
    last = false;
    ending = {};
}

// `made_` owns every batch for the pool's lifetime; `free_` only points to the idle ones. A batch
// comes out as it was given back, so it must be cleared before Give: the filler appends without
// clearing.
ResultBatch* ResultBatchPool::Take() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (free_.empty()) {
        return made_.emplace_back(std::make_unique<ResultBatch>()).get();
    }
    ResultBatch* batch = free_.back();
    free_.pop_back();
    return batch;
}

void ResultBatchPool::Give(ResultBatch* batch) {
    std::lock_guard<std::mutex> hold(mutex_);
    free_.push_back(batch);
}

void ResultBatchQueue::DrawFrom(ResultBatchPool& pool, std::size_t most) {
    std::lock_guard<std::mutex> hold(mutex_);
    pool_ = &pool;
    most_ = most;
}

// The pool gets the batch before `out_` falls, so that a filler let in by the lower count can find
// it there instead of making another.
void ResultBatchQueue::GiveEmpty(ResultBatch* batch) {
    pool_->Give(batch);
    {
        std::lock_guard<std::mutex> hold(mutex_);
        --out_;
    }
    // Fillers and takers wait on the same condition, so waking just one could wake the wrong side.
    changed_.notify_all();
}

void ResultBatchQueue::GiveFull(ResultBatch* batch) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        full_.push_back(batch);
        // The taker, who passes a batch on much faster than it fills, is woken for two at a
        // time: a thread's sleep and wake cost more than the rows. It is woken for one when no
        // other follows soon: the last, or when the filler will wait for an empty batch.
        wake = full_.size() >= 2 || batch->last || out_ >= most_;
    }
    if (wake) {
        changed_.notify_all();
    }
}

ResultBatch* ResultBatchQueue::TakeEmpty() {
    {
        std::unique_lock<std::mutex> hold(mutex_);
        // `out_` counts batches from TakeEmpty until GiveEmpty, full ones in the queue included.
        // With `most_` 3, a fourth call waits until one is given back.
        changed_.wait(hold, [this] { return stopped_ || out_ < most_; });
        if (stopped_) {
            return nullptr;
        }
        ++out_;
    }
    return pool_->Take();
}

// Stop does not end this wait, only a full batch does; the taker has to stop asking once it has
// seen the batch marked `last`.
ResultBatch* ResultBatchQueue::TakeFull() {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [this] { return !full_.empty(); });
    ResultBatch* batch = full_.front();
    full_.pop_front();
    return batch;
}

// Also finds a single batch for which GiveFull woke nobody.
ResultBatch* ResultBatchQueue::TryTakeFull() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (full_.empty()) {
        return nullptr;
    }
    ResultBatch* batch = full_.front();
    full_.pop_front();
    return batch;
}

void ResultBatchQueue::Stop() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
}

ResultBatchFiller::ResultBatchFiller(ResultBatchQueue& queue, const ResultRowFormat* format)
    : queue_(queue), format_(format), batch_(queue.TakeEmpty()) {
    if (batch_ == nullptr) {
        throw Stopped{};
    }
}

namespace {

std::uint32_t Append(ResultBatch& batch, std::string_view text) {
    batch.texts += text;
    return static_cast<std::uint32_t>(batch.texts.size());
}

}  // namespace

// Gives false, with nothing written, when the row could outgrow even an empty batch; OnRecord then
// stores the record's fields instead. Room is checked against the upper bound, since WriteRow is
// given no limit.
bool ResultBatchFiller::AddRow(const ResultRecordView& record) {
    const std::size_t most = format_->MostRowBytes(record);
    if (most > ResultBatch::kRowRoom) {
        return false;
    }
    if (batch_->rowsUsed + most > ResultBatch::kRowRoom) {
        HandOver();
    }
    if (batch_->rowsUsed == 0) {
        format_->BeginBatch();
    }
    char* start = batch_->rows.get() + batch_->rowsUsed;
    batch_->rowsUsed += static_cast<std::size_t>(format_->WriteRow(record, start) - start);
    // Rows that follow each other are one entry: the taker passes them on in one piece.
    std::vector<ResultBatch::Entry>& entries = batch_->entries;
    if (entries.empty() || !entries.back().isRow) {
        entries.emplace_back().isRow = true;
    }
    ResultBatch::Entry& run = entries.back();
    // For a run of rows this is an end in `rows`, not in `texts`; each further row moves it on.
    run.textEnds[0] = static_cast<std::uint32_t>(batch_->rowsUsed);
    // Grades start at 1 here: grade 2 is counted in slot 1, and GiveBatch shifts it back.
    ++run.rowGrades[static_cast<std::size_t>(record.grade - 1)];
    ++items_;
    if (batch_->Full()) {
        HandOver();
    }
    return true;
}

void ResultBatchFiller::OnRecord(const ResultRecordView& record) {
    // Ready is asked for each record until it first says yes, then no more. Records before that
    // travel as fields, so one batch can mix both kinds.
    if (format_ != nullptr && (formatting_ || (formatting_ = format_->Ready())) && AddRow(record)) {
        return;
    }
    ResultBatch::Entry& entry = batch_->entries.emplace_back();
    entry.line = record.line;
    entry.answeredCount = record.answeredCount;
    entry.correctCount = record.correctCount;
    entry.grade = record.grade;
    // Ends are running offsets into the shared `texts`: "Li", "Bo", "7a" and "x.txt" in an empty
    // batch give 2, 4, 6 and 11. Each text starts where the previous one ended.
    entry.textEnds[0] = Append(*batch_, record.surname);
    entry.textEnds[1] = Append(*batch_, record.firstName);
    entry.textEnds[2] = Append(*batch_, record.classGroup);
    entry.textEnds[3] = Append(*batch_, record.workFileName);
    ++items_;
    HandOverIfFull();
}

void ResultBatchFiller::OnProblem(const ResultFileProblem& problem) {
    ResultBatch::Entry& entry = batch_->entries.emplace_back();
    entry.isRecord = false;
    entry.line = problem.line;
    entry.firstSkipped = problem.firstSkipped;
    entry.lastSkipped = problem.lastSkipped;
    entry.textEnds[0] = Append(*batch_, problem.reason);
    ++items_;
    HandOverIfFull();
}

// The last batch goes out even without entries, because it carries `ending`. No record or problem
// may follow, as the filler then holds no batch.
void ResultBatchFiller::End(const ResultBatch::Ending& ending) {
    batch_->last = true;
    batch_->ending = ending;
    queue_.GiveFull(batch_);
    batch_ = nullptr;
}

void ResultBatchFiller::HandOverIfFull() {
    if (batch_->Full()) {
        HandOver();
    }
}

// Once given, the batch belongs to the taker and must not be touched. Stopped leaves through
// OnRecord or OnProblem and so ends the parsing that called them.
void ResultBatchFiller::HandOver() {
    queue_.GiveFull(batch_);
    batch_ = queue_.TakeEmpty();
    if (batch_ == nullptr) {
        throw Stopped{};
    }
}

void GiveBatch(const ResultBatch& batch, std::int64_t lineOffset, ResultFileVisitor& visitor) {
    std::string_view texts(batch.texts);
    ResultFileProblem problem;
    std::size_t start = 0;
    // The rows not given yet: from `rowsStart` to the last row's end, with their grades.
    std::size_t rowsStart = 0, rowsEnd = 0;
    ResultGradeCounts grades{};
    bool rowsWaiting = false;
    bool firstRows = true;
    auto giveRows = [&] {
        if (rowsWaiting) {
            visitor.OnRowsAt({batch.rows.get() + rowsStart, rowsEnd - rowsStart}, grades,
                             lineOffset, firstRows);
            firstRows = false;
            grades = {};
            rowsWaiting = false;
        }
        rowsStart = rowsEnd;
    };
    for (const ResultBatch::Entry& entry : batch.entries) {
        if (entry.isRow) {
            rowsEnd = entry.textEnds[0];
            for (std::size_t grade = 1; grade < grades.size(); ++grade) {
                grades[grade] += entry.rowGrades[grade - 1];
            }
            rowsWaiting = true;
            continue;
        }
        // Waiting rows go out before this record or problem, or the visitor would get them out of
        // order.
        giveRows();
        if (entry.isRecord) {
            std::string_view fields[ResultBatch::kTexts];
            for (std::size_t index = 0; index < ResultBatch::kTexts; ++index) {
                fields[index] = texts.substr(start, entry.textEnds[index] - start);
                start = entry.textEnds[index];
            }
            visitor.OnRecord({fields[0], fields[1], fields[2], fields[3], entry.answeredCount,
                              entry.correctCount, entry.grade, entry.line + lineOffset});
        } else {
            problem.line = entry.line + lineOffset;
            problem.reason.assign(texts.substr(start, entry.textEnds[0] - start));
            problem.firstSkipped = entry.firstSkipped + lineOffset;
            problem.lastSkipped = entry.lastSkipped + lineOffset;
            start = entry.textEnds[0];
            visitor.OnProblem(problem);
        }
    }
    // Rows at the batch's end have no later entry to push them out.
    giveRows();
}

}  // namespace radix
