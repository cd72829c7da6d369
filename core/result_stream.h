#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "file_failure.h"
#include "host_path.h"
#include "posix_file.h"
#include "result_file.h"

// Inside the core: the result file's parser fed piece by piece, and the opening and reading
// of a result file, for the readers that share them.
namespace radix {

/// The result file's parser, taking the file's bytes in pieces cut anywhere.
class ResultStreamParser {
public:
    explicit ResultStreamParser(ResultFileViewVisitor& visitor);
    ~ResultStreamParser();
    ResultStreamParser(const ResultStreamParser&) = delete;
    ResultStreamParser& operator=(const ResultStreamParser&) = delete;

    void Feed(std::string_view bytes);
    /// NULs that are not read (a hole in a sparse file).
    void PassOver(std::uint64_t nulBytes);
    /// The end of the file: a block or line left open is damage.
    void Finish();

    /// Whether the bytes so far end between blocks and at a line's start: what follows is then
    /// read exactly as it would be at the start of a file, but for its line numbers.
    bool BetweenBlocks() const;
    /// The lines ended so far.
    std::int64_t lines() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

/// Opens a result file for reading and takes its shared lock, as ReadResultFile does.
bool OpenResultFile(const HostPath& path, UniqueFd& file, FileFailure& failure);

/// Reads an opened result file through the parser to its end.
bool ReadOpenResultFile(int fd, ResultFileViewVisitor& visitor, FileFailure& failure);

}  // namespace radix
