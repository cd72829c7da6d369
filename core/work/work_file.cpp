#include "core/work/work_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>

#include "core/files/file_failure.h"
#include "core/files/posix_file.h"
#include "core/files/system_calls.h"
#include "core/text/cp1251.h"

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

int SyncFile(int fd) {
    return Calls().fsync(fd) == 0 ? 0 : errno;
}

// Closes through the seam; Linux frees the descriptor even when close fails.
int CloseFile(UniqueFd& file) {
    if (!file.valid()) {
        return 0;
    }
    int result = Calls().close(file.Release()) == 0 ? 0 : errno;
    return result == EINTR ? 0 : result;
}

// The bytes the file holds now, read through a descriptor of its own; false when they cannot
// be read.
bool ReadWhole(const std::string& osPath, std::string& bytes) {
    UniqueFd file(
        ::open(osPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    bytes.clear();
    return file.valid() && ReadToEnd(file.get(), bytes) == 0;
}

// Reserves room for `size` bytes without changing the file, so that a full disk or quota is
// met before any byte changes; a file system without reservations goes on without one.
int Reserve(int fd, size_t size) {
    if (size == 0 || Calls().fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) {
        return 0;
    }
    return errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? errno : 0;
}

// Writes `content` over the open file's bytes, synced; gives 0 or the error number.
int Overwrite(int fd, std::string_view content) {
    if (int error = WriteAt(fd, content, 0); error != 0) {
        return error;
    }
    if (Calls().ftruncate(fd, static_cast<off_t>(content.size())) != 0) {
        return errno;
    }
    return SyncFile(fd);
}

// Puts the old bytes and length back after a failed write over them.
void PutBack(int fd, std::string_view old) {
    if (Overwrite(fd, old) != 0) {
        // Once more: a step that failed for a moment (EINTR on a share, a busy server) may pass.
        Overwrite(fd, old);
    }
}

constexpr int kWriteFlags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Writes over the file's own bytes: the road that keeps its owner, its hard links and its
// place when replacing cannot. The old bytes are kept and put back if any step fails.
FileFailure WriteInPlace(UniqueFd file, const std::string& osPath, std::string_view content) {
    const std::string folder = FolderOf(osPath);
    std::string old;
    if (!ReadWhole(osPath, old)) {
        // Without the old bytes a failure midway could not be undone.
        return FileFailure::System(EACCES);
    }
    if (int error = Reserve(file.get(), content.size()); error != 0) {
        return WriteFailureIn(folder, error);
    }
    int error = Overwrite(file.get(), content);
    if (error != 0) {
        PutBack(file.get(), old);
        CloseFile(file);
        return WriteFailureIn(folder, error);
    }
    if (error = CloseFile(file); error != 0) {
        // A share may report a lost write only at close: the file is opened again to undo it.
        UniqueFd again(Calls().open(osPath.c_str(), kWriteFlags, 0));
        if (again.valid()) {
            PutBack(again.get(), old);
            CloseFile(again);
        }
        return WriteFailureIn(folder, error);
    }
    return {};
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

struct ReplacingOutcome {
    Replacing road;
    FileFailure failure;
};

// Writes a temporary file beside the target and renames it over the target once it is whole.
// The target is not touched before the rename, so any failure leaves it as it was.
ReplacingOutcome WriteByReplacing(const std::string& osPath, const struct stat* previous,
                                  std::string_view content) {
    const SystemCalls& calls = Calls();
    const std::string folder = FolderOf(osPath);
    std::string temporary = folder + "/.radix-XXXXXX";
    UniqueFd file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file.valid()) {
        // Only a folder that refuses new files leaves the in-place road open; a full disk
        // would spoil the file there too.
        const int error = errno;
        return {error == EACCES || error == EPERM ? Replacing::CannotKeepFile : Replacing::Failed,
                WriteFailureIn(folder, error)};
    }
    auto discard = [&](Replacing road, int error) {
        file.Close();
        ::unlink(temporary.c_str());
        return ReplacingOutcome{road, WriteFailureIn(folder, error)};
    };
    auto refusal = [](Replacing otherwise) {
        return RefusedByShare(errno) ? Replacing::Refused : otherwise;
    };
    if (previous != nullptr) {
        if ((previous->st_uid != ::geteuid() || previous->st_gid != ::getegid()) &&
            calls.fchown(file.get(), previous->st_uid, previous->st_gid) != 0) {
            // Locally only root may give a file away: the in-place road keeps the owner.
            return discard(
                errno == EPERM ? Replacing::CannotKeepFile : refusal(Replacing::CannotKeepFile),
                errno);
        }
        if (calls.fchmod(file.get(), previous->st_mode & 07777) != 0) {
            return discard(refusal(Replacing::CannotKeepFile), errno);
        }
    } else if (calls.fchmod(file.get(), 0666 & ~CurrentUmask()) != 0) {
        return discard(refusal(Replacing::Failed), errno);
    }
    if (int error = WriteAt(file.get(), content, 0); error != 0) {
        return discard(Replacing::Failed, error);
    }
    if (int error = SyncFile(file.get()); error != 0) {
        return discard(Replacing::Failed, error);
    }
    if (int error = CloseFile(file); error != 0) {
        ::unlink(temporary.c_str());
        return {Replacing::Failed, WriteFailureIn(folder, error)};
    }
    if (calls.rename(temporary.c_str(), osPath.c_str()) != 0) {
        const int error = errno;
        Replacing road = refusal(Replacing::Failed);
        ::unlink(temporary.c_str());
        return {road, FileFailure::System(error)};
    }
    SyncFolder(folder);
    return {Replacing::Done, {}};
}

// Empties the file and writes `bytes` into it, synced and closed; gives 0 or the error number.
int EmptyAndWrite(const std::string& osPath, std::string_view bytes) {
    UniqueFd file(Calls().open(osPath.c_str(), kWriteFlags | O_CREAT | O_TRUNC, 0666));
    if (!file.valid()) {
        return errno;
    }
    int error = Reserve(file.get(), bytes.size());
    if (error == 0) {
        error = WriteAt(file.get(), bytes, 0);
    }
    if (error == 0) {
        error = SyncFile(file.get());
    }
    int closed = CloseFile(file);
    return error != 0 ? error : closed;
}

// The old program's save: the file emptied and written. A share that refuses the safer roads
// takes this one; the file keeps the owner and mode it had, and a new one gets what the share
// gives. The old bytes are read first and written back if the new ones do not get through;
// a file made here is removed again.
FileFailure WritePlainly(const std::string& osPath, bool existed, std::string_view content) {
    std::string old;
    if (existed && !ReadWhole(osPath, old)) {
        return FileFailure::System(EACCES);
    }
    int error = EmptyAndWrite(osPath, content);
    if (error == 0) {
        return {};
    }
    if (existed) {
        if (EmptyAndWrite(osPath, old) != 0) {
            EmptyAndWrite(osPath, old);
        }
    } else {
        ::unlink(osPath.c_str());
    }
    return WriteFailureIn(FolderOf(osPath), error);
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
        size_t got = 0;
        int error = ReadInto(fd, buffer, capacity, got);
        return error != 0 ? -static_cast<long>(error) : static_cast<long>(got);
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

FileFailure SaveWorkFile(const HostPath& path,
                         const std::array<std::string, kWorkFileLineCount>& lines) {
    std::string content;
    for (const std::string& line : lines) {
        content += line;
        content += "\r\n";
    }
    if (path.empty()) {
        return FileFailure::System(ENOENT);
    }
    if (path.bytes().find('\0') != std::string::npos) {
        return FileFailure::Refused(FileRefusal::NulInName);
    }
    std::string osPath = FollowSymbolicLinks(path.bytes());
    struct stat previous {};
    if (::lstat(osPath.c_str(), &previous) != 0) {
        if (errno != ENOENT) {
            return FileFailure::System(errno);
        }
        ReplacingOutcome made = WriteByReplacing(osPath, nullptr, content);
        return made.road == Replacing::Refused ? WritePlainly(osPath, false, content)
                                               : made.failure;
    }
    if (!S_ISREG(previous.st_mode)) {
        return FileFailure::Refused(FileRefusal::NotARegularFile);
    }
    // Opened for writing first, so that a file the user may not write fails here as an
    // in-place write would, whatever the folder allows. A share may open a file for writing
    // only to empty it: then the plain write stands in for the in-place one.
    UniqueFd file(Calls().open(osPath.c_str(), kWriteFlags, 0));
    if (!file.valid() && !RefusedByShare(errno)) {
        return FileFailure::System(errno);
    }
    auto overwrite = [&] {
        return file.valid() ? WriteInPlace(std::move(file), osPath, content)
                            : WritePlainly(osPath, true, content);
    };
    if (previous.st_nlink > 1) {
        return overwrite();
    }
    ReplacingOutcome replaced = WriteByReplacing(osPath, &previous, content);
    switch (replaced.road) {
        case Replacing::Done:
            return {};
        case Replacing::CannotKeepFile:
        case Replacing::Refused:
            return overwrite();
        case Replacing::Failed:
            break;
    }
    return replaced.failure;
}

bool WriteWorkFile(const HostPath& path, const std::array<std::string, kWorkFileLineCount>& lines) {
    return !SaveWorkFile(path, lines).failed();
}

}  // namespace radix
