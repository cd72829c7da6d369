// One report, one file: written under a temporary name in the report folder, read back, then
// renamed to the name readers take.
#include "core/report/report_in_folder.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "core/files/posix_file.h"
#include "core/report/report_folder.h"

namespace radix {
namespace {

constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// gvfs finishes a write to the server only after the close has returned (about 100 ms seen):
// a report read back at once may not be there yet.
constexpr int kReadBackLooks = 30;
constexpr auto kReadBackPause = std::chrono::milliseconds(50);

// Errors that say this folder takes no new entries from this user, as against a failure of
// the share: the result file itself may still take the report.
bool RefusesNewEntries(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

// Opens the report folder, making it first when missing: the folder is there for every report
// but the class's first, so it is opened before anything is made, one round trip to the server.
// Gives 0, or the error number with `unusable` set when the folder cannot be made or what
// stands under its name is no folder.
int OpenReportFolder(int folderFd, const std::string& name, UniqueFd& out, bool& unusable) {
    unusable = false;
    constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | kOpenFlags;
    for (int attempt = 0; attempt < 3; ++attempt) {
        out = UniqueFd(::openat(folderFd, name.c_str(), kFolderFlags));
        if (out.valid()) {
            return 0;
        }
        const int error = errno;
        if (error == ENOTDIR || error == ELOOP) {
            unusable = true;
            return error;
        }
        if (error != ENOENT) {
            unusable = RefusesNewEntries(error);
            return error;
        }
        if (::mkdirat(folderFd, name.c_str(), 0700) == 0) {
            out = UniqueFd(::openat(folderFd, name.c_str(), kFolderFlags));
            struct stat parent {};
            if (out.valid() && ::fstat(folderFd, &parent) == 0) {
                // A share may refuse to change modes; the folder then has what it gives.
                [[maybe_unused]] int ignored =
                    ::fchmod(out.get(), NewReportFolderMode(parent.st_mode));
            }
            return out.valid() ? 0 : errno;
        }
        const int made = errno;
        // Made by a classmate a moment ago (sshfs says EPERM for that, as for any refusal):
        // opened again.
        if (made != EEXIST && !RefusesNewEntries(made)) {
            return made;
        }
        if (RefusesNewEntries(made)) {
            out = UniqueFd(::openat(folderFd, name.c_str(), kFolderFlags));
            if (out.valid()) {
                return 0;
            }
            unusable = true;
            return made;
        }
    }
    return EEXIST;
}

// What a report file is made with: readable by the teacher whoever made it. Only a umask that
// takes read bits away costs a change of mode, a round trip to the server.
constexpr mode_t kReportMode = 0644;

// The umask is read where the kernel shows it, a local read, rather than set and set back,
// which would race with the other threads' files; unknown, the mode is set every time.
bool UmaskKeepsReportsReadable() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("Umask:")) {
            return (kReportMode & std::stoul(line.substr(6), nullptr, 8)) == 0;
        }
    }
    return false;
}

// A full share that says EIO (sshfs does) is called full, as the student can act on that.
int FullOr(int folderFd, int error) {
    struct statvfs space {};
    if (error == EIO && ::fstatvfs(folderFd, &space) == 0 && space.f_bavail == 0) {
        return ENOSPC;
    }
    return error;
}

// Reads the report back past this machine's cache, giving a share that finishes its writes
// after the close the time it takes.
bool ReadBackPatiently(int folderFd, const std::string& name, std::string_view block) {
    for (int look = 0; look < kReadBackLooks; ++look) {
        if (look > 0) {
            std::this_thread::sleep_for(kReadBackPause);
        }
        if (ReadsBack(folderFd, name, 0, block, true)) {
            return true;
        }
    }
    return false;
}

// Renames without replacing: a report under the final name already is another's, or this
// one sent before. Gives 0, EEXIST, or the error number.
int RenameWithoutReplacing(int folderFd, const std::string& from, const std::string& to) {
    if (::renameat2(folderFd, from.c_str(), folderFd, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    int error = errno;
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) {
        return error;
    }
    // A share without the flag: the check and the rename are two steps, but the final names
    // hold a random part that no other machine draws.
    struct stat there {};
    if (::fstatat(folderFd, to.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
        return EEXIST;
    }
    return ::renameat(folderFd, from.c_str(), folderFd, to.c_str()) == 0 ? 0 : errno;
}

FolderSave Failed(FileFailure& failure, FileFailure reason) {
    failure = reason;
    return FolderSave::Failed;
}

}  // namespace

unsigned NewReportFolderMode(unsigned parentMode) {
    unsigned mode = S_IRWXU | (parentMode & (S_ISGID | S_ISVTX));
    if ((parentMode & S_IWGRP) != 0) {
        mode |= S_IRWXG;
    }
    if ((parentMode & S_IWOTH) != 0) {
        mode |= S_IRWXO;
    }
    return mode;
}

FolderSave SaveReportInFolder(int folderFd, const std::string& resultName, std::string_view block,
                              std::string& reportName, FileFailure& failure) {
    UniqueFd folder;
    bool unusable = false;
    if (int error = OpenReportFolder(folderFd, ReportFolderName(resultName), folder, unusable);
        error != 0) {
        if (unusable) {
            return FolderSave::Unusable;
        }
        return Failed(failure, FileFailure::System(error));
    }
    const std::string temporary = TemporaryReportName(NewUniquePart());
    UniqueFd file(::openat(folder.get(), temporary.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | kOpenFlags, kReportMode));
    if (!file.valid()) {
        const int error = errno;
        if (RefusesNewEntries(error)) {
            return FolderSave::Unusable;
        }
        return Failed(failure, FileFailure::System(FullOr(folder.get(), error)));
    }
    if (!UmaskKeepsReportsReadable()) {
        [[maybe_unused]] int ignored = ::fchmod(file.get(), kReportMode);
    }
    int error = WriteAll(file.get(), block);
    if (error == 0 && ::fsync(file.get()) != 0) {
        error = errno;
    }
    // A share may tell of a failed write only when the file is closed.
    if (int closeError = file.Close(); error == 0) {
        error = closeError;
    }
    auto removeTemporary = [&] { ::unlinkat(folder.get(), temporary.c_str(), 0); };
    if (error != 0) {
        removeTemporary();
        return Failed(failure, FileFailure::System(FullOr(folder.get(), error)));
    }
    if (!ReadBackPatiently(folder.get(), temporary, block)) {
        removeTemporary();
        return Failed(failure, FileFailure::Refused(FileRefusal::NotReadBack));
    }
    std::string& finalName = reportName;
    for (int attempt = 0;; ++attempt) {
        error = RenameWithoutReplacing(folder.get(), temporary, finalName);
        if (error != EEXIST) {
            break;
        }
        if (ReadsBack(folder.get(), finalName, 0, block, true)) {
            // Sent before, by a save that was given up on while the share was slow.
            removeTemporary();
            return FolderSave::Saved;
        }
        if (attempt == 3) {
            break;
        }
        finalName = ReportFileName(block, ::time(nullptr), NewUniquePart());
    }
    if (error != 0) {
        removeTemporary();
        return Failed(failure, FileFailure::System(error));
    }
    // The rename is the server's own act on the bytes read back: the report now stands under
    // its final name there.
    return FolderSave::Saved;
}

}  // namespace radix
