// Appending a report block to a result file, on a local disk or on a share that many machines
// write at once: under locks, at the end the server holds, read back before it counts as saved.
#include "core/report/result_append.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "core/files/file_system_kind.h"
#include "core/files/folder_walk.h"
#include "core/files/posix_file.h"
#include "core/files/system_calls.h"
#include "core/report/locked_result_file.h"
#include "core/report/report_folder.h"
#include "core/report/report_in_folder.h"
#include "core/report/report_layout.h"
#include "core/text/cp1251.h"

namespace radix {
namespace {

// A block that another machine wrote over is written once more at the new end.
constexpr int kWriteTries = 2;
// gvfs finishes a write to the server only after the close has returned (about 100 ms seen):
// a block read back too soon is not there yet, and writing it again would leave it twice.
// It is looked for this many times, this far apart, before it counts as written over.
constexpr int kReadBackLooks = 30;
constexpr auto kReadBackPause = std::chrono::milliseconds(50);
constexpr auto kTakenOverPause = std::chrono::milliseconds(1500);

// The name as a student may read it in the message: control bytes would garble the box.
std::string ShownName(const HostPath& file) {
    std::string shown = Cp1251FromHostPath(file);
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return shown;
}

ResultReportError Failure(const HostPath& file, FileFailure failure) {
    return ResultReportError(Utf8ToCp1251("Не удалось записать результат в файл \"") +
                                 ShownName(file) + "\": " + FileFailureReason(failure),
                             failure);
}

ResultReportError SystemFailure(const HostPath& file, int errorNumber) {
    return Failure(file, FileFailure::System(errorNumber));
}

bool IsHidden(std::string_view component) {
    return !component.empty() && component.front() == '.' && component != "." && component != "..";
}

bool HasHiddenComponent(std::string_view path) {
    for (size_t start = 0; start <= path.size();) {
        size_t slash = path.find('/', start);
        size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (IsHidden(path.substr(start, end - start))) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// The folder and name of the file that a result name finally stands for, with the folder
// resolved, so that what is checked is what is opened. Gives 0 or the failure.
FileFailure ResolveResultFile(const HostPath& file, std::string& folderPath, std::string& name) {
    if (file.empty()) {
        return FileFailure::System(ENOENT);
    }
    if (file.bytes().find('\0') != std::string::npos) {
        return FileFailure::Refused(FileRefusal::NulInName);
    }
    if (file.bytes().size() >= PATH_MAX) {
        return FileFailure::System(ENAMETOOLONG);
    }
    if (HasHiddenComponent(file.bytes())) {
        return FileFailure::Refused(FileRefusal::HiddenName);
    }
    std::string target = FollowSymbolicLinks(file.bytes());
    name = LastComponent(target);
    char folder[PATH_MAX];
    if (::realpath(FolderOf(target).c_str(), folder) == nullptr) {
        return FileFailure::System(errno);
    }
    if (IsHidden(name) || IsHidden(LastComponent(folder))) {
        return FileFailure::Refused(FileRefusal::HiddenName);
    }
    if (name.empty() || name == "." || name == "..") {
        return FileFailure::System(EISDIR);
    }
    folderPath = folder;
    return {};
}

// The folder, opened without following a link: one put into the path since it was resolved
// is refused, so that a report never lands where the path did not lead.
FileFailure OpenResolvedFolder(const std::string& folderPath, UniqueFd& folder) {
    int error = OpenFolderWithoutLinks(folderPath, folder);
    if (error == ELOOP || error == ENOTDIR) {
        return FileFailure::Refused(FileRefusal::PathChanged);
    }
    return error == 0 ? FileFailure{} : FileFailure::System(error);
}

// Whether a file that already has content begins with a report's first line.
FileFailure CheckBeginsAsResultFile(int fd, off_t size) {
    if (size == 0) {
        return {};
    }
    const std::string expected = ReportLayout().border + "\r\n";
    std::string start(expected.size(), '\0');
    size_t got = 0;
    if (int error = ReadAt(fd, start.data(), start.size(), 0, got); error != 0) {
        return FileFailure::System(error);
    }
    if (got != expected.size() || start != expected) {
        return FileFailure::Refused(FileRefusal::NotAResultFile);
    }
    return {};
}

// Not blocking, so that a FIFO put in the file's place cannot hang the window, and never
// through a link.
constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

mode_t ModeForNewFile(int folderFd, mode_t created) {
    struct stat folder {};
    return ::fstat(folderFd, &folder) == 0 ? NewResultFileMode(folder.st_mode, created) : created;
}

// Opens the result file for appending, making it when missing. An existing file is never
// emptied; two machines making it at once both end up appending to the one file. Read access
// lets the file be checked; a share may make result files write-only, so that students cannot
// read each other's results. Gives 0 or the error number.
int OpenForAppending(int folderFd, const std::string& name, UniqueFd& out, bool& readable) {
    int error = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        bool removedMeanwhile = false;
        for (int access : {O_RDWR, O_WRONLY}) {
            readable = access == O_RDWR;
            out = UniqueFd(::openat(folderFd, name.c_str(),
                                    access | O_APPEND | O_CREAT | O_EXCL | kOpenFlags, 0666));
            if (out.valid()) {
                struct stat made {};
                if (::fstat(out.get(), &made) == 0) {
                    // A share may refuse to change modes; the file then has what it gives.
                    [[maybe_unused]] int ignored =
                        ::fchmod(out.get(), ModeForNewFile(folderFd, made.st_mode & 0777));
                }
                return 0;
            }
            error = errno;
            // The file is there already, or was made by another machine a moment ago (sshfs
            // tells so with EPERM), or the folder takes no new files but holds this one.
            if (error == EEXIST || error == EPERM || error == EACCES) {
                out = UniqueFd(::openat(folderFd, name.c_str(), access | O_APPEND | kOpenFlags));
                if (out.valid()) {
                    return 0;
                }
                if (errno == ENOENT) {
                    removedMeanwhile = error == EEXIST;
                    break;
                }
                error = errno;
            }
            // Only a file this user may not read is worth opening write-only.
            if (error != EACCES) {
                break;
            }
        }
        if (!removedMeanwhile) {
            return error;
        }
    }
    return error;
}

// The end of the file as the server has it: a share's client may give a size it cached while
// another of its descriptors was open, so the size is asked of the server, and what lies
// beyond it is read too.
bool ServerEnd(int fd, off_t& end) {
    struct statx asked {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &asked) == 0 &&
        (asked.stx_mask & STATX_SIZE) != 0) {
        end = static_cast<off_t>(asked.stx_size);
    } else {
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            return false;
        }
        end = info.st_size;
    }
    char buffer[4096];
    for (size_t got = sizeof buffer; got == sizeof buffer; end += static_cast<off_t>(got)) {
        if (int error = ReadAt(fd, buffer, sizeof buffer, end, got); error != 0) {
            errno = error;
            return false;
        }
    }
    return true;
}

// The descriptors a block is written onto a share through, opened under the lock, and the end
// the server held once they were open.
struct ShareWrite {
    UniqueFd reader;
    UniqueFd writer;
    bool appending = false;  // the writer appends: the share writes nowhere else
    off_t start = 0;
};

int OpenAtServerEnd(int folderFd, const std::string& name, ShareWrite& write) {
    write.reader = UniqueFd(::openat(folderFd, name.c_str(), O_RDONLY | kOpenFlags));
    if (!write.reader.valid()) {
        return errno;
    }
    write.writer = UniqueFd(::openat(folderFd, name.c_str(), O_RDWR | kOpenFlags));
    write.appending = false;
    if (!write.writer.valid()) {
        // gvfs writes a file only from its start or at the end it found when opening it.
        if (!RefusedByShare(errno)) {
            return errno;
        }
        write.writer = UniqueFd(::openat(folderFd, name.c_str(), O_WRONLY | O_APPEND | kOpenFlags));
        write.appending = true;
        if (!write.writer.valid()) {
            return errno;
        }
    }
    return ServerEnd(write.reader.get(), write.start) ? 0 : errno;
}

// Where the next block goes, in `start`. On a share, this machine's idea of the file may be
// old: the block goes at the end the server holds now, through descriptors opened under the
// lock. On a local disk O_APPEND puts it at the end at once. Gives 0 or the error number.
int FindEnd(int out, bool shared, int folderFd, const std::string& name, ShareWrite& onShare,
            off_t& start) {
    if (shared) {
        int error = OpenAtServerEnd(folderFd, name, onShare);
        start = onShare.start;
        return error;
    }
    struct stat info {};
    if (::fstat(out, &info) != 0) {
        return errno;
    }
    start = info.st_size;
    return 0;
}

// Writes the block at `start` and syncs it, telling in `start` where O_APPEND put it and in
// `written` how much reached the file. Gives 0 or the error number.
int WriteBlock(int out, bool shared, ShareWrite& onShare, std::string_view block, off_t& start,
               size_t& written) {
    const int writer = shared ? onShare.writer.get() : out;
    int error = shared && !onShare.appending ? WriteAt(writer, block, start, written)
                                             : WriteAll(writer, block, written);
    if (!shared) {
        off_t after = ::lseek(writer, 0, SEEK_CUR);
        if (after >= static_cast<off_t>(written)) {
            start = after - static_cast<off_t>(written);
        }
    }
    if (error == 0 && ::fsync(writer) != 0) {
        error = errno;
    }
    // A share may tell of a failed write only when the file is closed.
    if (int closeError = onShare.writer.Close(); error == 0) {
        error = closeError;
    }
    return error;
}

enum class Found { Whole, WrittenOver, UnderAnotherHolder };

// Whether the block written at `start` stands there, read back past this machine's cache.
Found LookForBlock(int folderFd, const std::string& name, off_t start, std::string_view block,
                   bool shared, ShareLock& lock) {
    bool readBack = ReadsBack(folderFd, name, start, block, shared);
    for (int look = 1; !readBack && shared && look < kReadBackLooks; ++look) {
        std::this_thread::sleep_for(kReadBackPause);
        readBack = ReadsBack(folderFd, name, start, block, shared);
    }
    if (!readBack) {
        return Found::WrittenOver;
    }
    if (!lock.StillHeld()) {
        // Taken over while this block was written: the new holder may have found the same
        // end. What it writes there shows within its own write's time.
        std::this_thread::sleep_for(kTakenOverPause);
        if (!ReadsBack(folderFd, name, start, block, shared)) {
            return Found::UnderAnotherHolder;
        }
    }
    return Found::Whole;
}

// A partial block would glue itself to the next report and spoil it, so it is cut off, but
// only when that is certainly ours alone: under a lock that every writer of the file sees,
// and when the file, looked at afresh, holds just what was there and some of what we wrote.
// Anything else is left for the reader to skip. A cut that fails leaves the partial block; the
// write's error is still the one to show, since it is the cause.
void CutBackPartialBlock(int folderFd, const std::string& name, off_t start, size_t written,
                         bool lockedForEveryone) {
    if (!lockedForEveryone || written == 0) {
        return;
    }
    UniqueFd fresh(::openat(folderFd, name.c_str(), O_RDWR | kOpenFlags));
    off_t end = 0;
    // A share may have taken fewer bytes than its client said were written.
    if (fresh.valid() && ServerEnd(fresh.get(), end) && end > start &&
        end <= start + static_cast<off_t>(written)) {
        [[maybe_unused]] int ignored = ::ftruncate(fresh.get(), start);
    }
}

}  // namespace

mode_t NewResultFileMode(mode_t folderMode, mode_t created) {
    mode_t mode = (created & 0777) | S_IRUSR | S_IWUSR;
    if ((folderMode & S_IWGRP) != 0) {
        mode |= S_IRGRP | S_IWGRP;
    }
    if ((folderMode & S_IWOTH) != 0) {
        mode |= S_IROTH | S_IWOTH;
    }
    return mode;
}

ResultFileFolder OpenResultFileFolder(const HostPath& file) {
    ResultFileFolder opened = OpenFolderOfResultFile(file);
    CheckResultFileKind(opened, file);
    return opened;
}

ResultFileFolder OpenFolderOfResultFile(const HostPath& file) {
    ResultFileFolder opened;
    if (FileFailure failure = ResolveResultFile(file, opened.folderPath, opened.name);
        failure != FileFailure{}) {
        throw Failure(file, failure);
    }
    if (FileFailure failure = OpenResolvedFolder(opened.folderPath, opened.folder);
        failure != FileFailure{}) {
        throw Failure(file, failure);
    }
    return opened;
}

void CheckResultFileKind(const ResultFileFolder& opened, const HostPath& file) {
    struct stat info {};
    if (::fstatat(opened.folder.get(), opened.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(info.st_mode)) {
        throw S_ISDIR(info.st_mode)
            ? SystemFailure(file, EISDIR)
            : Failure(file,
                      FileFailure::Refused(S_ISLNK(info.st_mode) ? FileRefusal::PathChanged
                                                                 : FileRefusal::NotARegularFile));
    }
}

ResultReportError ResultFileFailure(const HostPath& file, FileFailure failure) {
    return Failure(file, failure);
}

LockedResultFile::LockedResultFile(const ResultFileFolder& folder, const HostPath& shownFile,
                                   int waitMilliseconds)
    : folderFd_(folder.folder.get()), name_(folder.name), shownFile_(shownFile) {
    const HostPath& file = shownFile_;
    if (int error = OpenForAppending(folderFd_, name_, out_, readable_); error != 0) {
        switch (error) {
            case ENXIO:  // a FIFO that nobody reads
                throw Failure(file, FileFailure::Refused(FileRefusal::NotARegularFile));
            case ELOOP:  // a link put in the file's place since its name was resolved
                throw Failure(file, FileFailure::Refused(FileRefusal::PathChanged));
            default:
                throw SystemFailure(file, error);
        }
    }
    struct stat info {};
    if (::fstat(out_.get(), &info) != 0) {
        throw SystemFailure(file, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        throw Failure(file, FileFailure::Refused(FileRefusal::NotARegularFile));
    }
    // The fcntl lock excludes the writers of this machine only; on a share, and where there
    // is no such lock, a lock file beside the result file excludes every client.
    if (FileFailure failure = lock_.Take(out_.get(), folderFd_, name_, waitMilliseconds);
        failure.failed()) {
        throw Failure(file, failure);
    }
    if (lock_.shared() && !readable_) {
        // Nothing is written that could not be checked: the student keeps the report instead.
        throw Failure(file, FileFailure::Refused(FileRefusal::CannotReadBack));
    }
}

bool LockedResultFile::End(off_t& end) const {
    if (!lock_.shared()) {
        struct stat info {};
        if (::fstat(out_.get(), &info) != 0) {
            return false;
        }
        end = info.st_size;
        return true;
    }
    UniqueFd reader(::openat(folderFd_, name_.c_str(), O_RDONLY | kOpenFlags));
    return reader.valid() && ServerEnd(reader.get(), end);
}

off_t LockedResultFile::Append(std::string_view block,
                               const std::function<void(off_t start)>& beforeWrite) {
    const bool shared = lock_.shared();
    for (int attempt = 0;; ++attempt) {
        ShareWrite onShare;
        off_t start = 0;
        if (int error = FindEnd(out_.get(), shared, folderFd_, name_, onShare, start); error != 0) {
            throw SystemFailure(shownFile_, error);
        }
        if (!checked_ && readable_) {
            if (FileFailure failure =
                    CheckBeginsAsResultFile(shared ? onShare.reader.get() : out_.get(), start);
                failure.failed()) {
                throw Failure(shownFile_, failure);
            }
            checked_ = true;
        }
        if (beforeWrite) {
            beforeWrite(start);
        }
        // A holder that stalled past the bound may wake with its lock taken over: the end it
        // holds is no longer the end, and its block would land on a classmate's.
        if (!lock_.StillHeld()) {
            throw Failure(shownFile_, FileFailure::Refused(FileRefusal::LockTakenOver));
        }
        size_t written = 0;
        if (int error = WriteBlock(out_.get(), shared, onShare, block, start, written);
            error != 0) {
            CutBackPartialBlock(folderFd_, name_, start, written, lock_.forEveryone());
            throw SystemFailure(shownFile_, error);
        }
        if (Calls().blockWritten != nullptr) {
            Calls().blockWritten(folderFd_, name_.c_str(), start, block.size());
        }
        // A write-only file on a local disk: the locks and O_APPEND keep the block whole.
        if (!readable_) {
            return start;
        }
        switch (LookForBlock(folderFd_, name_, start, block, shared, lock_)) {
            case Found::Whole:
                return start;
            case Found::UnderAnotherHolder:
                throw Failure(shownFile_, FileFailure::Refused(FileRefusal::LockTakenOver));
            case Found::WrittenOver:
                if (attempt + 1 == kWriteTries) {
                    throw Failure(shownFile_, FileFailure::Refused(FileRefusal::NotReadBack));
                }
                break;
        }
    }
}

void LockedResultFile::Close() {
    lock_.Release();
    if (int closeError = out_.Close(); closeError != 0) {
        throw SystemFailure(shownFile_, closeError);
    }
}

SavedReport AppendResultBlock(const HostPath& file, std::string_view block,
                              std::string reportName) {
    // The result file itself is looked at only where the report goes into it: on a share each
    // round trip to the server counts.
    ResultFileFolder opened = OpenFolderOfResultFile(file);
    const int folderFd = opened.folder.get();
    // On a share each report is a file of its own: no classmate's lock or offset can touch it.
    if (SharedAcrossMachines(FileSystemKindOf(folderFd))) {
        if (reportName.empty()) {
            reportName = ReportFileName(block, ::time(nullptr), NewUniquePart());
        }
        FileFailure failure;
        switch (SaveReportInFolder(folderFd, opened.name, block, reportName, failure)) {
            case FolderSave::Saved:
                return {true, HostPath(opened.folderPath + "/" + ReportFolderName(opened.name) +
                                       "/" + reportName)};
            case FolderSave::Failed:
                throw Failure(file, failure);
            case FolderSave::Unusable:
                break;
        }
    }
    CheckResultFileKind(opened, file);
    LockedResultFile result(opened, file);
    result.Append(block);
    result.Close();
    return {false, HostPath(opened.folderPath + "/" + opened.name)};
}

}  // namespace radix
