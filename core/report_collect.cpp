// Collecting a report folder into its result file.
#include "report_collect.h"

#include <cerrno>

#include "file_failure.h"
#include "result_report.h"

namespace radix {

CollectedReports CollectReports(const HostPath&) {
    throw ResultReportError("not built yet", FileFailure::System(ENOSYS));
}

std::string ReportAlreadyCollected(int, int) {
    return {};
}

}  // namespace radix
