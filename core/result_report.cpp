#include "result_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "cp1251.h"
#include "posix_file.h"

namespace radix {
namespace {

constexpr size_t kBoxWidth = ResultReportLayout::kBoxWidth;
// How long a student waits for a classmate's report to finish before giving up.
constexpr int kLockWaitMilliseconds = 5000;

// A labelled line: the value is never cut, and at least one blank stands before the "+".
void AppendValueLine(std::string& block, const std::string& label, const std::string& value) {
    size_t used = label.size() + value.size();
    size_t blanks = used < kBoxWidth - 2 ? kBoxWidth - 1 - used : 1;
    block += label;
    block += value;
    block.append(blanks, ' ');
    block += "+\r\n";
}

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

// The name of the file that a result name finally stands for, with its folder resolved, so
// that what is checked is what is opened. Gives 0 or the failure.
FileFailure ResolveResultFile(const HostPath& file, std::string& resolved) {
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
    std::string name(LastComponent(target));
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
    resolved = std::string(folder) + (std::string_view(folder) == "/" ? "" : "/") + name;
    return {};
}

// Whether a file that already has content begins with a report's first line.
FileFailure CheckBeginsAsResultFile(int fd, off_t size) {
    if (size == 0) {
        return {};
    }
    const std::string expected = ReportLayout().border + "\r\n";
    std::string start(expected.size(), '\0');
    ssize_t got = ::pread(fd, start.data(), start.size(), 0);
    if (got < 0) {
        return FileFailure::System(errno);
    }
    if (static_cast<size_t>(got) != expected.size() || start != expected) {
        return FileFailure::Refused(FileRefusal::NotAResultFile);
    }
    return {};
}

// A partial block would glue itself to the next report and spoil it, so it is cut off. With no
// lock held, a classmate's block may have been appended after ours began, and cutting back
// would take it too: the file is cut only when it holds just what was there and what we wrote.
// A cut that fails leaves the partial block; the write's error is still the one to show, since
// it is the cause.
void CutBackPartialBlock(int fd, off_t sizeBefore, size_t written, bool locked) {
    if (!locked) {
        struct stat now {};
        if (::fstat(fd, &now) != 0 || now.st_size != sizeBefore + static_cast<off_t>(written)) {
            return;
        }
    }
    [[maybe_unused]] int ignored = ::ftruncate(fd, sizeBefore);
}

}  // namespace

const ResultReportLayout& ReportLayout() {
    static const ResultReportLayout layout{
        std::string(kBoxWidth, '+'),
        "+" + std::string(kBoxWidth - 2, ' ') + "+",
        Utf8ToCp1251("+  Фамилия: "),
        Utf8ToCp1251("+  Имя: "),
        Utf8ToCp1251("+  Класс: "),
        Utf8ToCp1251("+  Выполнялась работа из файла: "),
        Utf8ToCp1251("+  Выполнено заданий: "),
        Utf8ToCp1251("+  Из них выполнено правильно: "),
        Utf8ToCp1251("+  Рекомендуемая оценка: "),
    };
    return layout;
}

std::string FormatResultReport(const WorkRun& run, const StudentInfo& student) {
    const ResultReportLayout& labels = ReportLayout();
    const std::string& border = labels.border;
    const std::string& empty = labels.emptyBoxLine;
    std::string block;
    block.reserve(16 * kBoxWidth);
    block += border + "\r\n" + empty + "\r\n";
    AppendValueLine(block, labels.surname, student.surname);
    AppendValueLine(block, labels.firstName, student.firstName);
    AppendValueLine(block, labels.classGroup, student.classGroup);
    AppendValueLine(block, labels.workFile, run.workFileName);
    AppendValueLine(block, labels.answered, std::to_string(run.answeredCount));
    AppendValueLine(block, labels.correct, std::to_string(run.correctCount));
    AppendValueLine(block, labels.grade,
                    std::to_string(GradeFor(run.definition, run.correctCount)));
    block += empty + "\r\n" + border + "\r\n\r\n";
    return block;
}

void AppendResultBlock(const HostPath& file, std::string_view block) {
    std::string resolved;
    if (FileFailure failure = ResolveResultFile(file, resolved); failure != FileFailure{}) {
        throw Failure(file, failure);
    }
    struct stat info {};
    if (::lstat(resolved.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        throw S_ISDIR(info.st_mode)
            ? SystemFailure(file, EISDIR)
            : Failure(file, FileFailure::Refused(FileRefusal::NotARegularFile));
    }
    // Appending, and creating when missing, in one step: an existing file is never emptied.
    // Non-blocking, so that a FIFO put in the file's place cannot hang the window, and never
    // through a link that appeared after the check.
    constexpr int kFlags = O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // Read access lets the file's beginning be checked. A share may make result files
    // write-only, so that students cannot read each other's results; those are trusted as
    // they are.
    UniqueFd out(::open(resolved.c_str(), O_RDWR | kFlags, 0666));
    bool readable = out.valid();
    if (!readable && errno == EACCES) {
        out = UniqueFd(::open(resolved.c_str(), O_WRONLY | kFlags, 0666));
    }
    if (!out.valid()) {
        if (errno == ENXIO) {  // a FIFO that nobody reads
            throw Failure(file, FileFailure::Refused(FileRefusal::NotARegularFile));
        }
        throw SystemFailure(file, errno);
    }
    if (::fstat(out.get(), &info) != 0) {
        throw SystemFailure(file, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        throw Failure(file, FileFailure::Refused(FileRefusal::NotARegularFile));
    }
    int lockError = 0;
    bool locked = false;
    switch (LockWholeFile(out.get(), F_WRLCK, kLockWaitMilliseconds, lockError)) {
        case LockOutcome::Locked:
            locked = true;
            break;
        case LockOutcome::Unsupported:  // one write of the whole block still keeps it whole
            break;
        case LockOutcome::TimedOut:
            throw Failure(file, FileFailure::Refused(FileRefusal::LockTimedOut));
        case LockOutcome::Failed:
            throw SystemFailure(file, lockError);
    }
    // The size under the lock is where this block starts.
    if (::fstat(out.get(), &info) != 0) {
        throw SystemFailure(file, errno);
    }
    if (FileFailure failure =
            readable ? CheckBeginsAsResultFile(out.get(), info.st_size) : FileFailure{};
        failure != FileFailure{}) {
        throw Failure(file, failure);
    }
    size_t written = 0;
    int error = WriteAll(out.get(), block, written);
    if (error == 0 && ::fsync(out.get()) != 0) {
        error = errno;
    }
    if (error != 0) {
        CutBackPartialBlock(out.get(), info.st_size, written, locked);
        throw SystemFailure(file, error);
    }
    if (int closeError = out.Close(); closeError != 0) {
        throw SystemFailure(file, closeError);
    }
}

void WriteResultReport(const WorkRun& run, const StudentInfo& student) {
    if (!run.workLoaded) {
        return;
    }
    AppendResultBlock(HostPathFromCp1251(run.definition.resultFileName),
                      FormatResultReport(run, student));
}

}  // namespace radix
