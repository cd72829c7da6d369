// The store of reports kept on the student's machine, and their sending at the next chance.
#include "core/report/kept_reports.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <set>

#include "core/files/posix_file.h"
#include "core/report/report_folder.h"
#include "core/text/cp1251.h"

namespace radix {
namespace {

constexpr std::string_view kReportExtension = ".txt";
constexpr std::string_view kNoteExtension = ".куда";
// Must stay equal to the suffix ReportFolderName adds, or KeptReportsFor with an empty destination
// would not find the folders KeepReport makes.
constexpr std::string_view kFolderSuffix = ".отчёты";
// A report block is under a kilobyte; anything far larger in the store is not one of ours.
constexpr size_t kLargestKeptFile = 64 * 1024;

// Cuts by length alone, so the name must already end in ".txt": "a.txt" keeps 1 of its 5 bytes and
// gives "a.куда". Without the ".txt" ending, a note is never listed as a report itself.
std::string NoteName(const std::string& reportName) {
    return reportName.substr(0, reportName.size() - kReportExtension.size()) +
           std::string(kNoteExtension);
}

// An empty folder gives a path at the root ("" and "x" make "/x"), which is why KeepReport and
// KeptReportsFor deal with empty `documents` before joining.
std::string Joined(const HostPath& folder, std::string_view name) {
    return folder.bytes() + (folder.bytes().ends_with('/') ? "" : "/") + std::string(name);
}

ResultReportError KeepFailure(const std::string& where, int errorNumber) {
    const FileFailure failure = FileFailure::System(errorNumber);
    return ResultReportError(
        Utf8ToCp1251("Не удалось сохранить отчёт на этом компьютере, в папке «") +
            Cp1251FromHostPath(HostPath(where)) + "»: " + FileFailureReason(failure),
        failure);
}

// Makes `path` and the folders above it; gives 0 or the error number.
int MakeFolders(const std::string& path) {
    // The search starts at 1 so that the leading "/" is not taken for a folder to make: "/a/b/c"
    // makes "/a", "/a/b", then "/a/b/c", the last when no slash is left.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            return errno;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    // EEXIST above is also what mkdir gives when a plain file has the name, so the end result is
    // checked. stat follows links: a link to a folder will do.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return errno;
    }
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

// Writes `bytes` to `path` whole: under a hidden temporary name, flushed, then renamed.
int WriteWhole(const HostPath& folder, const std::string& name, std::string_view bytes) {
    // The temporary file lies in the same folder as the final one, so the rename stays within one
    // file system and replaces the name in one step.
    const std::string temporary = Joined(folder, TemporaryReportName(NewUniquePart()));
    UniqueFd out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!out.valid()) {
        return errno;
    }
    int error = WriteAll(out.get(), bytes);
    // Flushed before the rename, so that the final name is not given to bytes the system has yet
    // to write out.
    if (error == 0 && ::fsync(out.get()) != 0) {
        error = errno;
    }
    // The close is made in either case, but its error counts only when nothing failed earlier; the
    // first failure is the one reported.
    if (int closeError = out.Close(); error == 0) {
        error = closeError;
    }
    if (error == 0 && ::rename(temporary.c_str(), Joined(folder, name).c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
    }
    return error;
}

// The whole of a small regular file; false when it cannot be read or is not one.
bool ReadSmallFile(const std::string& path, std::string& bytes) {
    // O_NONBLOCK keeps the open from waiting on a pipe put under this name, and O_NOFOLLOW refuses
    // a link. The kind and size are then asked of the open descriptor, so they belong to the very
    // file that is read.
    UniqueFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat info {};
    if (!in.valid() || ::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<size_t>(info.st_size) > kLargestKeptFile) {
        return false;
    }
    bytes.assign(static_cast<size_t>(info.st_size), '\0');
    size_t got = 0;
    // A file that became shorter after fstat gives fewer bytes than its size and is refused rather
    // than returned with zero bytes at its end.
    return ReadAt(in.get(), bytes.data(), bytes.size(), 0, got) == 0 && got == bytes.size();
}

// The names in `folder` that `wanted` takes, sorted; none when it cannot be read.
template <typename Wanted>
std::vector<std::string> NamesIn(const std::string& folder, Wanted wanted) {
    std::vector<std::string> names;
    if (DIR* listing = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(listing)) {
            if (wanted(std::string_view(entry->d_name))) {
                names.emplace_back(entry->d_name);
            }
        }
        ::closedir(listing);
    }
    // readdir promises no order; sorting makes listing and sending go the same way each time.
    std::sort(names.begin(), names.end());
    return names;
}

void AddKeptIn(const HostPath& folder, const HostPath& destination,
               std::vector<KeptReport>& reports) {
    for (const std::string& name : NamesIn(folder.bytes(), IsReportFileName)) {
        std::string note;
        // A report without a usable note has no known destination: it is passed over and stays in
        // the folder. A NUL byte would cut the path short when it is handed to the system.
        if (!ReadSmallFile(Joined(folder, NoteName(name)), note) || note.empty() ||
            note.find('\0') != std::string::npos) {
            continue;
        }
        // The folder is named only after the last component of the result file's path, so
        // "/x/r.txt" and "/y/r.txt" share one. The note, compared byte for byte, tells their
        // reports apart.
        if (destination.empty() || note == destination.bytes()) {
            reports.push_back({HostPath(Joined(folder, name)), HostPath(note), name});
        }
    }
}

// Guards the set in Claims(), which holds the paths of the kept reports now being sent. It lives
// in this process's memory, so it does not hold back another process.
std::mutex claimsMutex;
std::set<std::string>& Claims() {
    static std::set<std::string> claims;
    return claims;
}

}  // namespace

HostPath KeptReportsFolder(const HostPath& documents, const HostPath& destination) {
    return HostPath(Joined(documents, ReportFolderName(LastComponent(destination.bytes()))));
}

HostPath KeptReportFile(const HostPath& documents, const HostPath& destination,
                        const std::string& name) {
    return HostPath(Joined(KeptReportsFolder(documents, destination), name));
}

HostPath KeepReport(const HostPath& documents, const HostPath& destination, std::string_view block,
                    const std::string& name) {
    if (documents.empty()) {
        throw KeepFailure(documents.bytes(), ENOENT);
    }
    const HostPath folder = KeptReportsFolder(documents, destination);
    if (int error = MakeFolders(folder.bytes()); error != 0) {
        throw KeepFailure(folder.bytes(), error);
    }
    // The note first, so that a report listed is never without its destination.
    if (int error = WriteWhole(folder, NoteName(name), destination.bytes()); error != 0) {
        throw KeepFailure(folder.bytes(), error);
    }
    // The report comes second, as its name is what puts it in the list. If it fails, its note is
    // taken away again, as nothing would use it.
    if (int error = WriteWhole(folder, name, block); error != 0) {
        ::unlink(Joined(folder, NoteName(name)).c_str());
        throw KeepFailure(folder.bytes(), error);
    }
    return HostPath(Joined(folder, name));
}

std::vector<KeptReport> KeptReportsFor(const HostPath& documents, const HostPath& destination) {
    std::vector<KeptReport> reports;
    if (documents.empty()) {
        return reports;
    }
    if (!destination.empty()) {
        AddKeptIn(KeptReportsFolder(documents, destination), destination, reports);
        return reports;
    }
    // With no destination given, every visible folder with the suffix is searched, and the empty
    // `destination` passed on makes AddKeptIn take each report that has a usable note. The order
    // is by folder, then by name within it.
    for (const std::string& folder : NamesIn(documents.bytes(), [](std::string_view name) {
             return name.size() > kFolderSuffix.size() && name.front() != '.' &&
                    name.ends_with(kFolderSuffix);
         })) {
        AddKeptIn(HostPath(Joined(documents, folder)), destination, reports);
    }
    return reports;
}

bool DiscardKeptReport(const KeptReport& report) {
    // A report already gone counts as removed. It goes before its note: if it cannot be removed,
    // the note is still there and the report can be listed and sent later.
    if (::unlink(report.file.c_str()) != 0 && errno != ENOENT) {
        return false;
    }
    const std::string& path = report.file.bytes();
    ::unlink((path.substr(0, path.size() - kReportExtension.size()) + std::string(kNoteExtension))
                 .c_str());
    return true;
}

KeptReportClaim::KeptReportClaim(HostPath file) : file_(std::move(file)) {
    std::lock_guard<std::mutex> lock(claimsMutex);
    // insert tells whether the path was new, so looking and claiming are one step under the lock.
    // Claims match by the path's bytes, so senders must spell it alike.
    held_ = Claims().insert(file_.bytes()).second;
}

KeptReportClaim::~KeptReportClaim() {
    // A claim that was not granted must not erase the entry, which belongs to the sender that
    // holds it.
    if (held_) {
        std::lock_guard<std::mutex> lock(claimsMutex);
        Claims().erase(file_.bytes());
    }
}

KeptReportsSent SendKeptReports(const HostPath& documents, const HostPath& destination,
                                const ReportAppend& append) {
    KeptReportsSent outcome;
    // Destinations that refused during this call. With three reports for one result file and the
    // first refused, `append` is called once for it and `left` grows by 3; reports for other files
    // are still tried.
    std::set<std::string> refused;
    for (const KeptReport& report : KeptReportsFor(documents, destination)) {
        // Taken before the report is read and held to the end of this turn of the loop, so past
        // the removal of the file; each `continue` releases it too.
        KeptReportClaim claim(report.file);
        std::string block;
        if (!claim.held() || refused.contains(report.destination.bytes()) ||
            !ReadSmallFile(report.file.bytes(), block)) {
            ++outcome.left;
            continue;
        }
        try {
            append(report.destination, block, report.name);
        } catch (const ResultReportError&) {
            // Only ResultReportError counts as a refusal. Another exception ends the whole
            // sending, and the claim is released on the way out.
            refused.insert(report.destination.bytes());
            ++outcome.left;
            continue;
        }
        if (DiscardKeptReport(report)) {
            ++outcome.sent;
        } else {
            // Sent, but still here: a later sending finds it saved under its name on a share.
            ++outcome.left;
        }
    }
    return outcome;
}

}  // namespace radix
