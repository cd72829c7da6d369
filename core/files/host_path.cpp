// Conversions between host file names and the Windows-1251 texts that name files.
#include "core/files/host_path.h"

#include <unistd.h>

#include <climits>
#include <string>

#include "core/text/cp1251.h"

namespace radix {

HostPath HostPathFromCp1251(std::string_view cp1251Name) {
    return HostPath(Cp1251ToUtf8(cp1251Name));
}

std::string Cp1251FromHostPath(const HostPath& path) {
    return Utf8ToCp1251(path.bytes());
}

// Only joins, without resolving dots or links: "../a.txt" in "/home/u" gives "/home/u/../a.txt".
// An empty path stays empty, and a relative one stays relative if getcwd fails.
HostPath AbsoluteHostPath(const HostPath& path) {
    if (path.empty() || path.bytes().front() == '/') {
        return path;
    }
    std::string folder(PATH_MAX, '\0');
    if (::getcwd(folder.data(), folder.size()) == nullptr) {
        return path;
    }
    // Cuts the buffer at the terminator; otherwise its NUL padding would stand between folder and
    // name.
    folder.resize(folder.find('\0'));
    return HostPath(folder + (folder == "/" ? "" : "/") + path.bytes());
}

// Changes the folder of the whole process, so relative names mean something else afterwards.
bool EnterFolderOf(const HostPath& file) {
    const std::string bytes = AbsoluteHostPath(file).bytes();
    const std::string::size_type slash = bytes.rfind('/');
    // Reached with an empty name, or a bare one when getcwd failed.
    if (slash == std::string::npos) {
        return false;
    }
    const std::string folder = slash == 0 ? std::string("/") : bytes.substr(0, slash);
    return ::chdir(folder.c_str()) == 0;
}

}  // namespace radix
