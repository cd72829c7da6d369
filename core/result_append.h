#pragma once

#include <sys/types.h>

#include <cstddef>

// The seam of the result file's append (AppendResultBlock, in result_report.h) for tests that
// act out another machine writing over a block.
namespace radix {

/// Called after each write of a block, before it is read back: `folderFd` is the result file's
/// folder, `name` its name there, and the block was written at `start`.
using BlockWrittenHook = void (*)(int folderFd, const char* name, off_t start, size_t size);

/// Puts `hook` in place (nullptr: none). Gives the previous one.
BlockWrittenHook ReplaceBlockWrittenHookForTesting(BlockWrittenHook hook);

}  // namespace radix
