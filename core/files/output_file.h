#pragma once

#include <string_view>

#include "core/files/file_failure.h"
#include "core/files/host_path.h"

// The one road by which the program writes a file it makes for the user: a PDF, a CSV.
namespace radix {

/// Writes `content` as the file `path`: under a hidden temporary name beside it, synced, then
/// renamed over it, so that the file is the old one or the new one, never a part. A link is
/// followed to the file it leads to. An existing target that is not a regular file (a device,
/// FIFO, socket or folder) is refused and left as it is. Gives the failure, or none.
FileFailure WriteOutputFile(const HostPath& path, std::string_view content);

}  // namespace radix
