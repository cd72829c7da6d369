#include "results_csv.h"

#include "tool/csv.h"
#include "tool/result_cells.h"

namespace radix::ui {

// The command line's own header and rows, so the two can never differ.
std::string ResultsCsv(const std::vector<ResultRecord>& rows) {
    std::string csv = tool::CsvRecord(tool::ResultHeader());
    for (const ResultRecord& record : rows) {
        tool::AppendCsvRow(ViewOf(record), ',', csv);
    }
    return csv;
}

}  // namespace radix::ui
