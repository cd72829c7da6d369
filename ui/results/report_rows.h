#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/results/result_file.h"

// The reports of one reading of a result file, made on the reading's thread and taken into
// the window's model on its own. Each distinct text is kept once and numbered by the reading.
namespace radix::ui {

class ReportRows {
public:
    static constexpr int kTextColumns = 4;  ///< surname, first name, class, work
    static constexpr int kClassColumn = 2, kWorkColumn = 3;
    /// One report in 32 bytes: a large file's rows are most of what the window holds. The
    /// line, the file and the grade share a word, put together in a register: fields of bits
    /// are written a byte at a time and read back whole, which stalls.
    struct Row {
        std::array<int, kTextColumns> text{};
        std::int32_t answeredCount = 0;
        std::int32_t correctCount = 0;
        std::uint64_t packed = 0;

        static constexpr int kLineBits = 36;  ///< a file of a terabyte has fewer lines
        static constexpr int kFileBits = 20;  ///< the model's number, a few per file opened
        static std::uint64_t Pack(std::int64_t line, int file, int grade) {
            return (static_cast<std::uint64_t>(line) & kLineMask) |
                   (static_cast<std::uint64_t>(file) & kFileMask) << kLineBits |
                   static_cast<std::uint64_t>(grade & 0xFF) << (kLineBits + kFileBits);
        }
        std::int64_t line() const { return static_cast<std::int64_t>(packed & kLineMask); }
        int file() const { return static_cast<int>(packed >> kLineBits & kFileMask); }
        int grade() const { return static_cast<int>(packed >> (kLineBits + kFileBits)); }
        void SetFile(int file) { packed = Pack(line(), file, grade()); }

        friend bool operator==(const Row&, const Row&) = default;

    private:
        static constexpr std::uint64_t kLineMask = (std::uint64_t{1} << kLineBits) - 1;
        static constexpr std::uint64_t kFileMask = (std::uint64_t{1} << kFileBits) - 1;
    };
    static_assert(sizeof(Row) == 32);

    /// The reports of the result file numbered `file` in the model that will take them.
    explicit ReportRows(int file = 0) : file_(file) {}

    /// Room for the reports of `bytes` of a file, made once.
    void Reserve(std::uint64_t bytes);
    void Add(const ResultRecordView& report);
    /// Adds the reports that RowFormat() wrote on a reading's workers, as the reading gives
    /// them (ResultFileVisitor::OnRowsAt); gives the line of the last.
    std::int64_t AddRows(std::string_view rows, std::int64_t lineOffset, bool batchBegins);
    /// Writes each report with its texts numbered within its batch, on the thread that parsed
    /// it: AddRows then only renumbers the few texts each batch holds.
    static const ResultRowFormat& RowFormat();

    int file() const { return file_; }
    const std::vector<Row>& rows() const { return rows_; }
    /// The rows of each grade, 1 to 5; other grades at 0.
    const std::array<int, 6>& gradeCounts() const { return gradeCounts_; }
    /// The rows, given away: the model takes them as they are.
    std::vector<Row> TakeRows() { return std::move(rows_); }
    /// The rows whose class or work has the text `id`, in order: the model's index, made
    /// here so the window need not go through the rows.
    std::vector<int>& RowsWith(int column, int id) {
        return (column == kClassColumn ? rowsOfClass_ : rowsOfWork_)[static_cast<size_t>(id)];
    }
    /// The texts of a column by their numbers in this reading.
    const std::vector<const std::string*>& texts(int column) const {
        return texts_[static_cast<size_t>(column)].values;
    }

private:
    // Looks texts up by view, so a report read need not make strings to be found.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    static constexpr int kRecentBits = 6;
    struct Texts {
        std::unordered_map<std::string, int, TextHash, std::equal_to<>> ids;
        std::vector<const std::string*> values;  ///< into `ids`, whose keys never move
        /// Texts met lately, by their length and two words of their first and last bytes: a
        /// class's few names and its one class and work come again and again, and a text of
        /// up to 16 bytes is known here from its words without hashing it or comparing it whole.
        struct Recent {
            std::uint64_t head = 0, tail = 0;
            std::size_t size = 0;
            int id = -1;
        };
        std::array<Recent, 1 << kRecentBits> recent;
    };
    int Intern(int column, std::string_view value);

    void AddRow(const std::array<int, kTextColumns>& text, std::int32_t answeredCount,
                std::int32_t correctCount, int grade, std::int64_t line);

    int file_;
    // The numbers of the texts of the batch AddRows takes, by their numbers in the batch.
    std::array<std::vector<int>, kTextColumns> batchTexts_;
    std::vector<Row> rows_;
    std::array<int, 6> gradeCounts_{};
    std::array<Texts, kTextColumns> texts_;
    std::vector<std::vector<int>> rowsOfClass_, rowsOfWork_;
};

}  // namespace radix::ui
