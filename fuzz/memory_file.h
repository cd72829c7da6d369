#pragma once

// A file in memory reached through /proc, so that a reader under fuzzing goes through open
// and read like on a disk file, and nothing is left behind when the fuzzer stops on a crash.

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace radix::fuzzing {

class MemoryFile {
public:
    explicit MemoryFile(const char* name) : fd_(::memfd_create(name, MFD_CLOEXEC)) {
        if (fd_ < 0) {
            __builtin_trap();
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }

    // Makes the file hold exactly `bytes`.
    void Store(std::string_view bytes) {
        if (::ftruncate(fd_, 0) != 0) {
            __builtin_trap();
        }
        off_t offset = 0;
        while (!bytes.empty()) {
            ssize_t written = ::pwrite(fd_, bytes.data(), bytes.size(), offset);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                __builtin_trap();
            }
            bytes.remove_prefix(static_cast<size_t>(written));
            offset += written;
        }
    }

    // ASCII, so it is the same in Windows-1251.
    const std::string& path() const { return path_; }

private:
    int fd_;
    std::string path_;
};

}  // namespace radix::fuzzing
