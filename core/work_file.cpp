#include "work_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>

#include "cp1251.h"
#include "file_calls.h"
#include "file_failure.h"
#include "posix_file.h"

namespace radix {
namespace {

// Hands out the bytes of a file a chunk at a time, so a huge file that is not a work file
// costs one chunk before it is rejected.
class ByteStream {
public:
    static constexpr int kEnd = -1;
    static constexpr int kError = -2;

    // `fill` reads at most `capacity` bytes into `buffer` and gives their number, 0 at the end,
    // or minus the error number.
    using Fill = std::function<long(char* buffer, size_t capacity)>;

    explicit ByteStream(Fill fill) : fill_(std::move(fill)) {}

    int Peek() {
        if (position_ == size_ && !Refill()) {
            return error_ != 0 ? kError : kEnd;
        }
        return static_cast<unsigned char>(buffer_[position_]);
    }
    int Get() {
        int byte = Peek();
        if (byte >= 0) {
            ++position_;
        }
        return byte;
    }
    int error() const { return error_; }

private:
    bool Refill() {
        if (finished_) {
            return false;
        }
        long got = fill_(buffer_, sizeof buffer_);
        if (got <= 0) {
            finished_ = true;
            error_ = got < 0 ? static_cast<int>(-got) : 0;
            return false;
        }
        position_ = 0;
        size_ = static_cast<size_t>(got);
        return true;
    }

    Fill fill_;
    char buffer_[64 * 1024];
    size_t position_ = 0;
    size_t size_ = 0;
    bool finished_ = false;
    int error_ = 0;
};

// Reads the characters of one line: a line ends at LF or CR LF, a lone CR is dropped.
class LineReader {
public:
    static constexpr int kLineEnd = -3;

    explicit LineReader(ByteStream& stream) : stream_(stream) {}

    // The next character of the current line, kLineEnd, ByteStream::kEnd or kError.
    int Next() {
        for (;;) {
            int byte = stream_.Get();
            if (byte == '\n') {
                return kLineEnd;
            }
            if (byte != '\r') {
                return byte;
            }
            if (stream_.Peek() == '\n') {
                stream_.Get();
                return kLineEnd;
            }
        }
    }
    bool AtEnd() { return stream_.Peek() == ByteStream::kEnd; }

private:
    ByteStream& stream_;
};

bool IsDigit(int c) {
    return c >= '0' && c <= '9';
}

// Converts one number line: blanks, an optional sign, digits and nothing after.
WorkFileProblemKind ReadNumberLine(LineReader& reader, std::int32_t& value) {
    constexpr std::uint64_t kLargestMagnitude = std::uint64_t{1} << 31;
    int c = reader.Next();
    while (c == ' ') {
        c = reader.Next();
    }
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = reader.Next();
    }
    if (!IsDigit(c)) {
        return c == ByteStream::kError ? WorkFileProblemKind::CannotRead
                                       : WorkFileProblemKind::NotANumber;
    }
    std::uint64_t magnitude = 0;
    while (IsDigit(c)) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        if (magnitude > kLargestMagnitude) {
            return WorkFileProblemKind::OutOfRange;
        }
        c = reader.Next();
    }
    if (c == ByteStream::kError) {
        return WorkFileProblemKind::CannotRead;
    }
    if (c != LineReader::kLineEnd && c != ByteStream::kEnd) {
        return WorkFileProblemKind::NotANumber;
    }
    if (!negative && magnitude == kLargestMagnitude) {
        return WorkFileProblemKind::OutOfRange;
    }
    value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                     : static_cast<std::int32_t>(magnitude);
    return WorkFileProblemKind::None;
}

WorkFileCheck ParseWorkFile(ByteStream& stream) {
    WorkFileCheck check;
    LineReader reader(stream);
    for (int index = 0; index < kWorkFileNumberLineCount; ++index) {
        int line = index + 1;
        if (reader.AtEnd()) {
            check.problem = {WorkFileProblemKind::FileEnds, line, 0};
            return check;
        }
        WorkFileProblemKind kind = ReadNumberLine(reader, NumberOfLine(check.definition, index));
        if (kind != WorkFileProblemKind::None) {
            check.problem = {kind, line,
                             kind == WorkFileProblemKind::CannotRead ? stream.error() : 0};
            return check;
        }
    }
    std::string& name = check.definition.resultFileName;
    for (int c = reader.Next(); c >= 0; c = reader.Next()) {
        // A longer name could never be opened; holding it would let a file of any size fill
        // the memory.
        if (name.size() == kLongestResultFileName) {
            check.problem = {WorkFileProblemKind::ResultNameTooLong, kWorkFileLineCount, 0};
            return check;
        }
        name.push_back(static_cast<char>(c));
    }
    if (stream.error() != 0) {
        check.problem = {WorkFileProblemKind::CannotRead, kWorkFileLineCount, stream.error()};
    }
    return check;
}

WorkFileCheck Problem(WorkFileProblemKind kind, int systemError) {
    WorkFileCheck check;
    check.problem = {kind, 0, systemError};
    return check;
}

// Writes over the file's own bytes: the road that keeps its owner, its hard links and its
// place when replacing cannot.
bool WriteInPlace(UniqueFd file, std::string_view content) {
    return WriteAll(file.get(), content) == 0 &&
           ::ftruncate(file.get(), static_cast<off_t>(content.size())) == 0 &&
           ::fsync(file.get()) == 0 && file.Close() == 0;
}

mode_t CurrentUmask() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

void SyncFolder(const std::string& folderPath) {
    UniqueFd folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid()) {
        ::fsync(folder.get());
    }
}

enum class Replacing {
    Done,
    Failed,
    CannotKeepFile,  ///< the owner or mode cannot be kept: write over the file's own bytes
    Refused,         ///< a share refused what replacing needs: write the file plainly
};

// Writes a temporary file beside the target and renames it over the target once it is whole.
Replacing WriteByReplacing(const std::string& osPath, const struct stat* previous,
                           std::string_view content) {
    const FileCalls& calls = Calls();
    std::string temporary = FolderOf(osPath) + "/.radix-XXXXXX";
    UniqueFd file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file.valid()) {
        // Only a folder that refuses new files leaves the in-place road open; a full disk
        // would spoil the file there too.
        return errno == EACCES || errno == EPERM ? Replacing::CannotKeepFile : Replacing::Failed;
    }
    auto discard = [&](Replacing outcome) {
        file.Close();
        ::unlink(temporary.c_str());
        return outcome;
    };
    auto refusal = [](Replacing otherwise) {
        return RefusedByShare(errno) ? Replacing::Refused : otherwise;
    };
    if (previous != nullptr) {
        if ((previous->st_uid != ::geteuid() || previous->st_gid != ::getegid()) &&
            calls.fchown(file.get(), previous->st_uid, previous->st_gid) != 0) {
            // Locally only root may give a file away: the in-place road keeps the owner.
            return discard(errno == EPERM ? Replacing::CannotKeepFile
                                          : refusal(Replacing::CannotKeepFile));
        }
        if (calls.fchmod(file.get(), previous->st_mode & 07777) != 0) {
            return discard(refusal(Replacing::CannotKeepFile));
        }
    } else if (calls.fchmod(file.get(), 0666 & ~CurrentUmask()) != 0) {
        return discard(refusal(Replacing::Failed));
    }
    if (WriteAll(file.get(), content) != 0 || ::fsync(file.get()) != 0) {
        return discard(Replacing::Failed);
    }
    if (file.Close() != 0) {
        ::unlink(temporary.c_str());
        return Replacing::Failed;
    }
    if (calls.rename(temporary.c_str(), osPath.c_str()) != 0) {
        Replacing outcome = refusal(Replacing::Failed);
        ::unlink(temporary.c_str());
        return outcome;
    }
    SyncFolder(FolderOf(osPath));
    return Replacing::Done;
}

// The old program's save: the file emptied and written. A share that refuses the safer roads
// takes this one; the file keeps the owner and mode it had, and a new one gets what the share
// gives.
bool WritePlainly(const std::string& osPath, std::string_view content) {
    UniqueFd file(Calls().open(
        osPath.c_str(),
        O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    return file.valid() && WriteAll(file.get(), content) == 0 && ::fsync(file.get()) == 0 &&
           file.Close() == 0;
}

ByteStream::Fill FillFrom(std::string_view& bytes) {
    return [&bytes](char* buffer, size_t capacity) -> long {
        size_t count = std::min(capacity, bytes.size());
        std::copy_n(bytes.data(), count, buffer);
        bytes.remove_prefix(count);
        return static_cast<long>(count);
    };
}

}  // namespace

WorkFileCheck CheckWorkFileBytes(std::string_view bytes) {
    ByteStream stream(FillFrom(bytes));
    return ParseWorkFile(stream);
}

WorkFileProblemKind ParseNumberText(std::string_view text, std::int32_t& value) {
    // A field's text holds no line end: one that does is not a number.
    if (text.find_first_of("\r\n") != std::string_view::npos) {
        return WorkFileProblemKind::NotANumber;
    }
    ByteStream stream(FillFrom(text));
    LineReader reader(stream);
    std::int32_t parsed = 0;
    WorkFileProblemKind problem = ReadNumberLine(reader, parsed);
    if (problem == WorkFileProblemKind::None) {
        value = parsed;
    }
    return problem;
}

std::string WorkFileProblemReason(const WorkFileProblem& problem) {
    const std::string line = "строка " + std::to_string(problem.line) + ": ";
    std::string reason;
    switch (problem.kind) {
        case WorkFileProblemKind::None:
            return {};
        case WorkFileProblemKind::CannotOpen:
            return Utf8ToCp1251("не удаётся открыть: ") +
                   FileFailureReason(FileFailure::System(problem.systemError));
        case WorkFileProblemKind::CannotRead:
            return Utf8ToCp1251("не удаётся прочитать: ") +
                   FileFailureReason(FileFailure::System(problem.systemError));
        case WorkFileProblemKind::FileEnds:
            reason = "файл кончается на строке " + std::to_string(problem.line);
            break;
        case WorkFileProblemKind::NotANumber:
            reason = line + "не число";
            break;
        case WorkFileProblemKind::OutOfRange:
            reason = line + "число вне допустимых пределов";
            break;
        case WorkFileProblemKind::NotARegularFile:
            reason = "это не обычный файл";
            break;
        case WorkFileProblemKind::ResultNameTooLong:
            reason = line + "слишком длинное имя файла результатов";
            break;
    }
    return Utf8ToCp1251(reason);
}

WorkFileCheck CheckWorkFile(const HostPath& path) {
    // Non-blocking open so that a FIFO cannot hang the window.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid()) {
        return Problem(WorkFileProblemKind::CannotOpen, errno);
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        return Problem(WorkFileProblemKind::CannotOpen, errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return Problem(WorkFileProblemKind::CannotOpen, EISDIR);
    }
    // A FIFO or a device may never end or never answer.
    if (!S_ISREG(info.st_mode)) {
        return Problem(WorkFileProblemKind::NotARegularFile, 0);
    }
    ByteStream stream([fd = file.get()](char* buffer, size_t capacity) -> long {
        for (;;) {
            ssize_t got = ::read(fd, buffer, capacity);
            if (got >= 0) {
                return static_cast<long>(got);
            }
            if (errno != EINTR) {
                return -static_cast<long>(errno);
            }
        }
    });
    return ParseWorkFile(stream);
}

bool ReadWorkFile(const HostPath& path, WorkDefinition& target) {
    WorkFileCheck check = CheckWorkFile(path);
    if (!check.valid()) {
        return false;
    }
    target = std::move(check.definition);
    return true;
}

bool WriteWorkFile(const HostPath& path, const std::array<std::string, kWorkFileLineCount>& lines) {
    std::string content;
    for (const std::string& line : lines) {
        content += line;
        content += "\r\n";
    }
    if (path.empty() || path.bytes().find('\0') != std::string::npos) {
        return false;
    }
    std::string osPath = FollowSymbolicLinks(path.bytes());
    struct stat previous {};
    if (::lstat(osPath.c_str(), &previous) != 0) {
        if (errno != ENOENT) {
            return false;
        }
        switch (WriteByReplacing(osPath, nullptr, content)) {
            case Replacing::Done:
                return true;
            case Replacing::Refused:
                return WritePlainly(osPath, content);
            case Replacing::Failed:
            case Replacing::CannotKeepFile:
                return false;
        }
        return false;
    }
    if (!S_ISREG(previous.st_mode)) {
        return false;
    }
    // Opened for writing first, so that a file the user may not write fails here as an
    // in-place write would, whatever the folder allows. A share may open a file for writing
    // only to empty it: then the plain write stands in for the in-place one.
    UniqueFd file(
        Calls().open(osPath.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
    if (!file.valid() && !RefusedByShare(errno)) {
        return false;
    }
    auto overwrite = [&] {
        return file.valid() ? WriteInPlace(std::move(file), content)
                            : WritePlainly(osPath, content);
    };
    if (previous.st_nlink > 1) {
        return overwrite();
    }
    switch (WriteByReplacing(osPath, &previous, content)) {
        case Replacing::Done:
            return true;
        case Replacing::CannotKeepFile:
        case Replacing::Refused:
            return overwrite();
        case Replacing::Failed:
            break;
    }
    return false;
}

}  // namespace radix
