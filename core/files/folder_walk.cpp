// The folder of a result file, reached without following a link.
#include "core/files/folder_walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace radix {

int OpenFolderWithoutLinks(const std::string& path, UniqueFd& folder) {
    if (path.empty() || path.front() != '/') {
        return EINVAL;
    }
    // O_PATH needs only the right to pass through a folder, as resolving a path does.
    constexpr int kFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd at(::open("/", kFlags));
    if (!at.valid()) {
        return errno;
    }
    std::string_view rest(path);
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string component(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (component.empty() || component == ".") {
            continue;
        }
        UniqueFd next(::openat(at.get(), component.c_str(), kFlags));
        if (!next.valid()) {
            return errno;
        }
        at = std::move(next);
    }
    folder = std::move(at);
    return 0;
}

}  // namespace radix
