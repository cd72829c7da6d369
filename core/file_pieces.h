#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

// Reading a file front to back in pieces, jumping over the holes of a sparse file, and the
// same done ahead on a second thread while the caller works on the piece before.
namespace radix {

/// One read: the length of the hole passed over before it (it reads as NULs), then its bytes.
struct FilePiece {
    std::uint64_t holeBefore = 0;
    const char* bytes = nullptr;
    std::size_t size = 0;
    bool end = false;  ///< nothing follows; `error` tells whether the file ended or failed
    int error = 0;     ///< errno of a failed read
};

/// Jumps over the holes of a sparse regular file, which read as NULs: a 16 GiB file of nothing
/// takes no time rather than minutes. Where holes cannot be asked about, all is read.
class HoleSkipper {
public:
    explicit HoleSkipper(int fd);

    /// At a hole, moves past it and gives its length; 0 elsewhere.
    std::uint64_t Skip();
    /// A read stops at the next hole, so that the hole is skipped and not read.
    std::size_t Limit(std::size_t wanted) const;
    void Advance(std::uint64_t bytes) { position_ += bytes; }

private:
    void FindHole();

    int fd_;
    bool enabled_ = false;
    std::uint64_t position_ = 0;
    std::uint64_t hole_ = 0;
};

/// Reads the next piece of `fd` into `buffer`, a hole before it skipped (EINTR retried).
FilePiece ReadFilePiece(int fd, HoleSkipper& holes, char* buffer, std::size_t capacity);

/// Reads a regular file ahead on a thread of its own, a few pieces in hand: copying bytes out
/// of the page cache then overlaps the caller's work on them rather than adding to it. Only
/// for regular files, whose reads never wait for long: the thread must be joinable at once.
class FileReadAhead {
public:
    static constexpr std::size_t kPieceSize = 64 * 1024;

    /// Starts the thread; throws std::system_error when it cannot be started, and
    /// std::bad_alloc without memory for the pieces.
    FileReadAhead(int fd, HoleSkipper& holes);
    /// Stops the reading after the read under way, wherever the caller stopped taking.
    ~FileReadAhead();
    FileReadAhead(const FileReadAhead&) = delete;
    FileReadAhead& operator=(const FileReadAhead&) = delete;

    /// Waits for the next piece; its bytes stay valid until the next call. After a piece with
    /// `end`, it must not be called again.
    FilePiece Next();

private:
    static constexpr std::size_t kPieces = 4;

    void ReadAll(int fd, HoleSkipper& holes);

    std::array<std::unique_ptr<char[]>, kPieces> buffers_;
    std::array<FilePiece, kPieces> pieces_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t read_ = 0;   // pieces read so far
    std::size_t taken_ = 0;  // pieces the caller is done with
    bool holding_ = false;   // the caller has piece `taken_` in hand
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace radix
