// The reading thread and the window's thread, passing batches of reports back and forth.
#include "results_reader.h"

#include <array>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace radix::ui {
namespace {

constexpr std::size_t kBatchCount = 4;
constexpr std::size_t kBatchReports = 2048;
constexpr std::size_t kBatchTextBytes = 1024 * 1024;  // a bound however long the texts are

struct PackedReport {
    std::array<std::uint32_t, 4> textEnds{};  // where each text ends in `Batch::texts`
    std::int32_t answeredCount = 0;
    std::int32_t correctCount = 0;
    int grade = 0;
    std::int64_t line = 0;
};

// Reports and problems in file order: each problem comes after the reports before it.
// Cleared, never freed, so its storage serves from one round to the next.
struct Batch {
    std::string texts;
    std::vector<PackedReport> reports;
    std::vector<std::pair<std::size_t, ResultFileProblem>> problems;
    bool last = false;  // the reading is over; `read` and `failure` tell how
    bool read = false;
    FileFailure failure;

    Batch() {
        texts.reserve(kBatchTextBytes + 4 * kLongestResultLine);
        reports.reserve(kBatchReports);
    }
    bool Full() const { return reports.size() >= kBatchReports || texts.size() >= kBatchTextBytes; }
    void Clear() {
        texts.clear();
        reports.clear();
        problems.clear();
        last = false;
    }
};

// Empty batches for the reader and full ones for the caller, under one lock.
class Exchange {
public:
    void Give(bool toReader, Batch* batch) {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            (toReader ? empty_ : full_).push_back(batch);
        }
        changed_.notify_all();
    }
    Batch* Take(bool forReader) {
        std::deque<Batch*>& queue = forReader ? empty_ : full_;
        std::unique_lock<std::mutex> hold(mutex_);
        changed_.wait(hold, [&queue] { return !queue.empty(); });
        Batch* batch = queue.front();
        queue.pop_front();
        return batch;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch*> empty_, full_;
};

class Packer final : public ResultFileVisitor {
public:
    explicit Packer(Exchange& exchange) : exchange_(exchange), batch_(exchange.Take(true)) {}

    void OnRecord(const ResultRecord& record) override {
        PackedReport packed;
        const std::string* texts[4] = {&record.student.surname, &record.student.firstName,
                                       &record.student.classGroup, &record.workFileName};
        for (std::size_t index = 0; index < 4; ++index) {
            batch_->texts += *texts[index];
            packed.textEnds[index] = static_cast<std::uint32_t>(batch_->texts.size());
        }
        packed.answeredCount = record.answeredCount;
        packed.correctCount = record.correctCount;
        packed.grade = record.grade;
        packed.line = record.line;
        batch_->reports.push_back(packed);
        HandOverIfFull();
    }
    void OnProblem(const ResultFileProblem& problem) override {
        batch_->problems.emplace_back(batch_->reports.size(), problem);
        HandOverIfFull();
    }
    void End(bool read, const FileFailure& failure) {
        batch_->last = true;
        batch_->read = read;
        batch_->failure = failure;
        exchange_.Give(false, batch_);
    }

private:
    void HandOverIfFull() {
        if (batch_->Full() || batch_->problems.size() >= kBatchReports) {
            exchange_.Give(false, batch_);
            batch_ = exchange_.Take(true);
        }
    }

    Exchange& exchange_;
    Batch* batch_;
};

void Unpack(const Batch& batch, ReportViewVisitor& visitor) {
    auto problem = batch.problems.begin();
    for (std::size_t index = 0; index <= batch.reports.size(); ++index) {
        for (; problem != batch.problems.end() && problem->first == index; ++problem) {
            visitor.OnProblem(problem->second);
        }
        if (index == batch.reports.size()) {
            break;
        }
        const PackedReport& packed = batch.reports[index];
        std::string_view texts[4];
        std::uint32_t begin = index == 0 ? 0 : batch.reports[index - 1].textEnds[3];
        for (std::size_t text = 0; text < 4; ++text) {
            texts[text] =
                std::string_view(batch.texts).substr(begin, packed.textEnds[text] - begin);
            begin = packed.textEnds[text];
        }
        visitor.OnReport({texts[0], texts[1], texts[2], texts[3], packed.answeredCount,
                          packed.correctCount, packed.grade, packed.line});
    }
}

}  // namespace

bool ReadResultFileAlongside(const HostPath& path, ReportViewVisitor& visitor,
                             FileFailure& failure) {
    std::array<Batch, kBatchCount> batches;
    Exchange exchange;
    for (Batch& batch : batches) {
        exchange.Give(true, &batch);
    }
    std::thread reader([&exchange, &path] {
        Packer packer(exchange);
        FileFailure readFailure;
        bool read = false;
        try {
            read = ReadResultFile(path, packer, readFailure);
        } catch (const std::bad_alloc&) {
            // Nothing else the reading throws; out of memory, it ends as a failed read.
            readFailure = FileFailure::System(ENOMEM);
        }
        packer.End(read, readFailure);
    });
    bool read = false;
    std::exception_ptr thrown;
    for (bool last = false; !last;) {
        Batch* batch = exchange.Take(false);
        last = batch->last;
        // Once the visitor has thrown, the reader runs on to its end unheard, to be joined.
        if (!thrown) {
            try {
                Unpack(*batch, visitor);
            } catch (...) {
                thrown = std::current_exception();
            }
            read = batch->read;
            failure = batch->failure;
        }
        batch->Clear();
        exchange.Give(true, batch);
    }
    reader.join();
    if (thrown) {
        std::rethrow_exception(thrown);
    }
    return read;
}

}  // namespace radix::ui
