// Buffered output to a file descriptor.
#include "fd_output.h"

#include <sys/stat.h>

#include <cstring>

#include "core/files/posix_file.h"

namespace radix::tool {

FdOutputBuffer::FdOutputBuffer(int fd, std::size_t size)
    : fd_(fd), size_(size), buffer_(new char[size]) {
    setp(buffer_.get(), buffer_.get() + size_);
}

// Its own bytes only: the other buffer may be gone already.
FdOutputBuffer::~FdOutputBuffer() {
    WriteOwn();
}

// Calls the other buffer's WriteOwn, not its WriteHeld: two buffers may name each other, and
// WriteHeld would then recurse without end.
bool FdOutputBuffer::WriteHeld() {
    if (first_ != nullptr) {
        first_->WriteOwn();
    }
    return WriteOwn();
}

bool FdOutputBuffer::WriteOwn() {
    // Must be taken before setp, which moves the put pointer back to the start. After a failed
    // write held bytes are dropped, and `error_` keeps the first error.
    std::size_t held = static_cast<std::size_t>(pptr() - pbase());
    setp(buffer_.get(), buffer_.get() + size_);
    if (held > 0 && error_ == 0) {
        error_ = WriteAll(fd_, {buffer_.get(), held});
    }
    return error_ == 0;
}

FdOutputBuffer::int_type FdOutputBuffer::overflow(int_type c) {
    if (!WriteHeld()) {
        return traits_type::eof();
    }
    // An end-of-file argument asks only for the flush; not_eof then turns it into a value that
    // means success.
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

std::streamsize FdOutputBuffer::xsputn(const char* data, std::streamsize count) {
    auto size = static_cast<std::size_t>(count);
    if (size > static_cast<std::size_t>(epptr() - pptr())) {
        if (!WriteHeld()) {
            return 0;
        }
        // Data that would fill the whole buffer is written directly; the held bytes have just gone
        // out, so the order is kept.
        if (size >= size_) {
            error_ = WriteAll(fd_, {data, size});
            return error_ == 0 ? count : 0;
        }
    }
    std::memcpy(pptr(), data, size);
    pbump(static_cast<int>(size));
    return count;
}

int FdOutputBuffer::sync() {
    return WriteHeld() ? 0 : -1;
}

bool SameFile(int one, int other) {
    struct stat first {
    }, second{};
    // Device and inode together identify a file; a failed fstat gives false.
    return ::fstat(one, &first) == 0 && ::fstat(other, &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace radix::tool
