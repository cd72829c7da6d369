// The system's own file calls, and the place where tests put others.
#include "core/files/file_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace radix {
namespace {

// A wrapper is needed because open is variadic, and its address does not fit a pointer with three
// fixed parameters.
int OpenFile(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

int Fallocate(int fd, int mode, off_t offset, off_t length) {
    return ::fallocate(fd, mode, offset, length);
}

FileCalls calls = SystemFileCalls();

}  // namespace

FileCalls SystemFileCalls() {
    // Values go by position, in the order of FileCalls' members; fsync and close have the same
    // type, so swapping them would still compile.
    return {OpenFile,    ::fchmod,  ::fchown, ::rename, ::pwrite,
            ::ftruncate, Fallocate, ::fsync,  ::close};
}

const FileCalls& Calls() {
    return calls;
}

// Nothing locks the table, so swap it while no other thread makes file calls, and put the returned
// one back afterwards.
FileCalls ReplaceFileCallsForTesting(const FileCalls& replacement) {
    FileCalls previous = calls;
    calls = replacement;
    return previous;
}

bool RefusedByShare(int errorNumber) {
    return errorNumber == EOPNOTSUPP || errorNumber == ENOTSUP || errorNumber == EPERM;
}

}  // namespace radix
