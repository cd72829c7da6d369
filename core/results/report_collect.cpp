// Collecting a report folder into its result file: one report at a time under the result
// file's locks, each move noted first so that a collection stopped half-way is finished by
// the next.
#include "core/results/report_collect.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/files/file_failure.h"
#include "core/files/posix_file.h"
#include "core/report/locked_result_file.h"
#include "core/report/report_folder.h"
#include "core/report/result_append.h"
#include "core/results/result_file.h"
#include "core/text/cp1251.h"

namespace radix {
namespace {

constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr std::string_view kJournalSignature = "radix-collect ";
// A journal is a line and a name; anything much larger is no journal of ours.
constexpr size_t kLargestJournal = 4096;
// A report is a block of under a kilobyte; a file of the folder past this is no report, and
// is not read into memory.
constexpr off_t kLargestReportFile = 64 * 1024 * 1024;
// A teacher may wait longer for the lock than a student does.
constexpr int kCollectorWaitMilliseconds = 30000;
// The locks are let go this often, so that students on the result file's road and readers,
// who wait a few seconds, get their turn, and a lock file never ages into looking stale.
constexpr auto kLongestHold = std::chrono::milliseconds(1000);

constexpr int kJournalTries = 5;
constexpr int kJournalRetryMilliseconds = 200;

CollectStepHook collectStepHook = nullptr;

void Step(CollectStep step, const std::string& name) {
    if (collectStepHook != nullptr) {
        collectStepHook(step, name.c_str());
    }
}

std::string ShownName(const HostPath& path) {
    std::string shown = Cp1251FromHostPath(path);
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return shown;
}

ResultReportError FolderFailure(const HostPath& folder, FileFailure failure) {
    return ResultReportError(Utf8ToCp1251("Не удалось собрать отчёты из папки \"") +
                                 ShownName(folder) + "\": " + FileFailureReason(failure),
                             failure);
}

struct Journal {
    off_t start = 0;
    size_t size = 0;
    std::string name;
};

std::string JournalText(const Journal& journal) {
    return std::string(kJournalSignature) + std::to_string(journal.start) + " " +
           std::to_string(journal.size) + " " + std::to_string(journal.name.size()) + "\n" +
           journal.name + "\n";
}

// Asks the server for the file's size and drops what this machine holds of its bytes: a share's
// client (sshfs for some 20 s) may otherwise cut a read at a size it cached before another
// machine wrote, or give bytes a file of that name held before.
void RefreshFromServer(int fd) {
    struct statx asked {};
    [[maybe_unused]] int ignored =
        ::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &asked);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
}

// Reads a whole file of the folder of at most `largest` bytes. Gives 0, ENOENT when it is gone,
// EFBIG when larger, EINVAL when it is no regular file, or the error number.
int ReadWholeFile(int folderFd, const std::string& name, off_t largest, std::string& bytes) {
    UniqueFd file(::openat(folderFd, name.c_str(), O_RDONLY | kOpenFlags));
    if (!file.valid()) {
        return errno;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        return errno;
    }
    if (!S_ISREG(info.st_mode)) {
        return EINVAL;
    }
    RefreshFromServer(file.get());
    if (info.st_size > largest) {
        return EFBIG;
    }
    bytes.clear();
    return ReadToEnd(file.get(), bytes, static_cast<size_t>(largest));
}

bool ParseNumber(std::string_view text, unsigned long long& number) {
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != text.npos) {
        return false;
    }
    number = std::strtoull(std::string(text).c_str(), nullptr, 10);
    return true;
}

// The journal as its whole text says it; false for a journal cut short or no journal at all.
bool ParseJournal(std::string_view text, Journal& journal) {
    if (!text.starts_with(kJournalSignature)) {
        return false;
    }
    text.remove_prefix(kJournalSignature.size());
    size_t lineEnd = text.find('\n');
    if (lineEnd == text.npos) {
        return false;
    }
    std::string_view line = text.substr(0, lineEnd);
    std::string_view rest = text.substr(lineEnd + 1);
    unsigned long long numbers[3] = {};
    for (unsigned long long& number : numbers) {
        size_t blank = line.find(' ');
        if (!ParseNumber(line.substr(0, blank), number)) {
            return false;
        }
        line = blank == line.npos ? std::string_view() : line.substr(blank + 1);
    }
    if (!line.empty() || rest.size() != numbers[2] + 1 || rest.back() != '\n' || numbers[1] == 0 ||
        numbers[1] > static_cast<unsigned long long>(kLargestReportFile) ||
        numbers[0] > (1ULL << 62)) {
        return false;
    }
    journal.start = static_cast<off_t>(numbers[0]);
    journal.size = static_cast<size_t>(numbers[1]);
    journal.name.assign(rest.substr(0, rest.size() - 1));
    return IsReportFileName(journal.name) && journal.name.find('/') == std::string::npos;
}

// Gives 0 with `found` set when a journal was read whole, 0 with it clear when there is none
// or only part of one, or the error number.
int ReadJournal(int folderFd, Journal& journal, bool& found, bool& present) {
    std::string text;
    found = false;
    present = false;
    int error = ReadWholeFile(folderFd, CollectionJournalName(), kLargestJournal, text);
    if (error == ENOENT) {
        return 0;
    }
    present = true;
    if (error == EFBIG || error == EINVAL) {
        return 0;
    }
    if (error != 0) {
        return error;
    }
    found = ParseJournal(text, journal);
    return 0;
}

int WriteJournalOnce(int folderFd, const Journal& journal) {
    const std::string name = CollectionJournalName();
    if (::unlinkat(folderFd, name.c_str(), 0) != 0 && errno != ENOENT) {
        return errno;
    }
    UniqueFd file(::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | kOpenFlags, 0644));
    if (!file.valid()) {
        return errno;
    }
    int error = WriteAll(file.get(), JournalText(journal));
    if (error == 0 && ::fsync(file.get()) != 0) {
        error = errno;
    }
    if (int closeError = file.Close(); error == 0) {
        error = closeError;
    }
    return error;
}

int WriteJournal(int folderFd, const Journal& journal) {
    int error = 0;
    // gvfs may still be finishing the removals of a collection killed a moment ago, and then
    // tells of the name as gone or there when it is not.
    for (int attempt = 0; attempt < kJournalTries; ++attempt) {
        if (attempt > 0) {
            SleepMilliseconds(kJournalRetryMilliseconds);
        }
        error = WriteJournalOnce(folderFd, journal);
        if (error != ENOENT && error != EEXIST) {
            break;
        }
    }
    if (error == 0) {
        // Makes the journal's name last on a local disk before the result file grows.
        [[maybe_unused]] int ignored = ::fsync(folderFd);
    }
    return error;
}

int RemoveEntry(int folderFd, const std::string& name) {
    if (::unlinkat(folderFd, name.c_str(), 0) != 0 && errno != ENOENT) {
        return errno;
    }
    return 0;
}

struct ReportCount : ResultFileVisitor {
    size_t records = 0;
    size_t problems = 0;
    void OnRecord(const ResultRecordView&) override { ++records; }
    void OnProblem(const ResultFileProblem&) override { ++problems; }
};

ReportCount CountReports(std::string_view bytes) {
    ReportCount count;
    ParseResultText(bytes, count);
    return count;
}

// Whether every byte of `bytes` is report blocks, and at least one block.
bool HoldsOnlyReports(std::string_view bytes) {
    ReportCount count = CountReports(bytes);
    return count.records > 0 && count.problems == 0;
}

// What the result file holds where the journal says a report went.
enum class FoundThere {
    Whole,          ///< the report's bytes, all of them
    PartAtTheEnd,   ///< the first of them, and then the file ends
    PartThenOther,  ///< the first of them, then other bytes
    Other,          ///< none of them
};

// How far past a report's length the result file is read where the journal points: the line
// in which a part of the report ends decides whether a reader takes that part for a report.
constexpr size_t kReadPastReport = kLongestResultLine + 1;

// Compares `there`, the result file's bytes from the noted place (the report's length and
// kReadPastReport more, fewer where the file ends), with `report`. `partHoldsAll` tells
// whether a reader of the file takes what is there for all of the report's blocks, as it takes
// a block whose last line is cut short where the file ends.
FoundThere Compare(std::string_view there, std::string_view report, bool& partHoldsAll) {
    size_t common = 0;
    while (common < there.size() && common < report.size() && there[common] == report[common]) {
        ++common;
    }
    partHoldsAll = common == report.size();
    if (partHoldsAll) {
        return FoundThere::Whole;
    }
    if (common == 0) {
        return FoundThere::Other;
    }
    const bool fileEnds = there.size() < report.size() + kReadPastReport;
    size_t lineEnd = there.find('\n', common);
    if (lineEnd != std::string_view::npos || fileEnds) {
        std::string_view read =
            there.substr(0, lineEnd == std::string_view::npos ? there.size() : lineEnd + 1);
        partHoldsAll = CountReports(read).records == CountReports(report).records;
    }
    return common == there.size() ? FoundThere::PartAtTheEnd : FoundThere::PartThenOther;
}

// Reads up to `size` bytes at `start`, fewer where the file ends. Gives 0 or the error number.
int ReadUpTo(int fd, off_t start, size_t size, std::string& bytes) {
    bytes.assign(size, '\0');
    size_t have = 0;
    if (int error = ReadAt(fd, bytes.data(), size, start, have); error != 0) {
        return error;
    }
    bytes.resize(have);
    return 0;
}

// Finishes the move that the journal left in the folder tells of, under the result file's
// locks. A report whole at the noted place, or a part of it that readers take for all of it
// followed by another program's bytes, is removed from the folder; a part of it at the end of
// the file is cut off, the report staying in the folder; anything else leaves both alone.
// Gives whether there was a journal.
bool FinishInterrupted(const ResultFileFolder& resultFolder, int reportFolderFd,
                       const HostPath& reportFolder) {
    Journal journal;
    bool found = false, present = false;
    if (int error = ReadJournal(reportFolderFd, journal, found, present); error != 0) {
        throw FolderFailure(reportFolder, FileFailure::System(error));
    }
    if (!present) {
        return false;
    }
    std::string report;
    int error =
        found ? ReadWholeFile(reportFolderFd, journal.name, kLargestReportFile, report) : ENOENT;
    if (error != 0 && error != ENOENT && error != EINVAL && error != EFBIG) {
        throw FolderFailure(reportFolder, FileFailure::System(error));
    }
    // A report is written once and never changed: one of another length is not the one noted.
    if (error == 0 && report.size() == journal.size) {
        const int folderFd = resultFolder.folder.get();
        const std::string& name = resultFolder.name;
        const HostPath shownFile(resultFolder.folderPath + "/" + name);
        UniqueFd fresh(::openat(folderFd, name.c_str(), O_RDWR | kOpenFlags));
        std::string there;
        if (!fresh.valid()) {
            throw ResultFileFailure(shownFile, FileFailure::System(errno));
        }
        RefreshFromServer(fresh.get());
        if (int read = ReadUpTo(fresh.get(), journal.start, journal.size + kReadPastReport, there);
            read != 0) {
            throw ResultFileFailure(shownFile, FileFailure::System(read));
        }
        bool partHoldsAll = false;
        switch (Compare(there, report, partHoldsAll)) {
            case FoundThere::Whole:
                partHoldsAll = true;
                break;
            case FoundThere::PartAtTheEnd:
                // Certainly the collection's: the lock has been held since it was written.
                if (::ftruncate(fresh.get(), journal.start) != 0 || ::fsync(fresh.get()) != 0) {
                    throw ResultFileFailure(shownFile, FileFailure::System(errno));
                }
                partHoldsAll = false;
                break;
            case FoundThere::PartThenOther:
            case FoundThere::Other:
                break;
        }
        if (partHoldsAll) {
            if (int removed = RemoveEntry(reportFolderFd, journal.name); removed != 0) {
                throw FolderFailure(reportFolder, FileFailure::System(removed));
            }
        }
    }
    if (int removed = RemoveEntry(reportFolderFd, CollectionJournalName()); removed != 0) {
        throw FolderFailure(reportFolder, FileFailure::System(removed));
    }
    return true;
}

// Whether this user may remove the file `name` of the folder: a folder with the sticky bit
// keeps each file for its owner and the folder's.
bool MayRemove(int folderFd, const std::string& name) {
    struct stat folder {
    }, file{};
    if (::fstat(folderFd, &folder) != 0 || (folder.st_mode & S_ISVTX) == 0 || ::geteuid() == 0) {
        return true;
    }
    if (::fstatat(folderFd, name.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0) {
        return true;  // the reading that follows tells
    }
    return file.st_uid == ::geteuid() || folder.st_uid == ::geteuid();
}

// The names of the folder that readers take for reports, in order.
int ListReports(int reportFolderFd, std::vector<std::string>& names) {
    int listed = ::dup(reportFolderFd);
    if (listed < 0) {
        return errno;
    }
    struct CloseFolder {
        void operator()(DIR* folder) const { ::closedir(folder); }
    };
    std::unique_ptr<DIR, CloseFolder> folder(::fdopendir(listed));
    if (!folder) {
        int error = errno;
        ::close(listed);
        return error;
    }
    ::rewinddir(folder.get());
    errno = 0;
    while (const dirent* entry = ::readdir(folder.get())) {
        if (IsReportFileName(entry->d_name)) {
            names.emplace_back(entry->d_name);
        }
        errno = 0;
    }
    if (errno != 0) {
        return errno;
    }
    std::sort(names.begin(), names.end());
    return 0;
}

}  // namespace

std::string CollectionJournalName() {
    return ".собирается";
}

CollectStepHook ReplaceCollectStepHookForTesting(CollectStepHook hook) {
    CollectStepHook previous = collectStepHook;
    collectStepHook = hook;
    return previous;
}

CollectedReports CollectReports(const HostPath& resultFile) {
    CollectedReports collected;
    ResultFileFolder resultFolder = OpenResultFileFolder(resultFile);
    const std::string reportFolderName = ReportFolderName(resultFolder.name);
    const HostPath reportFolder(resultFolder.folderPath + "/" + reportFolderName);
    UniqueFd folder(::openat(resultFolder.folder.get(), reportFolderName.c_str(),
                             O_RDONLY | O_DIRECTORY | kOpenFlags));
    if (!folder.valid()) {
        if (errno == ENOENT) {
            return collected;
        }
        throw FolderFailure(reportFolder, FileFailure::System(errno));
    }
    collected.folderFound = true;
    const int reportFolderFd = folder.get();

    auto lock = [&] {
        auto result = std::make_unique<LockedResultFile>(resultFolder, resultFile,
                                                         kCollectorWaitMilliseconds);
        // A move that a cut-back could not be certain of must not begin.
        if (!result->lockedForEveryone()) {
            throw ResultFileFailure(resultFile, FileFailure::System(ENOLCK));
        }
        if (!result->readable()) {
            throw ResultFileFailure(resultFile, FileFailure::Refused(FileRefusal::CannotReadBack));
        }
        return result;
    };
    std::unique_ptr<LockedResultFile> result = lock();
    auto lockedAt = std::chrono::steady_clock::now();
    collected.finishedInterrupted = FinishInterrupted(resultFolder, reportFolderFd, reportFolder);

    std::vector<std::string> names;
    if (int error = ListReports(reportFolderFd, names); error != 0) {
        throw FolderFailure(reportFolder, FileFailure::System(error));
    }
    for (const std::string& name : names) {
        if (std::chrono::steady_clock::now() - lockedAt > kLongestHold) {
            result->Close();
            result.reset();
            result = lock();
            lockedAt = std::chrono::steady_clock::now();
            // Another collection may have stopped half-way in between.
            collected.finishedInterrupted |=
                FinishInterrupted(resultFolder, reportFolderFd, reportFolder);
        }
        if (!MayRemove(reportFolderFd, name)) {
            // Moved, it would stay in the folder as well.
            ++collected.notRemovable;
            continue;
        }
        std::string report;
        int error = ReadWholeFile(reportFolderFd, name, kLargestReportFile, report);
        if (error == ENOENT) {
            continue;  // collected by another collection in between
        }
        if (error == EINVAL || error == EFBIG || (error == 0 && !HoldsOnlyReports(report))) {
            ++collected.skipped;
            continue;
        }
        if (error != 0) {
            throw FolderFailure(reportFolder, FileFailure::System(error));
        }
        result->Append(report, [&](off_t start) {
            if (int written = WriteJournal(reportFolderFd, {start, report.size(), name});
                written != 0) {
                throw FolderFailure(reportFolder, FileFailure::System(written));
            }
            Step(CollectStep::JournalWritten, name);
        });
        Step(CollectStep::Appended, name);
        if (int removed = RemoveEntry(reportFolderFd, name); removed != 0) {
            throw FolderFailure(reportFolder, FileFailure::System(removed));
        }
        Step(CollectStep::ReportRemoved, name);
        if (int removed = RemoveEntry(reportFolderFd, CollectionJournalName()); removed != 0) {
            throw FolderFailure(reportFolder, FileFailure::System(removed));
        }
        Step(CollectStep::JournalRemoved, name);
        ++collected.moved;
    }
    result->Close();
    return collected;
}

std::string ReportAlreadyCollected(int resultFd, int reportFolderFd) {
    Journal journal;
    bool found = false, present = false;
    if (ReadJournal(reportFolderFd, journal, found, present) != 0 || !found) {
        return {};
    }
    std::string report, there;
    RefreshFromServer(resultFd);
    if (ReadWholeFile(reportFolderFd, journal.name, kLargestReportFile, report) != 0 ||
        report.size() != journal.size ||
        ReadUpTo(resultFd, journal.start, journal.size + kReadPastReport, there) != 0) {
        return {};
    }
    bool partHoldsAll = false;
    FoundThere what = Compare(there, report, partHoldsAll);
    return what == FoundThere::Whole || partHoldsAll ? journal.name : std::string();
}

}  // namespace radix
