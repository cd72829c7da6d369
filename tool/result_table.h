#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/results/result_cells.h"
#include "core/results/result_file.h"

// The table of `radix-tool results`, written as the reports are read.
namespace radix::tool {

/// Writes one row per report under the header, in bounded memory: the columns take the widths
/// of the header and of the first reports, held back until `heldRows` reports or `heldBytes`
/// bytes of their texts have come; a wider cell after them pushes the rest of its row to the
/// right. Texts are shown with their controls escaped; columns are two blanks apart and the
/// counts are aligned right. Once the held rows are out, its rows may also be written on other
/// threads, as a ResultRowFormat, and given to AddRows in their order.
class ResultTable final : public ResultRowFormat {
public:
    explicit ResultTable(std::ostream& out, std::size_t heldRows = 4096,
                         std::size_t heldBytes = 1024 * 1024);

    void Add(const ResultRecordView& record);
    /// Rows that WriteRow wrote, after those added so far.
    void AddRows(std::string_view rows);
    bool Ready() const override;
    std::size_t MostRowBytes(const ResultRecordView& record) const override;
    char* WriteRow(const ResultRecordView& record, char* at) const override;
    /// Writes what is still held, the header at least.
    void Finish();

private:
    static constexpr std::size_t kColumns = 7;

    void WriteHeld();
    void AppendRow(const ResultRecordView& record);
    /// Where `most` bytes may be written after the rows not yet given to `out_`.
    char* Room(std::size_t most);
    void Flush();

    std::ostream& out_;
    std::size_t heldRows_;
    std::size_t heldBytes_;
    // The held reports, flat: their texts one after another, and per report where each text
    // ends and its counts, as a few thousand records with strings of their own cost more to
    // copy and free than reading them did.
    struct HeldReport {
        std::array<std::uint32_t, 4> textEnds;
        std::int32_t answeredCount, correctCount, grade;
    };
    std::vector<HeldReport> held_;
    std::string heldTexts_;
    ResultTableWidths widths_{};
    std::size_t mostRowBytes_ = 0;     // of any row in `widths_`, once they are set
    bool started_ = false;             // the header and the held rows are out
    std::atomic<bool> ready_ = false;  // as `started_`, for other threads
    std::string text_;                 // rows not yet given to `out_`, `used_` bytes of it
    std::size_t used_ = 0;
};

}  // namespace radix::tool
