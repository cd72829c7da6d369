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
    for (int c = reader.Next(); c >= 0; c = reader.Next()) {
        check.definition.resultFileName.push_back(static_cast<char>(c));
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

// Follows symbolic links to the name of the file they lead to; a missing file ends the walk.
std::string FinalTarget(std::string path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return path;
        }
        std::string target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
        ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<size_t>(length) >= target.size()) {
            return path;
        }
        target.resize(static_cast<size_t>(length));
        if (target.front() == '/') {
            path = target;
        } else {
            size_t slash = path.rfind('/');
            path = slash == std::string::npos ? target : path.substr(0, slash + 1) + target;
        }
    }
    return path;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteInPlace(const std::string& osPath, std::string_view content) {
    UniqueFd file(::open(osPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    return file.valid() && WriteAll(file.get(), content) == 0 && file.Close() == 0;
}

mode_t CurrentUmask() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

bool WriteByReplacing(const std::string& osPath, const struct stat* previous,
                      std::string_view content) {
    std::string temporary = FolderOf(osPath) + "/.radix-XXXXXX";
    UniqueFd file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file.valid()) {
        return false;
    }
    bool written = WriteAll(file.get(), content) == 0;
    if (written && previous != nullptr) {
        written = ::fchmod(file.get(), previous->st_mode & 07777) == 0;
        // Keeping the owner needs privileges a teacher rarely has; the mode is what matters.
        [[maybe_unused]] int ignored = ::fchown(file.get(), previous->st_uid, previous->st_gid);
    } else if (written) {
        written = ::fchmod(file.get(), 0666 & ~CurrentUmask()) == 0;
    }
    written = written && ::fsync(file.get()) == 0;
    written = file.Close() == 0 && written;
    if (!written || ::rename(temporary.c_str(), osPath.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    UniqueFd folder(::open(FolderOf(osPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid()) {
        ::fsync(folder.get());
    }
    return true;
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

WorkFileCheck CheckWorkFile(const std::string& path) {
    std::string osPath = OsFileName(path);
    // Non-blocking open so that a FIFO without a writer cannot hang the window.
    UniqueFd file(::open(osPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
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
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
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

bool ReadWorkFile(const std::string& path, WorkDefinition& target) {
    WorkFileCheck check = CheckWorkFile(path);
    if (!check.valid()) {
        return false;
    }
    target = std::move(check.definition);
    return true;
}

bool WriteWorkFile(const std::string& path,
                   const std::array<std::string, kWorkFileLineCount>& lines) {
    std::string content;
    for (const std::string& line : lines) {
        content += line;
        content += "\r\n";
    }
    std::string osPath = FinalTarget(OsFileName(path));
    if (osPath.empty()) {
        return false;
    }
    struct stat previous {};
    if (::stat(osPath.c_str(), &previous) != 0) {
        return WriteByReplacing(osPath, nullptr, content);
    }
    if (!S_ISREG(previous.st_mode)) {
        return WriteInPlace(osPath, content);
    }
    return WriteByReplacing(osPath, &previous, content);
}

}  // namespace radix
