#pragma once

#include <cstdint>

#include "file_failure.h"
#include "result_file.h"

// Inside the core: a large result file parsed in segments on several threads at once, for the
// reader that reads alongside the caller.
namespace radix {

/// Reads the opened regular file `fd` (no holes; `size` bytes when opened) as ReadOpenResultFile
/// does, giving `visitor` the same blocks and problems in the same order, but parsed on
/// `workers` threads, each taking the next segment of about `segmentSize` bytes. A segment
/// begins after an empty line, where a block of the report's own making begins, and is parsed
/// as if it began the file; when the segment before it did not end between blocks, as in a
/// damaged stretch that runs on, its lines are parsed again here, on from where that one
/// stopped. Memory stays bounded: each segment waiting to be given keeps a few batches.
bool ReadResultFileInSegments(int fd, std::uint64_t size, std::uint64_t segmentSize,
                              unsigned workers, ResultFileViewVisitor& visitor,
                              FileFailure& failure);

}  // namespace radix
