#pragma once

#include <string>
#include <string_view>
#include <utility>

// A file name as the operating system takes it, kept apart from the Windows-1251 texts.
namespace radix {

/// The bytes of a file name exactly as the system names the file. Never Windows-1251: a name
/// chosen in a dialog or given on a command line reaches the system unchanged.
class HostPath {
public:
    HostPath() = default;
    explicit HostPath(std::string bytes) : bytes_(std::move(bytes)) {}

    const std::string& bytes() const { return bytes_; }
    const char* c_str() const { return bytes_.c_str(); }
    bool empty() const { return bytes_.empty(); }

    friend bool operator==(const HostPath&, const HostPath&) = default;

private:
    std::string bytes_;
};

/// The host name that a Windows-1251 name stored in a work file stands for (host names are
/// UTF-8).
HostPath HostPathFromCp1251(std::string_view cp1251Name);

/// A host name as Windows-1251 text to show or write; a character the code page lacks, or a
/// byte that is not UTF-8, becomes "?".
std::string Cp1251FromHostPath(const HostPath& path);

/// The path from the root for a name relative to the current directory; an empty path, or one
/// when the current directory cannot be named, stays as it is.
HostPath AbsoluteHostPath(const HostPath& path);

/// Makes the folder of a file the current directory, as the open dialog does for a chosen
/// file; false when the system refuses.
bool EnterFolderOf(const HostPath& file);

}  // namespace radix
