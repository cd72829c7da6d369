#pragma once

#include <sys/types.h>

#include <cstddef>

// What the result file's append (AppendResultBlock, in result_report.h) gives a new result
// file, and its seam for tests that act out another machine writing over a block.
namespace radix {

/// The mode of a new result file made with `created` (what the umask let through) in a folder
/// of mode `folderMode`: whoever may write in the folder may also read and write the file, so
/// that the first student's umask does not shut the class out.
mode_t NewResultFileMode(mode_t folderMode, mode_t created);

/// Called after each write of a block, before it is read back: `folderFd` is the result file's
/// folder, `name` its name there, and the block was written at `start`.
using BlockWrittenHook = void (*)(int folderFd, const char* name, off_t start, size_t size);

/// Puts `hook` in place (nullptr: none). Gives the previous one.
BlockWrittenHook ReplaceBlockWrittenHookForTesting(BlockWrittenHook hook);

}  // namespace radix
