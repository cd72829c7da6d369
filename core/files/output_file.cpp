// Writing a file the program makes for the user, never in place of a device, FIFO or folder.
#include "core/files/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/files/posix_file.h"

namespace radix {
namespace {

// What stands at `target` now: none (a file to be made), a regular file, or a refusal.
FileFailure CheckTarget(const std::string& target, struct stat& info, bool& exists) {
    exists = false;
    if (::lstat(target.c_str(), &info) != 0) {
        return errno == ENOENT ? FileFailure{} : FileFailure::System(errno);
    }
    exists = true;
    // A link left after following means a loop or a link too long to read.
    if (S_ISLNK(info.st_mode)) {
        return FileFailure::System(ELOOP);
    }
    return S_ISREG(info.st_mode) ? FileFailure{}
                                 : FileFailure::Refused(FileRefusal::NotARegularFile);
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

FileFailure WriteOutputFile(const HostPath& path, std::string_view content) {
    if (path.empty()) {
        return FileFailure::System(ENOENT);
    }
    if (path.bytes().find('\0') != std::string::npos) {
        return FileFailure::Refused(FileRefusal::NulInName);
    }
    const std::string target = FollowSymbolicLinks(path.bytes());
    const std::string folder = FolderOf(target);
    struct stat previous {};
    bool exists = false;
    if (FileFailure refused = CheckTarget(target, previous, exists); refused.failed()) {
        return refused;
    }
    std::string temporary = folder + "/.radix-XXXXXX";
    UniqueFd file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file.valid()) {
        return WriteFailureIn(folder, errno);
    }
    auto discard = [&](FileFailure failure) {
        file.Close();
        ::unlink(temporary.c_str());
        return failure;
    };
    // The file replaced keeps its mode; a new one gets what the umask leaves. A share that
    // keeps modes of its own may refuse, which costs nothing.
    [[maybe_unused]] int ignored =
        ::fchmod(file.get(), exists ? (previous.st_mode & 07777) : NewFileMode());
    if (int error = WriteAll(file.get(), content); error != 0) {
        return discard(WriteFailureIn(folder, error));
    }
    if (::fsync(file.get()) != 0) {
        return discard(WriteFailureIn(folder, errno));
    }
    if (int error = file.Close(); error != 0) {
        ::unlink(temporary.c_str());
        return WriteFailureIn(folder, error);
    }
    // Looked at again just before the rename: a FIFO or device made there meanwhile stays.
    struct stat now {};
    if (FileFailure refused = CheckTarget(target, now, exists); refused.failed()) {
        ::unlink(temporary.c_str());
        return refused;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return FileFailure::System(error);
    }
    UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.valid()) {
        ::fsync(folderFd.get());
    }
    return {};
}

}  // namespace radix
