#pragma once

#include "file_failure.h"
#include "host_path.h"
#include "result_file.h"

// Reading a result file on a thread of its own while the caller takes in what was read.
namespace radix {

/// The parse threads that keep a reading of any file, however long its texts, within a few
/// mebibytes.
inline constexpr unsigned kParseThreadsInLittleMemory = 3;

/// ReadResultFile, with the reading and parsing on a second thread: the blocks and problems
/// reach `visitor` on the calling thread, in file order, a batch at a time, while the next
/// batch is read. A batch keeps its blocks' texts packed in one buffer, and the views given
/// point into it, so handing a block over copies its few bytes once. A few batches of a
/// bounded size circulate. What `visitor` throws reaches the caller once the second thread
/// has ended.
///
/// A large file is parsed in segments on up to `mostParseThreads` threads, where the machine
/// has the cores. Each holds a few batches, so the memory grows with them: the default keeps a
/// reading of any file within a few mebibytes; a reader with room to spare, as a window that
/// keeps every report anyway, may ask for more and read faster.
bool ReadResultFileAlongside(const HostPath& path, ResultFileViewVisitor& visitor,
                             FileFailure& failure,
                             unsigned mostParseThreads = kParseThreadsInLittleMemory);

}  // namespace radix
