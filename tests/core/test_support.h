#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/text/cp1251.h"
#include "core/work/task_kind.h"
#include "core/work/work_definition.h"

namespace radix::testing {

/// Every task kind, in order.
inline constexpr TaskKind kAllKinds[] = {
    TaskKind::BinToDec, TaskKind::DecToBin, TaskKind::OctToDec, TaskKind::DecToOct,
    TaskKind::HexToDec, TaskKind::DecToHex, TaskKind::BinAdd,   TaskKind::BinSub,
    TaskKind::BinMul,   TaskKind::OctAdd,   TaskKind::OctSub,   TaskKind::OctMul,
    TaskKind::HexAdd,   TaskKind::HexSub,   TaskKind::HexMul,
};

/// A folder of its own for each test, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "radix-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string File(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs `action` in a process of its own, once `become` has made that process what the test
// needs (another user, a folder, a limit), and gives what the action gave; `refused` when
// `become` failed.
inline std::string InChildProcess(const std::function<bool()>& become,
                                  const std::function<std::string()>& action,
                                  const std::string& refused) {
    int channel[2];
    if (::pipe(channel) != 0) {
        return "no pipe";
    }
    pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::string said = become() ? action() : refused;
        [[maybe_unused]] ssize_t ignored = ::write(channel[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, static_cast<size_t>(got));
    }
    ::close(channel[0]);
    ::waitpid(child, nullptr, 0);
    return said;
}

// Runs `action` in a process of its own, as another user than the files' owner (root passes
// every permission check, and an owner many). Gives what the action gave; needs root.
inline std::string AsAnotherUser(const std::function<std::string()>& action) {
    constexpr uid_t kNobody = 65534;
    return InChildProcess(
        [] { return ::geteuid() == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0; }, action,
        "could not become another user: needs root (tests/as_root.sh)");
}

/// Windows-1251 text of a UTF-8 literal.
inline std::string Cp(const std::string& utf8) {
    return Utf8ToCp1251(utf8);
}

/// The lines joined, each followed by `ending`.
inline std::string JoinLines(const std::vector<std::string>& lines,
                             const std::string& ending = "\r\n") {
    std::string text;
    for (const std::string& line : lines) {
        text += line + ending;
    }
    return text;
}

/// The lines of a work with three tasks of kind 1 up to 255, five of kind 7 up to 100,
/// thresholds 8, 6, 4, 2 and the default result file.
inline std::vector<std::string> ExampleWorkLines() {
    std::vector<std::string> lines(34, "0");
    lines[0] = "3";
    lines[1] = "255";
    lines[12] = "5";
    lines[13] = "100";
    lines[30] = "8";
    lines[31] = "6";
    lines[32] = "4";
    lines[33] = "2";
    lines.push_back("result.dat");
    return lines;
}

/// The lines of a new work: zeros, and the default result file.
inline std::array<std::string, kWorkFileLineCount> DefaultFieldTexts() {
    std::array<std::string, kWorkFileLineCount> lines;
    lines.fill("0");
    lines.back() = kDefaultResultFileName;
    return lines;
}

}  // namespace radix::testing
