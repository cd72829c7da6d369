// Telling a share from a local disk by its mount's file system type, or by the file system's
// magic number where the mount cannot be told.
#include "core/files/file_system_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <string_view>
#include <vector>

#include "core/files/posix_file.h"
#include "core/files/system_calls.h"
#include "core/text/cp1251.h"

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

// The kind a mount's file system type gives, as /proc/self/mountinfo names it.
FileSystemKind KindOfType(std::string_view type) {
    if (type == "fuse" || type == "fuseblk" || type.starts_with("fuse.")) {
        return FileSystemKind::Fuse;
    }
    if (type == "cifs" || type == "smb3" || type == "smbfs") {
        return FileSystemKind::Smb;
    }
    if (type == "nfs" || type == "nfs4") {
        return FileSystemKind::Nfs;
    }
    if (type == "9p") {
        return FileSystemKind::NinePee;
    }
    if (type == "afs" || type == "openafs") {
        return FileSystemKind::Afs;
    }
    if (type == "ceph") {
        return FileSystemKind::Ceph;
    }
    for (std::string_view network : {"coda", "ncpfs", "lustre", "gpfs", "orangefs", "pvfs2",
                                     "vboxsf", "ocfs2", "gfs2", "beegfs", "glusterfs"}) {
        if (type == network) {
            return FileSystemKind::OtherNetwork;
        }
    }
    return FileSystemKind::Local;
}

// One mount of this process's table: its id, its device and its file system type.
struct Mount {
    unsigned long long id = 0;
    unsigned major = 0, minor = 0;
    std::string type;
};

std::vector<Mount> ReadMountTable() {
    std::vector<Mount> mounts;
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        Mount mount;
        char device[64] = {};
        if (std::sscanf(line.c_str(), "%llu %*u %63s", &mount.id, device) != 2 ||
            std::sscanf(device, "%u:%u", &mount.major, &mount.minor) != 2) {
            continue;
        }
        size_t separator = line.find(" - ");
        if (separator == std::string::npos) {
            continue;
        }
        std::string_view rest = std::string_view(line).substr(separator + 3);
        mount.type = rest.substr(0, rest.find(' '));
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

// The type of the mount `mountId` on the device `major:minor`, from the kernel's table of this
// process's mounts: a local read, where statfs on a FUSE share is a round trip to its server
// (2 ms through gvfs). The table is read once and again only when a mount is not in it; the
// device as well as the id must match, as an id is given again after an unmount.
bool MountType(unsigned long long mountId, unsigned major, unsigned minor, std::string& type) {
    static std::mutex guard;
    static std::vector<Mount> mounts;
    std::lock_guard<std::mutex> lock(guard);
    for (int look = 0; look < 2; ++look) {
        const Mount* sameId = nullptr;
        for (const Mount& mount : mounts) {
            if (mount.id == mountId) {
                sameId = &mount;
                if (mount.major == major && mount.minor == minor) {
                    break;
                }
            }
        }
        // A table just read is the truth even where the devices differ (btrfs gives each
        // subvolume a device of its own).
        if (sameId != nullptr &&
            (look == 1 || (sameId->major == major && sameId->minor == minor))) {
            type = sameId->type;
            return !type.empty();
        }
        if (look == 0) {
            mounts = ReadMountTable();
        }
    }
    return false;
}

}  // namespace

FileSystemKind FileSystemKindOfMount(int fd) {
    // The mount is the kernel's own knowledge; the file system's cached attributes suffice.
    struct statx mount {};
    std::string type;
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID, &mount) == 0 &&
        (mount.stx_mask & STATX_MNT_ID) != 0 &&
        MountType(mount.stx_mnt_id, mount.stx_dev_major, mount.stx_dev_minor, type)) {
        return KindOfType(type);
    }
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0) {
        return FileSystemKind::Local;
    }
    return KindOfMagic(static_cast<unsigned long>(info.f_type) & 0xFFFFFFFFUL);
}

FileSystemKind FileSystemKindOf(int fd) {
    return Calls().fileSystemKind(fd);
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

}  // namespace radix
