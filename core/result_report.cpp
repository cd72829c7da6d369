#include "result_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "cp1251.h"
#include "posix_file.h"

namespace radix {
namespace {

constexpr size_t kBoxWidth = ResultReportLayout::kBoxWidth;
// How long a student waits for a classmate's report to finish before giving up.
constexpr int kLockWaitMilliseconds = 5000;
constexpr int kLockRetryMilliseconds = 10;

// A labelled line: the value is never cut, and at least one blank stands before the "+".
void AppendValueLine(std::string& block, const std::string& label, const std::string& value) {
    size_t used = label.size() + value.size();
    size_t blanks = used < kBoxWidth - 2 ? kBoxWidth - 1 - used : 1;
    block += label;
    block += value;
    block.append(blanks, ' ');
    block += "+\r\n";
}

ResultReportError Failure(const std::string& fileName, int errorNumber) {
    return ResultReportError(Utf8ToCp1251("Не удалось записать результат в файл \"") + fileName +
                             "\": " + SystemErrorText(errorNumber));
}

void SleepMilliseconds(int milliseconds) {
    timespec pause{0, static_cast<long>(milliseconds) * 1000000L};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

// Holds a write lock on the whole file, so that reports from several students on a shared
// folder never interleave. Gives 0 or the error number.
int LockForAppend(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    for (int waited = 0;; waited += kLockRetryMilliseconds) {
        if (::fcntl(fd, F_SETLK, &lock) == 0) {
            return 0;
        }
        if (errno != EACCES && errno != EAGAIN && errno != EINTR) {
            return errno;
        }
        if (waited >= kLockWaitMilliseconds) {
            return EAGAIN;
        }
        SleepMilliseconds(kLockRetryMilliseconds);
    }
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

void WriteResultReport(const WorkRun& run, const StudentInfo& student) {
    if (!run.workLoaded) {
        return;
    }
    const std::string& fileName = run.definition.resultFileName;
    if (fileName.empty()) {
        throw Failure(fileName, ENOENT);
    }
    const std::string block = FormatResultReport(run, student);
    // Appending, and creating when missing, in one step: an existing file is never emptied.
    UniqueFd file(
        ::open(OsFileName(fileName).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (!file.valid()) {
        throw Failure(fileName, errno);
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        throw Failure(fileName, errno);
    }
    if (int error = LockForAppend(file.get()); error != 0) {
        throw Failure(fileName, error);
    }
    if (int error = WriteAll(file.get(), block); error != 0) {
        throw Failure(fileName, error);
    }
    // Devices and pipes have nothing to flush and may refuse fsync.
    if (S_ISREG(info.st_mode) && ::fsync(file.get()) != 0) {
        throw Failure(fileName, errno);
    }
    if (int error = file.Close(); error != 0) {
        throw Failure(fileName, error);
    }
}

}  // namespace radix
