#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "core/results/result_record.h"

// The result file's parser, taking the file's bytes in pieces cut anywhere: the one parse
// behind every reading, sequential or in segments.
namespace radix {

class ResultStreamParser {
public:
    explicit ResultStreamParser(ResultFileVisitor& visitor);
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

}  // namespace radix
