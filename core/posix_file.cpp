/*
 * Puts error numbers into words, gives a descriptor one owner, and writes a text out to its end.
 * Close and WriteAll return 0 or an errno value, which SystemErrorText can describe.
 */
#include "posix_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace radix {

std::string SystemErrorText(int errorNumber) {
    const char* text = strerrordesc_np(errorNumber);
    return text != nullptr ? text : "Unknown error " + std::to_string(errorNumber);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // Without this test, assigning an object to itself would close its descriptor and lose it.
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
    while (!data.empty()) {
        ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (written == 0) {
            // No progress on data that is not empty: an error here, since going on could loop
            // forever.
            return EIO;
        }
        data.remove_prefix(static_cast<size_t>(written));
    }
    return 0;
}

}  // namespace radix
