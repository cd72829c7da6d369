// Segments of a result file parsed on worker threads, and on the caller's while it would wait
// for them, and given out in file order.
#include "core/results/segmented_reading.h"
#include "core/files/posix_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "core/results/result_batch.h"
#include "core/results/result_parser.h"

namespace radix {
namespace {

constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t kChunk = 256 * 1024;
// The look for a segment's start reads little at a time: it normally ends within a block.
constexpr std::size_t kStartChunk = 4 * 1024;
constexpr std::size_t kBatchesPerSegment = 3;

// Reads up to `size` bytes at `offset`: the count, 0 at the end, or -1 with errno.
ssize_t ReadUpTo(int fd, char* buffer, std::size_t size, std::uint64_t offset) {
    std::size_t got = 0;
    if (int error = ReadAt(fd, buffer, size, static_cast<off_t>(offset), got); error != 0) {
        errno = error;
        return -1;
    }
    return static_cast<ssize_t>(got);
}

// Finds, in bytes read front to back, the first place at or after a given offset that follows
// an empty line (LF LF, or LF CR LF): where a segment may begin.
class SegmentStartFinder {
public:
    // Looks in the `size` bytes at `data`, which lie at `offset` in the file; kNone if the
    // place is not among them.
    std::uint64_t Find(const char* data, std::size_t size, std::uint64_t offset,
                       std::uint64_t from) {
        // A line feed before `from - 1` cannot end the empty line.
        std::size_t index = 0;
        if (from > offset + 1) {
            index = static_cast<std::size_t>(std::min<std::uint64_t>(size, from - offset - 1));
        }
        while (index < size) {
            const void* found = std::memchr(data + index, '\n', size - index);
            if (found == nullptr) {
                break;
            }
            const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - data);
            const char last = at >= 1 ? data[at - 1] : last_;
            const char beforeLast = at >= 2 ? data[at - 2] : at == 1 ? last_ : beforeLast_;
            if (last == '\n' || (last == '\r' && beforeLast == '\n')) {
                Seen(data, at + 1);
                return offset + at + 1;
            }
            index = at + 1;
        }
        Seen(data, size);
        return kNone;
    }

private:
    // The bytes of `data` before `end` have been looked at: the last two of all seen are kept.
    void Seen(const char* data, std::size_t end) {
        if (end >= 2) {
            beforeLast_ = data[end - 2];
            last_ = data[end - 1];
        } else if (end == 1) {
            beforeLast_ = last_;
            last_ = data[0];
        }
    }

    char beforeLast_ = 0, last_ = 0;
};

// Gives blocks and problems on, their lines moved by an offset, passing over the first few:
// for the segments parsed again on from where the one before stopped, whose first blocks and
// problems have been given already.
class ShiftingVisitor final : public ResultFileVisitor {
public:
    ShiftingVisitor(ResultFileVisitor& visitor, std::int64_t lineOffset, std::uint64_t given)
        : visitor_(visitor), lineOffset_(lineOffset), toPass_(given) {}

    void OnRecord(const ResultRecordView& record) override {
        if (Pass()) {
            return;
        }
        ResultRecordView shifted = record;
        shifted.line += lineOffset_;
        visitor_.OnRecord(shifted);
    }
    void OnProblem(const ResultFileProblem& problem) override {
        if (Pass()) {
            return;
        }
        shifted_ = problem;
        shifted_.line += lineOffset_;
        shifted_.firstSkipped += lineOffset_;
        shifted_.lastSkipped += lineOffset_;
        visitor_.OnProblem(shifted_);
    }

private:
    bool Pass() {
        if (toPass_ == 0) {
            return false;
        }
        --toPass_;
        return true;
    }

    ResultFileVisitor& visitor_;
    std::int64_t lineOffset_;
    std::uint64_t toPass_;
    ResultFileProblem shifted_;
};

// Feeds the bytes from `begin` up to `end` (kNone: to the end of the file) to `parser`.
bool FeedRange(int fd, std::uint64_t begin, std::uint64_t end, ResultStreamParser& parser,
               char* buffer, int& error) {
    for (std::uint64_t offset = begin; offset < end;) {
        std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, end - offset));
        ssize_t got = ReadUpTo(fd, buffer, wanted, offset);
        if (got < 0) {
            error = errno;
            return false;
        }
        if (got == 0) {
            break;
        }
        parser.Feed({buffer, static_cast<std::size_t>(got)});
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

// The segments' threads and the caller's, which gives out what they parsed, and parses the
// next segment itself rather than wait for theirs: so no core waits, and one worker beside the
// caller keeps two cores parsing with no third thread to wake.
class SegmentedReading {
public:
    SegmentedReading(int fd, std::uint64_t size, std::uint64_t segmentSize, unsigned workers,
                     const ResultRowFormat* format)
        : fd_(fd),
          format_(format),
          segmentSize_(std::max<std::uint64_t>(segmentSize, 1)),
          segments_((size + segmentSize_ - 1) / segmentSize_),
          // A segment for each parser, the workers and this thread, one being given out, and
          // one more, so that the workers go on while this thread takes in the first reports.
          slots_(std::max(workers, 1u) + 3) {
        own_.DrawFrom(pool_);
        for (std::size_t index = 0; index < slots_.size(); ++index) {
            Slot& slot = slots_[index];
            slot.segment = index;
            slot.queue.DrawFrom(pool_, kBatchesPerSegment);
        }
        threads_.reserve(workers);
        try {
            for (unsigned index = 0; index < std::max(workers, 1u); ++index) {
                threads_.emplace_back([this] { Work(); });
            }
        } catch (const std::system_error&) {
            // The workers take the segments in turn, so those that started do the work of all;
            // with none, the caller reads in order.
            if (threads_.empty()) {
                throw;
            }
        }
    }

    ~SegmentedReading() { StopAndJoin(); }

    bool GiveAll(ResultFileVisitor& visitor, FileFailure& failure) {
        ownBuffer_.reset(new char[kChunk]);
        std::int64_t lineOffset = 0;
        // Set while the segments' own parses cannot be trusted: the parse that goes on from
        // the last segment that did not end between blocks.
        struct Catching {
            Catching(ResultFileVisitor& visitor, std::int64_t lineOffset, std::uint64_t given)
                : shifting(visitor, lineOffset, given), parser(shifting), lineOffset(lineOffset) {}
            ShiftingVisitor shifting;
            ResultStreamParser parser;
            std::int64_t lineOffset;
        };
        std::optional<Catching> catching;
        int error = 0;
        for (std::uint64_t segment = 0; segment < segments_; ++segment) {
            Slot& slot = slots_[segment % slots_.size()];
            if (ClaimedHere(segment)) {
                ownSegments_.push_back(segment);
                ParseSegment(segment, own_, ownBuffer_);
            }
            const bool parsedHere = !ownSegments_.empty() && ownSegments_.front() == segment;
            if (parsedHere) {
                ownSegments_.pop_front();
            }
            ResultBatchQueue& queue = parsedHere ? own_ : slot.queue;
            ResultBatch::Ending ending;
            for (bool last = false; !last;) {
                ResultBatch* batch = parsedHere ? own_.TakeFull() : TakeFullOrParse(slot.queue);
                last = batch->last;
                if (last) {
                    ending = batch->ending;
                }
                if (!catching) {
                    GiveBatch(*batch, lineOffset, visitor);
                }
                batch->Clear();
                queue.GiveEmpty(batch);
            }
            {
                std::lock_guard<std::mutex> hold(mutex_);
                slot.segment = segment + slots_.size();
                given_ = segment + 1;
            }
            changed_.notify_all();
            if (!ending.read) {
                failure = ending.failure;
                return false;
            }
            if (ending.begin == ending.end) {
                continue;  // no place for a segment to begin in its bytes: the one before took them
            }
            if (!catching && ending.betweenBlocks) {
                lineOffset += ending.lines;
                continue;
            }
            if (!catching) {
                // Its end is open: parsed again, with what it gave passed over, to go on from.
                catching.emplace(visitor, lineOffset, ending.items);
            }
            if (!FeedRange(fd_, ending.begin, ending.end, catching->parser, ownBuffer_.get(),
                           error)) {
                failure = FileFailure::System(error);
                return false;
            }
            if (catching->parser.BetweenBlocks()) {
                lineOffset = catching->lineOffset + catching->parser.lines();
                catching.reset();
            }
        }
        if (catching) {
            catching->parser.Finish();
        }
        return true;
    }

private:
    // Whether `segment` may be parsed now, under `mutex_`. While the format is not ready, its
    // records must be given one by one and its rows written on the calling thread: a segment
    // then waits until the one before it is being given, rather than be parsed far ahead, as
    // the format will most likely be ready by its turn.
    bool MayParse(std::uint64_t segment) const {
        return format_ == nullptr || segment <= given_ + 1 || format_->Ready();
    }

    // Whether `segment`, the next to be given out, was still free and is now this thread's.
    bool ClaimedHere(std::uint64_t segment) {
        std::lock_guard<std::mutex> hold(mutex_);
        if (stopped_ || next_ != segment) {
            return false;
        }
        ++next_;
        return true;
    }

    // The next full batch of `queue`, a worker's; while there is none, the next segment is
    // parsed here, if its slot is free, as a worker would.
    ResultBatch* TakeFullOrParse(ResultBatchQueue& queue) {
        for (;;) {
            if (ResultBatch* batch = queue.TryTakeFull()) {
                return batch;
            }
            std::uint64_t segment = 0;
            {
                std::lock_guard<std::mutex> hold(mutex_);
                if (stopped_ || next_ >= segments_ ||
                    slots_[next_ % slots_.size()].segment != next_ || !MayParse(next_)) {
                    break;
                }
                segment = next_++;
            }
            ownSegments_.push_back(segment);
            ParseSegment(segment, own_, ownBuffer_);
        }
        return queue.TakeFull();
    }

    struct Slot {
        std::uint64_t segment = 0;  // the segment it is for; written under `mutex_`
        ResultBatchQueue queue;
    };

    void Work() {
        // Kept from one segment to the next: its pages are mapped and in the cache.
        std::unique_ptr<char[]> buffer;
        for (;;) {
            std::uint64_t segment = 0;
            {
                std::unique_lock<std::mutex> hold(mutex_);
                if (stopped_ || next_ >= segments_) {
                    return;
                }
                segment = next_++;
                Slot& slot = slots_[segment % slots_.size()];
                changed_.wait(hold, [this, &slot, segment] {
                    return stopped_ || (slot.segment == segment && MayParse(segment));
                });
                if (stopped_) {
                    return;
                }
            }
            try {
                ParseSegment(segment, slots_[segment % slots_.size()].queue, buffer);
            } catch (const ResultBatchFiller::Stopped&) {
                return;
            }
        }
    }

    // Parses a segment into `queue`'s batches, reading through `buffer`, made when not yet.
    void ParseSegment(std::uint64_t segment, ResultBatchQueue& queue,
                      std::unique_ptr<char[]>& buffer) {
        ResultBatchFiller filler(queue, format_);
        ResultBatch::Ending ending;
        try {
            if (!buffer) {
                buffer.reset(new char[kChunk]);
            }
            ParseSegment(segment, buffer.get(), filler, ending);
        } catch (const std::bad_alloc&) {
            ending.read = false;
            ending.failure = FileFailure::System(ENOMEM);
        }
        filler.End(ending);
    }

    void ParseSegment(std::uint64_t segment, char* buffer, ResultBatchFiller& filler,
                      ResultBatch::Ending& ending) {
        SegmentStartFinder finder;
        const std::uint64_t from = segment * segmentSize_;
        const std::uint64_t until = from + segmentSize_;
        std::uint64_t begin = 0;
        if (segment > 0) {
            // Its own bytes, from the three before them, hold where it begins, or it has none.
            begin = kNone;
            for (std::uint64_t offset = from >= 3 ? from - 3 : 0; offset < until;) {
                std::size_t wanted =
                    static_cast<std::size_t>(std::min<std::uint64_t>(kStartChunk, until - offset));
                ssize_t got = ReadUpTo(fd_, buffer, wanted, offset);
                if (got <= 0) {
                    if (got < 0) {
                        ending.read = false;
                        ending.failure = FileFailure::System(errno);
                    }
                    break;
                }
                begin = finder.Find(buffer, static_cast<std::size_t>(got), offset, from);
                if (begin != kNone) {
                    break;
                }
                offset += static_cast<std::uint64_t>(got);
            }
            if (begin == kNone || begin >= until) {
                ending.begin = ending.end = 0;
                return;
            }
        }
        ResultStreamParser parser(filler);
        std::uint64_t end = kNone;
        for (std::uint64_t offset = begin; end == kNone;) {
            if (Stopped()) {
                throw ResultBatchFiller::Stopped{};
            }
            ssize_t got = ReadUpTo(fd_, buffer, kChunk, offset);
            if (got < 0) {
                ending.read = false;
                ending.failure = FileFailure::System(errno);
                return;
            }
            if (got == 0) {
                break;
            }
            std::size_t taken = static_cast<std::size_t>(got);
            // It ends where the next segment that has a beginning begins.
            end = finder.Find(buffer, taken, offset, until);
            if (end != kNone) {
                taken = static_cast<std::size_t>(end - offset);
            }
            parser.Feed({buffer, taken});
            offset += taken;
        }
        ending.begin = begin;
        ending.end = end;
        ending.lines = parser.lines();
        ending.items = filler.items();
        ending.betweenBlocks = parser.BetweenBlocks();
    }

    bool Stopped() {
        std::lock_guard<std::mutex> hold(mutex_);
        return stopped_;
    }

    void StopAndJoin() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
        for (Slot& slot : slots_) {
            slot.queue.Stop();
        }
        for (std::thread& thread : threads_) {
            if (thread.joinable()) {
                thread.join();
            }
        }
        threads_.clear();
    }

    const int fd_;
    const ResultRowFormat* const format_;
    const std::uint64_t segmentSize_;
    const std::uint64_t segments_;
    // Declared before the queues that draw from it, so that it is gone after them.
    ResultBatchPool pool_;
    std::vector<Slot> slots_;
    // The segments parsed on the caller's thread, in order, and their batches, which it never
    // waits for.
    std::deque<std::uint64_t> ownSegments_;
    ResultBatchQueue own_;
    std::unique_ptr<char[]> ownBuffer_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t next_ = 0;   // the next segment to be taken by a thread
    std::uint64_t given_ = 0;  // the segments given out
    bool stopped_ = false;
};

}  // namespace

std::optional<bool> ReadInSegments(int fd, std::uint64_t size, std::uint64_t segmentSize,
                                   unsigned workers, const ResultRowFormat* format,
                                   ResultFileVisitor& visitor, FileFailure& failure) {
    std::optional<SegmentedReading> reading;
    try {
        reading.emplace(fd, size, segmentSize, workers, format);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    return reading->GiveAll(visitor, failure);
}

}  // namespace radix
