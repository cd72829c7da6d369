#pragma once

#include "core/file_failure.h"
#include "core/host_path.h"
#include "core/result_file.h"

// Reading a result file on a thread of its own while the caller writes what was read.
namespace radix::tool {

/// ReadResultFile, with the reading and parsing on a second thread: the blocks and problems
/// reach `visitor` on the calling thread, in file order, a batch at a time, while the next
/// batch is read. The two halves take about as long as each other on a large file, so this
/// nearly halves the time. Memory stays bounded: a few batches of a bounded size circulate.
bool ReadResultFileInBackground(const HostPath& path, ResultFileVisitor& visitor,
                                FileFailure& failure);

}  // namespace radix::tool
