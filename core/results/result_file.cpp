// Opening a result file and reading it: in segments on worker threads when it is large enough
// to split, else plainly front to back on the calling thread, jumping over the holes of a
// sparse file.
#include "core/results/result_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <thread>

#include "core/files/cores.h"
#include "core/files/posix_file.h"
#include "core/results/result_parser.h"
#include "core/results/segmented_reading.h"

namespace radix {
namespace {

constexpr int kLockWaitMilliseconds = 5000;
constexpr std::size_t kReadChunk = 64 * 1024;
// Each worker holds a few batches and a read buffer; more than this many bring little.
constexpr unsigned kMostWorkers = 6;

// Waits for the shared lock a few seconds; the descriptor blocks again, for the reading.
bool OpenForReading(const HostPath& path, UniqueFd& file, FileFailure& failure) {
    struct stat info {};
    if (!OpenResultFileForReading(path, file, info, failure)) {
        return false;
    }
    int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        failure = FileFailure::System(errno);
        return false;
    }
    int lockError = 0;
    switch (LockWholeFile(file.get(), F_RDLCK, kLockWaitMilliseconds, lockError)) {
        case LockOutcome::Locked:
        case LockOutcome::Unsupported:
            return true;
        case LockOutcome::TimedOut:
            failure = FileFailure::Refused(FileRefusal::LockTimedOut);
            return false;
        case LockOutcome::Failed:
            failure = FileFailure::System(lockError);
            return false;
    }
    return false;
}

// Jumps over the holes of a sparse regular file, which read as NULs: a 16 GiB file of nothing
// takes no time rather than minutes. Where holes cannot be asked about, all is read.
class HoleSkipper {
public:
    explicit HoleSkipper(int fd, bool sparse) : fd_(fd), enabled_(sparse) { FindHole(); }

    // At a hole, moves past it and gives its length; 0 elsewhere.
    std::uint64_t Skip() {
        if (!enabled_ || position_ != hole_) {
            return 0;
        }
        off_t data = ::lseek(fd_, static_cast<off_t>(position_), SEEK_DATA);
        if (data < 0) {
            // ENXIO: nothing but the hole up to the end. Anything else: read on plainly.
            if (errno != ENXIO) {
                enabled_ = false;
                ::lseek(fd_, static_cast<off_t>(position_), SEEK_SET);
                return 0;
            }
            data = ::lseek(fd_, 0, SEEK_END);
        }
        if (data < 0 || ::lseek(fd_, data, SEEK_SET) != data) {
            enabled_ = false;
            return 0;
        }
        std::uint64_t skipped = static_cast<std::uint64_t>(data) - position_;
        position_ = static_cast<std::uint64_t>(data);
        FindHole();
        return skipped;
    }

    // A read stops at the next hole, so that the hole is skipped and not read.
    std::size_t Limit(std::size_t wanted) const {
        if (!enabled_ || hole_ <= position_) {
            return wanted;
        }
        return static_cast<std::size_t>(std::min<std::uint64_t>(wanted, hole_ - position_));
    }

    void Advance(std::uint64_t bytes) { position_ += bytes; }

private:
    void FindHole() {
        if (!enabled_) {
            return;
        }
        off_t hole = ::lseek(fd_, static_cast<off_t>(position_), SEEK_HOLE);
        if (hole < 0 || ::lseek(fd_, static_cast<off_t>(position_), SEEK_SET) < 0) {
            enabled_ = false;
            return;
        }
        hole_ = static_cast<std::uint64_t>(hole);
    }

    int fd_;
    bool enabled_;
    std::uint64_t position_ = 0;
    std::uint64_t hole_ = 0;
};

// The plain path, for what is not worth splitting or cannot be split without reading holes:
// front to back through one parser on the calling thread.
bool ReadInOrder(int fd, bool sparse, ResultFileVisitor& visitor, FileFailure& failure) {
    ResultStreamParser parser(visitor);
    HoleSkipper holes(fd, sparse);
    std::unique_ptr<char[]> buffer(new char[kReadChunk]);
    for (;;) {
        if (std::uint64_t hole = holes.Skip(); hole > 0) {
            parser.PassOver(hole);
        }
        std::size_t got = 0;
        if (int error = ReadInto(fd, buffer.get(), holes.Limit(kReadChunk), got); error != 0) {
            failure = FileFailure::System(error);
            return false;
        }
        if (got == 0) {
            break;
        }
        holes.Advance(got);
        parser.Feed({buffer.get(), got});
    }
    parser.Finish();
    return true;
}

}  // namespace

void ParseResultText(std::string_view bytes, ResultFileVisitor& visitor) {
    ResultStreamParser parser(visitor);
    parser.Feed(bytes);
    parser.Finish();
}

void ParseResultTextInPieces(std::string_view bytes, std::size_t pieceSize,
                             ResultFileVisitor& visitor) {
    ResultStreamParser parser(visitor);
    while (!bytes.empty()) {
        std::size_t size = std::min(pieceSize, bytes.size());
        parser.Feed(bytes.substr(0, size));
        bytes.remove_prefix(size);
    }
    parser.Finish();
}

// Opens without waiting for a writer, and refuses at once what is not a regular file: a FIFO
// may wait for a writer without end, or be held open by one that never ends; a device such as
// /dev/zero never ends.
bool OpenResultFileForReading(const HostPath& path, UniqueFd& file, struct stat& info,
                              FileFailure& failure) {
    if (path.bytes().find('\0') != std::string::npos) {
        failure = FileFailure::Refused(FileRefusal::NulInName);
        return false;
    }
    file = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.valid() || ::fstat(file.get(), &info) != 0) {
        failure = FileFailure::System(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        failure = FileFailure::System(EISDIR);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        failure = FileFailure::Refused(FileRefusal::NotARegularFile);
        return false;
    }
    return true;
}

bool ReadResultFile(const HostPath& path, ResultFileVisitor& visitor, FileFailure& failure,
                    const ResultReading& reading) {
    UniqueFd file;
    if (!OpenForReading(path, file, failure)) {
        return false;
    }
    return ReadOpenResultFile(file.get(), visitor, failure, reading);
}

bool OpenResultFileUnderReadLock(const HostPath& path, UniqueFd& file, FileFailure& failure) {
    return OpenForReading(path, file, failure);
}

bool ReadOpenResultFile(int fd, ResultFileVisitor& visitor, FileFailure& failure,
                        const ResultReading& reading) {
    struct stat info {};
    if (::lseek(fd, 0, SEEK_SET) != 0 || ::fstat(fd, &info) != 0) {
        failure = FileFailure::System(errno);
        return false;
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    const bool sparse = info.st_blocks * 512 < info.st_size;
    const std::uint64_t segmentSize = std::max<std::uint64_t>(reading.segmentSize, 1);
    if (sparse || size <= segmentSize) {
        return ReadInOrder(fd, sparse, visitor, failure);
    }
    // The calling thread parses too: one worker fewer than the cores keeps each busy. More
    // would only crowd them: six workers on two cores took 1.4 times as long as one.
    const unsigned spareCores = CoresToRunOn() - 1;
    const unsigned workers =
        std::min({reading.workers > 0 ? reading.workers : spareCores, spareCores, kMostWorkers});
    if (workers == 0) {
        return ReadInOrder(fd, false, visitor, failure);
    }
    if (std::optional<bool> read =
            ReadInSegments(fd, size, segmentSize, workers, reading.format, visitor, failure)) {
        return *read;
    }
    return ReadInOrder(fd, false, visitor, failure);
}

}  // namespace radix
