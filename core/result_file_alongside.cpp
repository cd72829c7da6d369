// A reader thread, or several, and the caller, passing batches of parsed blocks back and forth.
#include "result_file_alongside.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <new>
#include <thread>

#include "result_batch.h"
#include "result_file_segments.h"
#include "result_stream.h"

namespace radix {
namespace {

constexpr std::size_t kBatches = 8;
// A file of some mebibytes is parsed in segments of this size on several threads, where the
// machine has the cores; parsing is what takes the time.
constexpr std::uint64_t kSegmentSize = 1024 * 1024;

// Parse threads to spare besides the caller's, or 0 where the machine has too few cores for
// more than one.
unsigned SegmentThreads(unsigned most) {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores >= 3 ? std::min(cores - 1, most) : 0;
}

bool ReadOnOneThread(int fd, ResultFileViewVisitor& visitor, FileFailure& failure) {
    std::array<ResultBatch, kBatches> batches;
    ResultBatchQueue queue;
    for (ResultBatch& batch : batches) {
        queue.GiveEmpty(&batch);
    }
    std::thread reader([&queue, fd] {
        ResultBatchFiller filler(queue);
        ResultBatch::Ending ending;
        try {
            ending.read = ReadOpenResultFile(fd, filler, ending.failure);
        } catch (const std::bad_alloc&) {
            // Nothing else the reading throws; out of memory, it ends as a failed read.
            ending.read = false;
            ending.failure = FileFailure::System(ENOMEM);
        }
        filler.End(ending);
    });
    bool last = false;
    ResultBatch::Ending ending;
    try {
        while (!last) {
            ResultBatch* batch = queue.TakeFull();
            // Known before the visitor is called, since it may throw.
            last = batch->last;
            ending = batch->ending;
            GiveBatch(*batch, 0, visitor);
            batch->Clear();
            queue.GiveEmpty(batch);
        }
    } catch (...) {
        // The reader thread must finish before it can be joined: let it read on to the end.
        while (!last) {
            ResultBatch* batch = queue.TakeFull();
            last = batch->last;
            batch->Clear();
            queue.GiveEmpty(batch);
        }
        reader.join();
        throw;
    }
    reader.join();
    failure = ending.failure;
    return ending.read;
}

}  // namespace

bool ReadResultFileAlongside(const HostPath& path, ResultFileViewVisitor& visitor,
                             FileFailure& failure, unsigned mostParseThreads) {
    UniqueFd file;
    if (!OpenResultFile(path, file, failure)) {
        return false;
    }
    struct stat info {};
    const unsigned threads = SegmentThreads(mostParseThreads);
    // A sparse file is read in order, which jumps over its holes.
    if (threads > 0 && ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::uint64_t>(info.st_size) >= 4 * kSegmentSize &&
        info.st_blocks * 512 >= info.st_size) {
        return ReadResultFileInSegments(file.get(), static_cast<std::uint64_t>(info.st_size),
                                        kSegmentSize, threads, visitor, failure);
    }
    return ReadOnOneThread(file.get(), visitor, failure);
}

}  // namespace radix
