#pragma once

#include <string>

#include "core/files/posix_file.h"

// Opening a folder one component at a time, so that a link swapped into its path is met and
// not followed.
namespace radix {

/// Opens the folder `path`, absolute and without links as realpath gives it, from the root
/// down with O_NOFOLLOW at every component. Gives 0 or the error number: ENOTDIR or ELOOP when
/// a component is not (or no longer) a folder, as when a link has been put in its place.
int OpenFolderWithoutLinks(const std::string& path, UniqueFd& folder);

}  // namespace radix
