#include "results_csv.h"

#include "tool/csv.h"
#include "tool/result_cells.h"

namespace radix::ui {

// The command line's own header, cells and records, so the two can never differ.
std::string ResultsCsv(const std::vector<ResultRecord>& rows) {
    std::string csv = tool::CsvRecord(tool::ResultHeader());
    std::vector<std::string> cells;
    for (const ResultRecord& record : rows) {
        tool::CsvCells(record, cells);
        csv += tool::CsvRecord(cells);
    }
    return csv;
}

}  // namespace radix::ui
