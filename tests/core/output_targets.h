#pragma once

// The kinds of node a user may name as an output, made in a test's folder, and a node's
// identity, to tell that a refused output left it as it was.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace radix::testing {

enum class TargetKind { Regular, Missing, LinkToRegular, Fifo, CharDevice, Socket, Folder };

struct OutputTarget {
    const char* name;
    TargetKind kind;
    bool refused;  ///< not a regular file: the output must leave it alone
};

inline const std::vector<OutputTarget>& AllOutputTargets() {
    static const std::vector<OutputTarget> targets = {
        {"Regular", TargetKind::Regular, false},
        {"Missing", TargetKind::Missing, false},
        {"LinkToRegular", TargetKind::LinkToRegular, false},
        {"Fifo", TargetKind::Fifo, true},
        {"CharDevice", TargetKind::CharDevice, true},
        {"Socket", TargetKind::Socket, true},
        {"Folder", TargetKind::Folder, true},
    };
    return targets;
}

/// Makes the node at `path`; false when this machine cannot (a device needs root). A link
/// leads to `path` + ".target", a regular file. The socket's descriptor goes to `socketFd`.
inline bool MakeOutputTarget(TargetKind kind, const std::string& path, int& socketFd) {
    socketFd = -1;
    switch (kind) {
        case TargetKind::Regular:
            return static_cast<bool>(std::ofstream(path, std::ios::binary) << "old\n");
        case TargetKind::Missing:
            return true;
        case TargetKind::LinkToRegular:
            return static_cast<bool>(std::ofstream(path + ".target", std::ios::binary)
                                     << "old\n") &&
                   ::symlink((path + ".target").c_str(), path.c_str()) == 0;
        case TargetKind::Fifo:
            return ::mkfifo(path.c_str(), 0644) == 0;
        case TargetKind::CharDevice:
            // The null device's numbers, in the test's own folder.
            return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
        case TargetKind::Socket: {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            if (path.size() >= sizeof address.sun_path) {
                return false;
            }
            std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
            socketFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            return socketFd >= 0 && ::bind(socketFd, reinterpret_cast<const sockaddr*>(&address),
                                           sizeof address) == 0;
        }
        case TargetKind::Folder:
            return ::mkdir(path.c_str(), 0755) == 0;
    }
    return false;
}

/// What a node is: its type, device numbers, inode, size and time of change.
inline std::string NodeIdentity(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return "none";
    }
    return std::to_string(info.st_mode) + " " + std::to_string(info.st_rdev) + " " +
           std::to_string(info.st_ino) + " " + std::to_string(info.st_size) + " " +
           std::to_string(info.st_ctim.tv_sec) + "." + std::to_string(info.st_ctim.tv_nsec);
}

/// Whether a text holds a word of four or more Latin letters: English that reached a user.
inline bool HasLatinWord(const std::string& text) {
    size_t run = 0;
    for (char c : text) {
        run = ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) ? run + 1 : 0;
        if (run >= 4) {
            return true;
        }
    }
    return false;
}

}  // namespace radix::testing
