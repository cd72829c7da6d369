// The system's own calls, and the table in force that tests may change.
#include "core/files/system_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace radix {
namespace {

int OpenFile(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

int Fallocate(int fd, int mode, off_t offset, off_t length) {
    return ::fallocate(fd, mode, offset, length);
}

// An open file description lock stays until its own descriptor is closed, whereas a process
// lock goes as soon as any descriptor of the file is closed, another reader's or a read-back's
// among them. A kernel without them (before 3.15) says EINVAL and gets the process lock.
int SetLockWithoutWaiting(int fd, struct flock* lock) {
    lock->l_pid = 0;
    if (::fcntl(fd, F_OFD_SETLK, lock) == 0) {
        return 0;
    }
    if (errno != EINVAL) {
        return -1;
    }
    return ::fcntl(fd, F_SETLK, lock);
}

constexpr SystemCalls kSystemsOwn = {
    .open = OpenFile,
    .fchmod = ::fchmod,
    .fchown = ::fchown,
    .rename = ::rename,
    .pwrite = ::pwrite,
    .ftruncate = ::ftruncate,
    .fallocate = Fallocate,
    .fsync = ::fsync,
    .close = ::close,
    .setLock = SetLockWithoutWaiting,
    .fileSystemKind = FileSystemKindOfMount,
    .blockWritten = nullptr,
};

// Constant-initialised: in place before any static constructor of another file runs.
SystemCalls inForce = kSystemsOwn;

}  // namespace

const SystemCalls& Calls() {
    return inForce;
}

const SystemCalls& SystemsOwnCalls() {
    return kSystemsOwn;
}

CallsReplacedForTesting::CallsReplacedForTesting() : previous_(inForce) {}

CallsReplacedForTesting::~CallsReplacedForTesting() {
    inForce = previous_;
}

SystemCalls* CallsReplacedForTesting::operator->() {
    return &inForce;
}

}  // namespace radix
