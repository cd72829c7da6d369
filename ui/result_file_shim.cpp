/*
 * Loads the whole file through the tool's reader, then replays it to the visitor, all problems
 * before the first record; after a failed read the visitor is not called.
 */
#include "result_file_shim.h"

#include <cerrno>

#include "core/cp1251.h"
#include "tool/result_file.h"

namespace radix {

bool ReadResultFile(const HostPath& path, ResultFileVisitor& visitor, FileFailure& failure) {
    tool::ResultFileContents contents;
    std::string error;
    // Cleared so that a failure that sets no error number gives EIO, not a stale number.
    errno = 0;
    if (!tool::ReadResultFile(path.bytes(), contents, error)) {
        failure = FileFailure::System(errno != 0 ? errno : EIO);
        return false;
    }
    for (const tool::ResultFileProblem& problem : contents.problems) {
        visitor.OnProblem({problem.line, Utf8ToCp1251(problem.reason), problem.firstSkipped,
                           problem.lastSkipped});
    }
    for (const tool::ResultRecord& record : contents.records) {
        visitor.OnRecord({record.student, record.workFileName, record.answeredCount,
                          record.correctCount, record.grade, record.line});
    }
    return true;
}

}  // namespace radix
