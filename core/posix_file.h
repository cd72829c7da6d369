#pragma once

#include <string>
#include <string_view>

// Small helpers over POSIX file descriptors, shared by the work file and the result report.
namespace radix {

/// The system's description of an error number, always in English (never translated, so it
/// stays ASCII whatever the locale).
std::string SystemErrorText(int errorNumber);

/// Owns a file descriptor and closes it.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Close(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    /// Closes now; gives 0, or the error number when closing failed.
    int Close();

private:
    int fd_ = -1;
};

/// Writes all of `data`, going on after short writes and interruptions; gives 0 or the error
/// number.
int WriteAll(int fd, std::string_view data);

}  // namespace radix
