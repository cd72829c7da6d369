#pragma once

#include "file_failure.h"
#include "host_path.h"
#include "result_file.h"

// Reading a result file on a thread of its own while the caller takes in what was read.
namespace radix {

/// ReadResultFile, with the reading and parsing on a second thread: the blocks and problems
/// reach `visitor` on the calling thread, in file order, a batch at a time, while the next
/// batch is read. A batch keeps its blocks' texts packed in one buffer, and the views given
/// point into it, so handing a block over copies its few bytes once. A few batches of a
/// bounded size circulate. What `visitor` throws reaches the caller once the second thread
/// has ended.
bool ReadResultFileAlongside(const HostPath& path, ResultFileViewVisitor& visitor,
                             FileFailure& failure);

}  // namespace radix
