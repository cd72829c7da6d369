/*
 * Makes a uniquely named scratch folder and writes benchmark files through raw POSIX calls. A
 * folder that cannot be made leaves its path empty, which both marks the object invalid and stops
 * the destructor from deleting anything. Each writer chains its steps with &&, so the first
 * failure skips the rest and the File destructor still closes the descriptor.
 */
#include "temp_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace radix::bench {
namespace {

// Closes the descriptor whatever happens; `Close` tells whether closing itself worked.
class File {
public:
    explicit File(int fd) : fd_(fd) {}
    ~File() { Close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    bool Close() {
        int fd = fd_;
        // Cleared before closing, so the destructor's later call finds -1 and cannot close a
        // number the system has since reused.
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as failure too; retrying it could loop for ever.
        if (written <= 0) {
            return false;
        }
        data.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

}  // namespace

TempFolder::TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = (base != nullptr && *base != '\0' ? std::string(base) : "/tmp");
    pattern += "/radix-bench-XXXXXX";
    // mkdtemp overwrites the X's in place, so `pattern` holds the real name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        error_ = "cannot make a temporary folder from " + pattern + ": " + std::strerror(errno);
        return;
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

std::string TempFolder::PathOf(std::string_view name) const {
    return path_ + "/" + std::string(name);
}

bool WriteSparseFile(const std::string& path, std::string_view head, off_t size) {
    File file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    // ftruncate sets the exact length: 48 bytes of head with a size of 1024 leave 976 that read as
    // zeros.
    return file.valid() && WriteAll(file.get(), head) && ::ftruncate(file.get(), size) == 0 &&
           file.Close();
}

bool WriteFileSynced(const std::string& path, std::string_view content) {
    File file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    return file.valid() && WriteAll(file.get(), content) && ::fsync(file.get()) == 0 &&
           file.Close();
}

}  // namespace radix::bench
