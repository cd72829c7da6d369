#include "results_csv.h"

#include "core/csv.h"
#include "core/result_cells.h"

namespace radix::ui {

// The command line's own header and rows, so the two can never differ.
std::string ResultsCsv(const std::vector<ResultRecord>& rows) {
    std::string csv = CsvRecord(ResultHeader());
    for (const ResultRecord& record : rows) {
        AppendCsvRow(ViewOf(record), ',', csv);
    }
    return csv;
}

}  // namespace radix::ui
