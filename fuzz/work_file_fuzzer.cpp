// Feeds arbitrary bytes to the work file reader, both from memory and from a real file, and
// traps when the two disagree or a rejected file changes the work in force.

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/work_definition.h"
#include "core/work_file.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// An in-memory file reached through /proc, so that ReadWorkFile goes through open and read
// like on a disk file, and nothing is left behind when the fuzzer stops on a crash.
class InputFile {
public:
    InputFile() : fd_(::memfd_create("radix-work-file", MFD_CLOEXEC)) {
        Require(fd_ >= 0);
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }

    void Store(std::string_view bytes) {
        Require(::ftruncate(fd_, 0) == 0);
        off_t offset = 0;
        while (!bytes.empty()) {
            ssize_t written = ::pwrite(fd_, bytes.data(), bytes.size(), offset);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            Require(written > 0);
            bytes.remove_prefix(static_cast<size_t>(written));
            offset += written;
        }
    }

    // ASCII, so it is the same in Windows-1251.
    const std::string& path() const { return path_; }

private:
    int fd_;
    std::string path_;
};

// Values no short input is likely to give, so that a partial write into the target shows.
radix::WorkDefinition Sentinel() {
    radix::WorkDefinition definition;
    for (size_t i = 0; i < definition.taskCount.size(); ++i) {
        definition.taskCount[i] = 0x5EED0000 + static_cast<std::int32_t>(i);
        definition.maxValue[i] = -7777 * (static_cast<std::int32_t>(i) + 1);
    }
    definition.gradeThreshold = {-1, -22, -333, -4444};
    definition.resultFileName = "sentinel\xC0\xFF\r\n.dat";
    return definition;
}

// The work written back in the plainest form the reader takes.
std::string CanonicalText(const radix::WorkDefinition& definition) {
    std::string text;
    for (size_t i = 0; i < definition.taskCount.size(); ++i) {
        text += std::to_string(definition.taskCount[i]) + "\r\n";
        text += std::to_string(definition.maxValue[i]) + "\r\n";
    }
    for (std::int32_t threshold : definition.gradeThreshold) {
        text += std::to_string(threshold) + "\r\n";
    }
    text += definition.resultFileName + "\r\n";
    return text;
}

void CheckProblem(const radix::WorkFileProblem& problem) {
    using Kind = radix::WorkFileProblemKind;
    // Bytes in memory can be neither unopenable nor unreadable, and only the number lines
    // (1 to 34) can be wrong: any text is a result file name.
    Require(problem.kind == Kind::FileEnds || problem.kind == Kind::NotANumber ||
            problem.kind == Kind::OutOfRange);
    Require(problem.line >= 1 && problem.line < radix::kWorkFileLineCount);
    Require(problem.systemError == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static InputFile file;
    static const radix::WorkDefinition sentinel = Sentinel();

    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const radix::WorkFileCheck check = radix::CheckWorkFileBytes(bytes);
    if (!check.valid()) {
        CheckProblem(check.problem);
    } else {
        // A line ends at LF and a lone CR is dropped, so neither can reach the name.
        Require(check.definition.resultFileName.find_first_of("\r\n") == std::string::npos);
        const radix::WorkFileCheck again =
            radix::CheckWorkFileBytes(CanonicalText(check.definition));
        Require(again.valid() && again.definition == check.definition);
    }

    file.Store(bytes);
    radix::WorkDefinition target = sentinel;
    const bool read = radix::ReadWorkFile(file.path(), target);
    Require(read == check.valid());
    Require(read ? target == check.definition : target == sentinel);
    return 0;
}
