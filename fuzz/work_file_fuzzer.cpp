// Feeds arbitrary bytes to the work file reader, from memory and from real files (some named in
// other alphabets), and traps
// when the two readings disagree with each other or with a plain reference reading, when a
// work read back from its plainest text changes, or when a rejected file changes the target.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/host_path.h"
#include "core/files/posix_file.h"
#include "core/work/work_definition.h"
#include "core/work/work_file.h"
#include "memory_file.h"

namespace {

using radix::kGradeThresholdCount;
constexpr int kNumberLineCount = 2 * radix::kTaskKindCount + kGradeThresholdCount;

void Require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// The same bytes in files named in many alphabets, so that the names reach the system as
// they are whatever the content.
class NamedFiles {
public:
    NamedFiles() {
        char pattern[] = "/tmp/radix-fuzz-XXXXXX";
        Require(::mkdtemp(pattern) != nullptr);
        folder_ = pattern;
        for (const char* name : {"Müller.exm", "Қазақ.exm", "日本.exm", "урок🙂.exm",
                                 "\xff\xfe.exm", "Урок 5.exm"}) {
            paths_.push_back(folder_ + "/" + name);
        }
    }
    ~NamedFiles() {
        for (const std::string& path : paths_) {
            ::unlink(path.c_str());
        }
        ::rmdir(folder_.c_str());
    }

    // Stores the bytes in one of the files, chosen by the input, and gives its name.
    const std::string& Store(std::string_view bytes) {
        const std::string& path = paths_[bytes.size() % paths_.size()];
        radix::UniqueFd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        Require(out.valid() && radix::WriteAll(out.get(), bytes) == 0);
        return path;
    }

private:
    std::string folder_;
    std::vector<std::string> paths_;
};

// No reading can give this work (its name holds a line end), so any write into a target that
// should have been left alone shows.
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

// One number line: blanks, an optional sign, digits and nothing after, within 32 bits.
bool ParseNumber(std::string_view line, std::int32_t& value) {
    line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
    const bool negative = !line.empty() && line.front() == '-';
    if (!line.empty() && (line.front() == '+' || line.front() == '-')) {
        line.remove_prefix(1);
    }
    if (line.empty() || line.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    line.remove_prefix(std::min(line.find_first_not_of('0'), line.size() - 1));
    if (line.size() > 10) {
        return false;
    }
    const std::int64_t magnitude = std::stoll(std::string(line));
    const std::int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue < INT32_MIN || signedValue > INT32_MAX) {
        return false;
    }
    value = static_cast<std::int32_t>(signedValue);
    return true;
}

// The same rules read the plainest way, over the whole text at once, so that a slip of the
// streaming reader (a sign, a range limit, a line end) shows as a disagreement. Gives false
// for a text that is not a work file.
bool ReferenceRead(std::string_view bytes, radix::WorkDefinition& definition) {
    // CR LF ends a line like LF, and a lone CR is dropped: both come to leaving out every CR.
    std::string text;
    text.reserve(bytes.size());
    std::copy_if(bytes.begin(), bytes.end(), std::back_inserter(text),
                 [](char c) { return c != '\r'; });
    size_t position = 0;
    auto nextLine = [&text, &position]() {
        const size_t end = std::min(text.find('\n', position), text.size());
        const std::string_view line = std::string_view(text).substr(position, end - position);
        position = end == text.size() ? end : end + 1;
        return line;
    };
    std::array<std::int32_t, kNumberLineCount> numbers{};
    for (std::int32_t& number : numbers) {
        if (position == text.size() || !ParseNumber(nextLine(), number)) {
            return false;
        }
    }
    for (size_t i = 0; i < definition.taskCount.size(); ++i) {
        definition.taskCount[i] = numbers[2 * i];
        definition.maxValue[i] = numbers[2 * i + 1];
    }
    std::copy_n(numbers.end() - kGradeThresholdCount, kGradeThresholdCount,
                definition.gradeThreshold.begin());
    definition.resultFileName = nextLine();
    return definition.resultFileName.size() <= radix::kLongestResultFileName;
}

void CheckProblem(const radix::WorkFileProblem& problem) {
    using Kind = radix::WorkFileProblemKind;
    // Bytes in memory can be neither unopenable nor unreadable; the number lines (1 to 34)
    // can be wrong, and the result file name only by its length.
    if (problem.kind == Kind::ResultNameTooLong) {
        Require(problem.line == radix::kWorkFileLineCount);
    } else {
        Require(problem.kind == Kind::FileEnds || problem.kind == Kind::NotANumber ||
                problem.kind == Kind::OutOfRange);
        Require(problem.line >= 1 && problem.line < radix::kWorkFileLineCount);
    }
    Require(problem.systemError == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static radix::fuzzing::MemoryFile file("radix-work-file");
    static const radix::WorkDefinition sentinel = Sentinel();

    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const radix::WorkFileCheck check = radix::CheckWorkFileBytes(bytes);
    radix::WorkDefinition reference;
    Require(ReferenceRead(bytes, reference) == check.valid());
    if (!check.valid()) {
        CheckProblem(check.problem);
    } else {
        Require(reference == check.definition);
        // A line ends at LF and a lone CR is dropped, so neither can reach the name.
        Require(check.definition.resultFileName.find_first_of("\r\n") == std::string::npos);
        const radix::WorkFileCheck again =
            radix::CheckWorkFileBytes(CanonicalText(check.definition));
        Require(again.valid() && again.definition == check.definition);
    }

    file.Store(bytes);
    radix::WorkDefinition target = sentinel;
    const bool read = radix::ReadWorkFile(radix::HostPath(file.path()), target);
    Require(read == check.valid());
    Require(read ? target == check.definition : target == sentinel);

    // Small inputs also go through a file named in another alphabet; large ones would only
    // slow the fuzzer down with disk writes.
    if (size <= 4096) {
        static NamedFiles named;
        radix::WorkDefinition fromNamed = sentinel;
        Require(radix::ReadWorkFile(radix::HostPath(named.Store(bytes)), fromNamed) == read);
        Require(read ? fromNamed == check.definition : fromNamed == sentinel);
    }
    if (read) {
        // The name stored in Windows-1251 becomes a host name and comes back whole.
        const std::string& name = check.definition.resultFileName;
        Require(radix::Cp1251FromHostPath(radix::HostPathFromCp1251(name)).size() == name.size());
    }
    return 0;
}
