#pragma once

#include <sys/types.h>

// The system calls through which a work file is saved, replaceable so that tests can act out
// a share that refuses some of them, or a disk that fails midway.
namespace radix {

struct FileCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*fchmod)(int fd, mode_t mode);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*rename)(const char* from, const char* to);
    ssize_t (*pwrite)(int fd, const void* data, size_t size, off_t offset);
    int (*ftruncate)(int fd, off_t length);
    int (*fallocate)(int fd, int mode, off_t offset, off_t length);
    int (*fsync)(int fd);
    int (*close)(int fd);
};

/// The calls in force: the system's own unless a test replaced them.
const FileCalls& Calls();

/// The system's own calls.
FileCalls SystemFileCalls();

/// Puts `calls` in place; gives the previous ones.
FileCalls ReplaceFileCallsForTesting(const FileCalls& calls);

/// Whether a share refused an operation that a local disk grants to the file's owner: it
/// cannot keep modes or owners (gvfs, many FUSE file systems), or opens only for a fresh write.
bool RefusedByShare(int errorNumber);

}  // namespace radix
