// Telling a share from a local disk by the file system's magic number.
#include "file_system_kind.h"

#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "cp1251.h"
#include "posix_file.h"

namespace radix {
namespace {

// The magic numbers of <linux/magic.h> and of file systems kept outside the kernel's tree,
// written out so the build needs no kernel headers.
FileSystemKind KindOfMagic(unsigned long magic) {
    switch (magic) {
        case 0x65735546:  // FUSE, also fuseblk
            return FileSystemKind::Fuse;
        case 0x517B:      // smbfs
        case 0xFF534D42:  // cifs
        case 0xFE534D42:  // smb2, smb3
            return FileSystemKind::Smb;
        case 0x6969:  // nfs
            return FileSystemKind::Nfs;
        case 0x01021997:  // v9fs
            return FileSystemKind::NinePee;
        case 0x5346414F:  // afs
        case 0x6B414653:  // kafs
            return FileSystemKind::Afs;
        case 0x00C36400:  // ceph
            return FileSystemKind::Ceph;
        case 0x73757245:  // coda
        case 0x564C:      // ncpfs
        case 0x0BD00BD0:  // lustre
        case 0x47504653:  // gpfs
        case 0x20030528:  // orangefs
        case 0x786F4256:  // vboxsf
        case 0x7461636F:  // ocfs2
        case 0x01161970:  // gfs2
        case 0x013111A8:  // ibrix
        case 0x19830326:  // fhgfs, BeeGFS
            return FileSystemKind::OtherNetwork;
        default:
            return FileSystemKind::Local;
    }
}

FileSystemKind AskTheSystem(int fd) {
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0) {
        return FileSystemKind::Local;
    }
    return KindOfMagic(static_cast<unsigned long>(info.f_type) & 0xFFFFFFFFUL);
}

FileSystemKindCall kindCall = AskTheSystem;

}  // namespace

FileSystemKind FileSystemKindOf(int fd) {
    return kindCall(fd);
}

FileSystemKind FileSystemKindAt(const std::string& path) {
    UniqueFd file(::open(path.c_str(), O_PATH | O_CLOEXEC));
    return file.valid() ? FileSystemKindOf(file.get()) : FileSystemKind::Local;
}

bool SharedAcrossMachines(FileSystemKind kind) {
    return kind != FileSystemKind::Local;
}

std::string FileSystemKindName(FileSystemKind kind) {
    const char* name = "";
    switch (kind) {
        case FileSystemKind::Local:
            name = "локальный диск";
            break;
        case FileSystemKind::Fuse:
            name = "FUSE (сетевая папка через gvfs, sshfs и т. п.)";
            break;
        case FileSystemKind::Smb:
            name = "сетевая папка SMB/CIFS";
            break;
        case FileSystemKind::Nfs:
            name = "сетевая папка NFS";
            break;
        case FileSystemKind::NinePee:
            name = "общая папка 9p";
            break;
        case FileSystemKind::Afs:
            name = "сетевая папка AFS";
            break;
        case FileSystemKind::Ceph:
            name = "сетевая папка CephFS";
            break;
        case FileSystemKind::OtherNetwork:
            name = "сетевая файловая система";
            break;
    }
    return Utf8ToCp1251(name);
}

FileSystemKindCall ReplaceFileSystemKindCallForTesting(FileSystemKindCall call) {
    FileSystemKindCall previous = kindCall;
    kindCall = call != nullptr ? call : AskTheSystem;
    return previous;
}

}  // namespace radix
