#pragma once

#include <string>
#include <string_view>

#include <sys/types.h>

namespace radix::bench {

/// A fresh folder under $TMPDIR (or /tmp), removed with everything in it when destroyed, so a
/// benchmark leaves no files behind even when it stops early.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    /// False when the folder could not be made; `error()` then tells why.
    bool valid() const { return !path_.empty(); }
    const std::string& error() const { return error_; }

    /// The path (as the system spells it) of `name` inside the folder.
    std::string PathOf(std::string_view name) const;

private:
    std::string path_;
    std::string error_;
};

/// Writes `head` at the start of a new file at `path` and extends it to `size` bytes without
/// writing the rest, so even a huge file costs no disk space. Gives false on failure.
bool WriteSparseFile(const std::string& path, std::string_view head, off_t size);

/// Writes `content` as the whole file at `path` and flushes it to disk. Gives false on failure.
bool WriteFileSynced(const std::string& path, std::string_view content);

}  // namespace radix::bench
