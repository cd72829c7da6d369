#pragma once

#include <cstddef>
#include <memory>
#include <streambuf>

// Buffered output straight to a file descriptor, for the tool's standard output and errors.
namespace radix::tool {

/// A stream buffer that writes to `fd` in large writes: a table of a hundred thousand rows,
/// or as many messages, costs a few hundred writes rather than several per line.
class FdOutputBuffer : public std::streambuf {
public:
    explicit FdOutputBuffer(int fd, std::size_t size = 64 * 1024);
    ~FdOutputBuffer() override;
    FdOutputBuffer(const FdOutputBuffer&) = delete;
    FdOutputBuffer& operator=(const FdOutputBuffer&) = delete;

    /// Whenever this buffer writes, `other`'s bytes go out first, so that messages and rows
    /// written to two descriptors keep roughly the order they were made in.
    void WriteFirst(FdOutputBuffer* other) { first_ = other; }

    /// The error number of the first failed write, or 0.
    int error() const { return error_; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize count) override;
    int sync() override;

private:
    // Writes what is held, `first_`'s bytes before; false once a write has failed.
    bool WriteHeld();
    bool WriteOwn();

    int fd_;
    std::size_t size_;
    std::unique_ptr<char[]> buffer_;
    FdOutputBuffer* first_ = nullptr;
    int error_ = 0;
};

/// True when two descriptors lead to the same file, as a terminal or "2>&1" makes them: one
/// buffer then keeps the exact order.
bool SameFile(int one, int other);

}  // namespace radix::tool
