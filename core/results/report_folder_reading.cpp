// A report folder read through the result file's parser, alone or after its result file.
#include "core/results/report_folder_reading.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/files/posix_file.h"
#include "core/report/report_folder.h"
#include "core/results/report_collect.h"

namespace radix {
namespace {

// The folder as the writers open it: a link put in its place is not followed, so readers show
// what the class's programs could have written there and nothing else.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
constexpr int kReportFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Opens the report folder; gives 0, or the error number. What stands there and is no folder
// counts as none, as it does for the writers, who then append to the result file.
int OpenFolder(const HostPath& resultFile, UniqueFd& folder, bool& exists) {
    exists = false;
    if (resultFile.bytes().find('\0') != std::string::npos) {
        return 0;
    }
    folder = UniqueFd(::open(ReportFolderOf(resultFile).c_str(), kFolderFlags));
    if (folder.valid()) {
        exists = true;
        return 0;
    }
    const int error = errno;
    return error == ENOENT || error == ENOTDIR || error == ELOOP ? 0 : error;
}

// The finished reports' names in the open folder, in byte order; 0 or the error number.
int ListOpenFolder(int folderFd, std::vector<std::string>& names) {
    names.clear();
    // The stream takes a descriptor of its own, so that `folderFd` stays for opening the files.
    int own = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        return errno;
    }
    DIR* stream = ::fdopendir(own);
    if (stream == nullptr) {
        const int error = errno;
        ::close(own);
        return error;
    }
    ::rewinddir(stream);
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (entry == nullptr) {
            error = errno;
            break;
        }
        if (IsReportFileName(entry->d_name)) {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(stream);
    std::sort(names.begin(), names.end());
    return error;
}

// Opens one report file of the folder; false with the reason in `failure`.
bool OpenReport(int folderFd, const std::string& name, UniqueFd& file, FileFailure& failure) {
    file = UniqueFd(::openat(folderFd, name.c_str(), kReportFlags));
    struct stat info {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0) {
        failure = FileFailure::System(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        failure = FileFailure::System(EISDIR);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        failure = FileFailure::Refused(FileRefusal::NotARegularFile);
        return false;
    }
    return true;
}

}  // namespace

bool ListReportFolder(const HostPath& resultFile, ReportFolderListing& listing,
                      FileFailure& failure) {
    listing = {};
    UniqueFd folder;
    if (int error = OpenFolder(resultFile, folder, listing.exists); error != 0) {
        failure = FileFailure::System(error);
        return false;
    }
    if (!listing.exists) {
        return true;
    }
    if (int error = ListOpenFolder(folder.get(), listing.reports); error != 0) {
        failure = FileFailure::System(error);
        return false;
    }
    return true;
}

bool ReadReportFolder(const HostPath& resultFile, int resultFd, ReportFolderVisitor& visitor,
                      ReportFolderListing& listing, const ResultReading& reading) {
    listing = {};
    UniqueFd folder;
    std::vector<std::string> names;
    int error = OpenFolder(resultFile, folder, listing.exists);
    if (error == 0 && listing.exists) {
        error = ListOpenFolder(folder.get(), names);
    }
    if (error != 0) {
        visitor.OnUnreadReport({}, FileFailure::System(error));
        return false;
    }
    // Asked while the result file's lock is held, so that no collection moves a report
    // between this and the reading of the files.
    const std::string collected =
        resultFd >= 0 && !names.empty() ? ReportAlreadyCollected(resultFd, folder.get()) : "";
    for (const std::string& name : names) {
        if (name == collected) {
            listing.reports.push_back(name);
            continue;
        }
        if (visitor.KeepsReport(name)) {
            listing.reports.push_back(name);
            continue;
        }
        UniqueFd file;
        FileFailure failure;
        if (!OpenReport(folder.get(), name, file, failure)) {
            // Listed but gone: collected, or taken back, since the folder was listed.
            if (failure != FileFailure::System(ENOENT)) {
                listing.reports.push_back(name);
                visitor.OnUnreadReport(name, failure);
            }
            continue;
        }
        listing.reports.push_back(name);
        visitor.StartReportFile(name);
        if (!ReadOpenResultFile(file.get(), visitor, failure, reading)) {
            visitor.OnUnreadReport(name, failure);
        }
    }
    return true;
}

bool ReadResultFileAndReports(const HostPath& path, ReportFolderVisitor& visitor,
                              FileFailure& failure, const ResultReading& reading) {
    UniqueFd file;
    FileFailure fileFailure;
    bool fileRead = false;
    if (OpenResultFileUnderReadLock(path, file, fileFailure)) {
        fileRead = ReadOpenResultFile(file.get(), visitor, fileFailure, reading);
    } else {
        file.Close();  // not under its lock: what it holds is not known
    }
    ReportFolderListing listing;
    ReadReportFolder(path, file.valid() ? file.get() : -1, visitor, listing, reading);
    if (fileRead || (fileFailure == FileFailure::System(ENOENT) && listing.exists)) {
        return true;
    }
    failure = fileFailure;
    return false;
}

}  // namespace radix
