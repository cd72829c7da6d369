#pragma once

#include <cstdint>
#include <optional>

#include "core/files/file_failure.h"
#include "core/results/result_record.h"

// A result file parsed in segments on worker threads and on the caller's, which takes in what
// they parsed: the one parallel reading, on one worker as on many.
namespace radix {

/// Reads the opened regular file `fd` (no holes; `size` bytes when opened), giving `visitor`
/// the blocks and problems the plain parse gives, in the same order, but parsed on `workers`
/// threads and on the calling one, each taking the next segment of about `segmentSize` bytes. A
/// segment begins after an empty line, where a block of the report's own making begins, and is
/// parsed as if it began the file; when the segment before it did not end between blocks, as in a
/// damaged stretch that runs on, its lines are parsed again here, on from where that one stopped.
/// Memory stays bounded: each segment waiting to be given keeps a few batches. With `format`,
/// the workers write the rows of the records they parse once it is ready. Gives nothing,
/// having read nothing, when no worker thread can be started.
std::optional<bool> ReadInSegments(int fd, std::uint64_t size, std::uint64_t segmentSize,
                                   unsigned workers, const ResultRowFormat* format,
                                   ResultFileVisitor& visitor, FileFailure& failure);

}  // namespace radix
