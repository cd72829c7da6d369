// Conversions between host file names and the Windows-1251 texts that name files.
#include "host_path.h"

#include "cp1251.h"

namespace radix {

HostPath HostPathFromCp1251(std::string_view cp1251Name) {
    return HostPath(Cp1251ToUtf8(cp1251Name));
}

std::string Cp1251FromHostPath(const HostPath& path) {
    return Utf8ToCp1251(path.bytes());
}

}  // namespace radix
