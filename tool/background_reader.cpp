// A reader thread and the caller, passing batches of parsed blocks back and forth.
#include "background_reader.h"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace radix::tool {
namespace {

constexpr std::size_t kBatches = 4;
constexpr std::size_t kItemsPerBatch = 1024;
constexpr std::size_t kBytesPerBatch = 1024 * 1024;

// A run of blocks and problems in file order. Its records are assigned over, not made anew,
// so that their texts keep their storage from one round to the next.
struct Batch {
    struct Item {
        bool isRecord = true;
        ResultRecord record;
        ResultFileProblem problem;
    };
    std::vector<Item> items{kItemsPerBatch};
    std::size_t count = 0;
    std::size_t bytes = 0;
    bool last = false;  // the reading is over; `read` and `failure` tell how it ended
    bool read = true;
    FileFailure failure;

    bool Full() const { return count == items.size() || bytes >= kBytesPerBatch; }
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
class Filler : public ResultFileVisitor {
public:
    explicit Filler(Exchange& exchange) : exchange_(exchange), batch_(exchange.ForReader()) {}

    void OnRecord(const ResultRecord& record) override {
        Batch::Item& item = Next();
        item.isRecord = true;
        item.record = record;
        batch_->bytes += record.student.surname.size() + record.student.firstName.size() +
                         record.student.classGroup.size() + record.workFileName.size();
        HandOverIfFull();
    }

    void OnProblem(const ResultFileProblem& problem) override {
        Batch::Item& item = Next();
        item.isRecord = false;
        item.problem = problem;
        HandOverIfFull();
    }

    void End(bool read, const FileFailure& failure) {
        batch_->last = true;
        batch_->read = read;
        batch_->failure = failure;
        exchange_.ToWriter(batch_);
    }

private:
    Batch::Item& Next() { return batch_->items[batch_->count++]; }

    void HandOverIfFull() {
        if (batch_->Full()) {
            exchange_.ToWriter(batch_);
            batch_ = exchange_.ForReader();
        }
    }

    Exchange& exchange_;
    Batch* batch_;
};

void Recycle(Batch& batch) {
    batch.count = 0;
    batch.bytes = 0;
    batch.last = false;
}

}  // namespace

bool ReadResultFileInBackground(const HostPath& path, ResultFileVisitor& visitor,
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
    try {
        while (!last) {
            Batch* batch = exchange.ForWriter();
            for (std::size_t index = 0; index < batch->count; ++index) {
                const Batch::Item& item = batch->items[index];
                if (item.isRecord) {
                    visitor.OnRecord(item.record);
                } else {
                    visitor.OnProblem(item.problem);
                }
            }
            last = batch->last;
            read = batch->read;
            failure = batch->failure;
            Recycle(*batch);
            exchange.ToReader(batch);
        }
    } catch (...) {
        // The reader thread must finish before it can be joined: let it read on to the end.
        while (!last) {
            Batch* batch = exchange.ForWriter();
            last = batch->last;
            Recycle(*batch);
            exchange.ToReader(batch);
        }
        reader.join();
        throw;
    }
    reader.join();
    return read;
}

}  // namespace radix::tool
