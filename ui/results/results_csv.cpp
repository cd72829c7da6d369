#include "ui/results/results_csv.h"

#include "core/results/result_cells.h"

namespace radix::ui {

// The command line's own header and rows, so the two can never differ.
std::string ResultsCsv(const std::vector<ResultRecord>& rows, CsvDialect dialect) {
    std::string csv = dialect.byteOrderMark ? std::string(kByteOrderMark) : std::string();
    csv += CsvRecord(ResultHeader(), dialect.separator);
    for (const ResultRecord& record : rows) {
        AppendCsvRow(ViewOf(record), dialect.separator, csv);
    }
    return csv;
}

}  // namespace radix::ui
