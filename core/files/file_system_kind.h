#pragma once

#include <string>

// What kind of file system holds a file: whether other machines may write it too, and whether
// an fcntl lock taken on it excludes them.
namespace radix {

enum class FileSystemKind {
    Local,         ///< a disk or memory of this machine
    Fuse,          ///< FUSE: gvfs, sshfs and the like, often a share of another machine
    Smb,           ///< SMB/CIFS, SMB2/3 mounted by the kernel
    Nfs,           ///< NFS
    NinePee,       ///< 9p (Plan 9 protocol: virtual machines, WSL)
    Afs,           ///< AFS, OpenAFS, kAFS
    Ceph,          ///< CephFS
    OtherNetwork,  ///< another file system served over the network (Coda, Lustre, GlusterFS…)
};

/// The kind of file system the open file or folder `fd` is on; Local when it cannot be told.
/// Asked through the table of system calls (system_calls.h), where a test may act out a share.
FileSystemKind FileSystemKindOf(int fd);

/// The same, as the mount table (or the file system's magic number) tells it.
FileSystemKind FileSystemKindOfMount(int fd);

/// The kind of file system that holds `path` (followed through links).
FileSystemKind FileSystemKindAt(const std::string& path);

/// Whether files there may be written from other machines, whose writes an fcntl lock does not
/// exclude and whose appends need not land at the end this machine sees.
bool SharedAcrossMachines(FileSystemKind kind);

/// The kind's name as a teacher knows it, in Russian, as Windows-1251 text.
std::string FileSystemKindName(FileSystemKind kind);

}  // namespace radix
