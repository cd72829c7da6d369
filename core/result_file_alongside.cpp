// A reader thread and the caller, passing batches of parsed blocks back and forth.
#include "result_file_alongside.h"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace radix {
namespace {

constexpr std::size_t kBatches = 8;
constexpr std::size_t kItemsPerBatch = 1024;
// A batch fills at 1024 reports of ordinary size; with values near the longest line, the bytes
// end it, and the batches together stay a few mebibytes.
constexpr std::size_t kBytesPerBatch = 64 * 1024;

// A run of blocks and problems in file order, flat: the numbers of each in a small entry and
// its texts one after another in a single buffer. The reader writes it front to back and the
// caller reads it so, which is what one core handing memory to another does fastest; records
// with strings of their own cost more to fill than the parsing does. Both vectors keep their
// storage from one round to the next.
struct Batch {
    static constexpr std::size_t kTexts = 4;  // surname, first name, class, work file
    struct Entry {
        std::int64_t line = 0;  // the record's line, or the problem's
        std::int64_t firstSkipped = 0, lastSkipped = 0;
        std::int32_t answeredCount = 0, correctCount = 0;
        std::int32_t grade = 0;
        bool isRecord = true;  // a problem has one text, its reason
        std::uint32_t textEnds[kTexts] = {};
    };
    std::vector<Entry> entries;
    std::string texts;
    bool last = false;  // the reading is over; `read` and `failure` tell how it ended
    bool read = true;
    FileFailure failure;

    Batch() {
        entries.reserve(kItemsPerBatch);
        texts.reserve(kBytesPerBatch);
    }

    bool Full() const { return entries.size() >= kItemsPerBatch || texts.size() >= kBytesPerBatch; }

    void Clear() {
        entries.clear();
        texts.clear();
        last = false;
    }

    std::uint32_t Append(std::string_view text) {
        texts += text;
        return static_cast<std::uint32_t>(texts.size());
    }

    // The view of a record's entry whose texts start at `start`.
    ResultRecordView RecordAt(const Entry& entry, std::size_t start) const {
        std::string_view all(texts);
        std::string_view fields[kTexts];
        for (std::size_t index = 0; index < kTexts; ++index) {
            fields[index] = all.substr(start, entry.textEnds[index] - start);
            start = entry.textEnds[index];
        }
        return {fields[0],           fields[1],          fields[2],   fields[3],
                entry.answeredCount, entry.correctCount, entry.grade, entry.line};
    }
};

// Batches waiting for each side.
class Exchange {
public:
    void ToReader(Batch* batch) { Put(forReader_, batch); }
    void ToWriter(Batch* batch) { Put(forWriter_, batch); }
    Batch* ForReader() { return Take(forReader_); }
    Batch* ForWriter() { return Take(forWriter_); }

private:
    void Put(std::deque<Batch*>& queue, Batch* batch) {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            queue.push_back(batch);
        }
        changed_.notify_all();
    }

    Batch* Take(std::deque<Batch*>& queue) {
        std::unique_lock<std::mutex> hold(mutex_);
        changed_.wait(hold, [&queue] { return !queue.empty(); });
        Batch* batch = queue.front();
        queue.pop_front();
        return batch;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch*> forReader_;
    std::deque<Batch*> forWriter_;
};

// The reader thread's visitor: fills batches and hands them over as they fill.
class Filler : public ResultFileViewVisitor {
public:
    explicit Filler(Exchange& exchange) : exchange_(exchange), batch_(exchange.ForReader()) {}

    void OnRecord(const ResultRecordView& record) override {
        Batch::Entry& entry = batch_->entries.emplace_back();
        entry.line = record.line;
        entry.answeredCount = record.answeredCount;
        entry.correctCount = record.correctCount;
        entry.grade = record.grade;
        entry.textEnds[0] = batch_->Append(record.surname);
        entry.textEnds[1] = batch_->Append(record.firstName);
        entry.textEnds[2] = batch_->Append(record.classGroup);
        entry.textEnds[3] = batch_->Append(record.workFileName);
        HandOverIfFull();
    }

    void OnProblem(const ResultFileProblem& problem) override {
        Batch::Entry& entry = batch_->entries.emplace_back();
        entry.isRecord = false;
        entry.line = problem.line;
        entry.firstSkipped = problem.firstSkipped;
        entry.lastSkipped = problem.lastSkipped;
        entry.textEnds[0] = batch_->Append(problem.reason);
        HandOverIfFull();
    }

    void End(bool read, const FileFailure& failure) {
        batch_->last = true;
        batch_->read = read;
        batch_->failure = failure;
        exchange_.ToWriter(batch_);
    }

private:
    void HandOverIfFull() {
        if (batch_->Full()) {
            exchange_.ToWriter(batch_);
            batch_ = exchange_.ForReader();
        }
    }

    Exchange& exchange_;
    Batch* batch_;
};

}  // namespace

bool ReadResultFileAlongside(const HostPath& path, ResultFileViewVisitor& visitor,
                             FileFailure& failure) {
    std::vector<std::unique_ptr<Batch>> batches;
    Exchange exchange;
    for (std::size_t index = 0; index < kBatches; ++index) {
        batches.push_back(std::make_unique<Batch>());
        exchange.ToReader(batches.back().get());
    }
    std::thread reader([&exchange, &path] {
        Filler filler(exchange);
        FileFailure readFailure;
        bool read = false;
        try {
            read = ReadResultFile(path, filler, readFailure);
        } catch (const std::bad_alloc&) {
            // Nothing else the reading throws; out of memory, it ends as a failed read.
            readFailure = FileFailure::System(ENOMEM);
        }
        filler.End(read, readFailure);
    });
    bool read = true;
    bool last = false;
    ResultFileProblem problem;
    try {
        while (!last) {
            Batch* batch = exchange.ForWriter();
            std::size_t start = 0;
            for (const Batch::Entry& entry : batch->entries) {
                if (entry.isRecord) {
                    visitor.OnRecord(batch->RecordAt(entry, start));
                } else {
                    problem.line = entry.line;
                    problem.reason.assign(batch->texts, start, entry.textEnds[0] - start);
                    problem.firstSkipped = entry.firstSkipped;
                    problem.lastSkipped = entry.lastSkipped;
                    visitor.OnProblem(problem);
                }
                start = entry.isRecord ? entry.textEnds[Batch::kTexts - 1] : entry.textEnds[0];
            }
            last = batch->last;
            read = batch->read;
            failure = batch->failure;
            batch->Clear();
            exchange.ToReader(batch);
        }
    } catch (...) {
        // The reader thread must finish before it can be joined: let it read on to the end.
        while (!last) {
            Batch* batch = exchange.ForWriter();
            last = batch->last;
            batch->Clear();
            exchange.ToReader(batch);
        }
        reader.join();
        throw;
    }
    reader.join();
    return read;
}

}  // namespace radix
