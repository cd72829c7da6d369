// Reading a file in pieces, over its holes, on the calling thread or ahead of it.
#include "file_pieces.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace radix {

HoleSkipper::HoleSkipper(int fd) : fd_(fd) {
    struct stat info {};
    // st_blocks counts units of 512 bytes, so 8 blocks under a size of 1 MiB give 4096 < 1048576
    // and mark the file as having holes.
    enabled_ =
        ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_blocks * 512 < info.st_size;
    // With skipping on, this also puts the descriptor at offset 0 to match position_; the two must
    // move together from then on.
    FindHole();
}

std::uint64_t HoleSkipper::Skip() {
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
        // The hole runs to the end, so the file size stands in for the start of the next data and
        // the whole tail counts as skipped.
        data = ::lseek(fd_, 0, SEEK_END);
    }
    if (data < 0 || ::lseek(fd_, data, SEEK_SET) != data) {
        enabled_ = false;
        return 0;
    }
    std::uint64_t skipped = static_cast<std::uint64_t>(data) - position_;
    position_ = static_cast<std::uint64_t>(data);
    // At the end of the file this search fails and turns skipping off; the next plain read then
    // gives 0 bytes and ends the reading.
    FindHole();
    return skipped;
}

std::size_t HoleSkipper::Limit(std::size_t wanted) const {
    // With position_ at 4096 and hole_ at 10000, a wish for 65536 bytes is cut to 5904.
    if (!enabled_ || hole_ <= position_) {
        return wanted;
    }
    return static_cast<std::size_t>(std::min<std::uint64_t>(wanted, hole_ - position_));
}

void HoleSkipper::FindHole() {
    if (!enabled_) {
        return;
    }
    off_t hole = ::lseek(fd_, static_cast<off_t>(position_), SEEK_HOLE);
    // SEEK_HOLE moves the descriptor as well, so it is set back; otherwise the next read would
    // start at the hole and lose the data before it.
    if (hole < 0 || ::lseek(fd_, static_cast<off_t>(position_), SEEK_SET) < 0) {
        enabled_ = false;
        return;
    }
    hole_ = static_cast<std::uint64_t>(hole);
}

FilePiece ReadFilePiece(int fd, HoleSkipper& holes, char* buffer, std::size_t capacity) {
    FilePiece piece;
    // Skip comes before Limit, which needs the hole after this piece. A hole at the end of the
    // file arrives with `end` set and size 0, so holeBefore counts there too.
    piece.holeBefore = holes.Skip();
    piece.bytes = buffer;
    for (;;) {
        ssize_t got = ::read(fd, buffer, holes.Limit(capacity));
        if (got > 0) {
            holes.Advance(static_cast<std::uint64_t>(got));
            piece.size = static_cast<std::size_t>(got);
            return piece;
        }
        if (got == 0) {
            piece.end = true;
            return piece;
        }
        if (errno != EINTR) {
            piece.end = true;
            piece.error = errno;
            return piece;
        }
    }
}

FileReadAhead::FileReadAhead(int fd, HoleSkipper& holes) {
    for (std::unique_ptr<char[]>& buffer : buffers_) {
        buffer.reset(new char[kPieceSize]);
    }
    // The thread keeps a reference to `holes`, which must outlive this object and not be used
    // elsewhere meanwhile.
    thread_ = std::thread([this, fd, &holes] { ReadAll(fd, holes); });
}

FileReadAhead::~FileReadAhead() {
    {
        // Setting the flag under the mutex keeps the reader from missing it between its check and
        // its sleep.
        std::lock_guard<std::mutex> hold(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

FilePiece FileReadAhead::Next() {
    std::unique_lock<std::mutex> hold(mutex_);
    // Only now is the piece given out last released, which lets the reader overwrite its buffer.
    if (holding_) {
        ++taken_;
        holding_ = false;
        changed_.notify_all();
    }
    changed_.wait(hold, [this] { return read_ > taken_; });
    holding_ = true;
    return pieces_[taken_ % kPieces];
}

void FileReadAhead::ReadAll(int fd, HoleSkipper& holes) {
    for (bool end = false; !end;) {
        std::size_t slot = 0;
        {
            std::unique_lock<std::mutex> hold(mutex_);
            // The piece in the caller's hand counts as not yet taken, so it is never written.
            changed_.wait(hold, [this] { return stop_ || read_ - taken_ < kPieces; });
            if (stop_) {
                return;
            }
            slot = read_ % kPieces;
        }
        // Read without the mutex, so Next can hand out finished pieces meanwhile; the slot stays
        // out of its reach until read_ grows.
        FilePiece piece = ReadFilePiece(fd, holes, buffers_[slot].get(), kPieceSize);
        end = piece.end;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            pieces_[slot] = piece;
            ++read_;
        }
        changed_.notify_all();
    }
}

}  // namespace radix
