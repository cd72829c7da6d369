#include "core/files/posix_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "core/files/system_calls.h"

namespace radix {
namespace {

constexpr int kLockRetryMilliseconds = 10;

bool LocksUnsupported(int errorNumber) {
    return errorNumber == ENOLCK || errorNumber == EOPNOTSUPP || errorNumber == ENOSYS ||
           errorNumber == EINVAL;
}

}  // namespace

std::string SystemErrorText(int errorNumber) {
    const char* text = strerrordesc_np(errorNumber);
    return text != nullptr ? text : "Unknown error " + std::to_string(errorNumber);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

int UniqueFd::Close() {
    if (fd_ < 0) {
        return 0;
    }
    // Linux releases the descriptor even when close reports an error, so it is never retried.
    int result = ::close(fd_) == 0 ? 0 : errno;
    fd_ = -1;
    return result == EINTR ? 0 : result;
}

int WriteAll(int fd, std::string_view data) {
    size_t written = 0;
    return WriteAll(fd, data, written);
}

namespace {

// Writes `data` through `write(from)`, which writes some of what stands from `from` on, until
// all is written: 0, or the error number, with `written` telling how far it got.
template <typename Write>
int WriteEvery(std::string_view data, size_t& written, Write write) {
    written = 0;
    while (written < data.size()) {
        ssize_t done = write(written);
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (done == 0) {
            return EIO;
        }
        written += static_cast<size_t>(done);
    }
    return 0;
}

}  // namespace

int WriteAll(int fd, std::string_view data, size_t& written) {
    return WriteEvery(data, written, [&](size_t from) {
        return ::write(fd, data.data() + from, data.size() - from);
    });
}

int WriteAt(int fd, std::string_view data, off_t offset, size_t& written) {
    return WriteEvery(data, written, [&](size_t from) {
        return Calls().pwrite(fd, data.data() + from, data.size() - from,
                              offset + static_cast<off_t>(from));
    });
}

int WriteAt(int fd, std::string_view data, off_t offset) {
    size_t written = 0;
    return WriteAt(fd, data, offset, written);
}

int ReadAt(int fd, char* buffer, size_t size, off_t offset, size_t& got) {
    got = 0;
    while (got < size) {
        ssize_t done = ::pread(fd, buffer + got, size - got, offset + static_cast<off_t>(got));
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (done == 0) {
            break;
        }
        got += static_cast<size_t>(done);
    }
    return 0;
}

int ReadInto(int fd, char* buffer, size_t size, size_t& got) {
    got = 0;
    while (got < size) {
        ssize_t done = ::read(fd, buffer + got, size - got);
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (done == 0) {
            break;
        }
        got += static_cast<size_t>(done);
    }
    return 0;
}

int ReadToEnd(int fd, std::string& bytes, size_t largest) {
    char buffer[64 * 1024];
    for (;;) {
        size_t got = 0;
        if (int error = ReadInto(fd, buffer, sizeof buffer, got); error != 0) {
            return error;
        }
        bytes.append(buffer, got);
        if (bytes.size() > largest) {
            return EFBIG;
        }
        if (got < sizeof buffer) {
            return 0;
        }
    }
}

}  // namespace radix

namespace radix {
namespace {

constexpr int kReadFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Reads `size` bytes at `start` into `found`; false when the file ends first or a read fails.
// A descriptor opened with O_DIRECT needs its buffer, offset and length aligned.
bool ReadAligned(int fd, off_t start, size_t size, bool direct, std::string& found) {
    constexpr off_t kAlign = 4096;
    const off_t first = direct ? start - start % kAlign : start;
    const size_t skip = static_cast<size_t>(start - first);
    size_t length = skip + size;
    if (direct) {
        length += static_cast<size_t>((kAlign - static_cast<off_t>(length) % kAlign) % kAlign);
    }
    void* memory = nullptr;
    if (::posix_memalign(&memory, static_cast<size_t>(kAlign), length) != 0) {
        return false;
    }
    std::unique_ptr<char, decltype(&std::free)> buffer(static_cast<char*>(memory), &std::free);
    // A direct read that ends short of the aligned length has met the end of the file; the
    // next read would start unaligned and fail, so what was wanted counts once it is there.
    size_t got = 0;
    ReadAt(fd, buffer.get(), length, first, got);
    if (got < skip + size) {
        return false;
    }
    found.assign(buffer.get() + skip, size);
    return true;
}

}  // namespace

// Whether the bytes at `start`, read through a descriptor of their own past any cache of this
// machine, are the block. On a share, O_DIRECT takes the read to the server: this machine's
// cache holds what it wrote even where another machine has written over it since.
bool ReadsBack(int folderFd, const std::string& name, off_t start, std::string_view block,
               bool shared) {
    UniqueFd fresh;
    bool direct = shared;
    if (direct) {
        fresh = UniqueFd(::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECT | kReadFlags));
        direct = fresh.valid();
    }
    if (!fresh.valid()) {
        fresh = UniqueFd(::openat(folderFd, name.c_str(), O_RDONLY | kReadFlags));
    }
    if (!fresh.valid()) {
        return false;
    }
    if (shared) {
        // Pages a local disk holds are the disk's; only a share's client cache may be stale.
        ::posix_fadvise(fresh.get(), 0, 0, POSIX_FADV_DONTNEED);
    }
    std::string found;
    if (!ReadAligned(fresh.get(), start, block.size(), direct, found)) {
        // A share that takes O_DIRECT at open but not at reading.
        if (!direct) {
            return false;
        }
        UniqueFd plain(::openat(folderFd, name.c_str(), O_RDONLY | kReadFlags));
        if (!plain.valid() || !ReadAligned(plain.get(), start, block.size(), false, found)) {
            return false;
        }
    }
    return found == block;
}

LockOutcome LockWholeFile(int fd, short lockType, int waitMilliseconds, int& errorNumber) {
    struct flock lock {};
    lock.l_type = lockType;
    lock.l_whence = SEEK_SET;
    // Polling rather than F_SETLKW, so that the wait has an end even on a share that never
    // answers a blocked lock.
    for (int waited = 0;; waited += kLockRetryMilliseconds) {
        if (Calls().setLock(fd, &lock) == 0) {
            return LockOutcome::Locked;
        }
        errorNumber = errno;
        if (LocksUnsupported(errorNumber)) {
            return LockOutcome::Unsupported;
        }
        if (errorNumber != EACCES && errorNumber != EAGAIN && errorNumber != EINTR) {
            return LockOutcome::Failed;
        }
        if (waited >= waitMilliseconds) {
            return LockOutcome::TimedOut;
        }
        SleepMilliseconds(kLockRetryMilliseconds);
    }
}

std::string FollowSymbolicLinks(std::string path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return path;
        }
        std::string target(4096 + 1, '\0');
        ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<size_t>(length) >= target.size()) {
            return path;
        }
        target.resize(static_cast<size_t>(length));
        if (target.front() == '/') {
            path = target;
        } else {
            size_t slash = path.rfind('/');
            path = slash == std::string::npos ? target : path.substr(0, slash + 1) + target;
        }
    }
    return path;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string_view LastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void IgnoreFileSizeSignal() {
    ::signal(SIGXFSZ, SIG_IGN);
}

void SleepMilliseconds(int milliseconds) {
    timespec pause{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

}  // namespace radix
