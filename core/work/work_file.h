#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/files/file_failure.h"
#include "core/files/host_path.h"
#include "core/work/work_definition.h"

namespace radix {

/// Why a work file was rejected.
enum class WorkFileProblemKind {
    None,
    CannotOpen,         ///< missing, a folder, access refused; `systemError` tells
    CannotRead,         ///< a read error; `systemError` tells
    FileEnds,           ///< the file ends before number line `line`
    NotANumber,         ///< line `line` is not an integer
    OutOfRange,         ///< line `line` is an integer outside the signed 32-bit range
    NotARegularFile,    ///< a FIFO, socket or device: never read, so nothing can hang
    ResultNameTooLong,  ///< line 35 is longer than any file name the system can open
};

/// The longest result file name a work file may hold: the system's longest path.
inline constexpr size_t kLongestResultFileName = 4096;

struct WorkFileProblem {
    WorkFileProblemKind kind = WorkFileProblemKind::None;
    int line = 0;         ///< 1-based line of the problem, for the line kinds
    int systemError = 0;  ///< errno, for CannotOpen and CannotRead
};

/// What reading a work file found: the work it holds, or the first problem.
struct WorkFileCheck {
    WorkDefinition definition;
    WorkFileProblem problem;

    bool valid() const { return problem.kind == WorkFileProblemKind::None; }
};

/// Reads a work file and tells the first reason it is rejected. Reading stops at the first
/// byte that makes a number line invalid; whatever follows line 35 is not read.
WorkFileCheck CheckWorkFile(const HostPath& path);

/// The same reading over bytes already in memory.
WorkFileCheck CheckWorkFileBytes(std::string_view bytes);

/// Converts one text by the rule of a number line (blanks, an optional sign, digits and
/// nothing after, in the signed 32-bit range); gives None and sets `value`, or the problem.
WorkFileProblemKind ParseNumberText(std::string_view text, std::int32_t& value);

/// Why a work file is rejected, in Russian as Windows-1251 text, with its line where it has one:
/// "строка 32: не число".
std::string WorkFileProblemReason(const WorkFileProblem& problem);

/// Reads the work file at `path` (Windows-1251) into `target`; on failure `target` is left
/// exactly as it was.
bool ReadWorkFile(const HostPath& path, WorkDefinition& target);

/// Writes the 35 texts, each followed by CR LF, as the work file at `path`. A regular file is
/// replaced only once the new content is complete on disk, so a failed write leaves the
/// previous file whole; where that cannot keep the file's owner or its other hard links, or no
/// temporary file can be made beside it, the file is written in place, with room reserved
/// first and the old bytes put back if any step fails. Either way the file is the old one or
/// the new one. Anything that is not a regular file is refused. Gives the failure, or none.
FileFailure SaveWorkFile(const HostPath& path,
                         const std::array<std::string, kWorkFileLineCount>& lines);

/// SaveWorkFile, telling only whether it succeeded.
bool WriteWorkFile(const HostPath& path, const std::array<std::string, kWorkFileLineCount>& lines);

}  // namespace radix
