#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/host_path.h"
#include "core/report/result_append.h"

// Reports a result file refused, kept on the student's machine until it takes them. The store
// is laid out as a share's report folder: `<documents>/<result name>.отчёты/`, each report a
// file under the final name it is to have on the share, with the same bytes, so the student
// can also hand the folder to the teacher. Beside each report a note (its name with ".куда" in
// place of ".txt") holds the host path of the result file it is for.
namespace radix {

/// One report waiting in the store.
struct KeptReport {
    HostPath file;         ///< the kept report
    HostPath destination;  ///< the result file it is for, from the root
    std::string name;      ///< its final name in the share's report folder
};

/// What saves a report block for a result file, under a name on a share; AppendResultBlock
/// unless a test puts another.
using ReportAppend =
    std::function<SavedReport(const HostPath& file, std::string_view block, std::string name)>;

/// The folder of the store in `documents` for reports to the result file `destination`.
HostPath KeptReportsFolder(const HostPath& documents, const HostPath& destination);

/// Where the report `name` for `destination` is kept, or would be.
HostPath KeptReportFile(const HostPath& documents, const HostPath& destination,
                        const std::string& name);

/// Keeps `block` for the result file `destination` (a path from the root) under `name`, a
/// final report name (report_folder.h), making the folders it needs. The report is whole under
/// its name once the call returns. Gives the kept file; throws ResultReportError.
HostPath KeepReport(const HostPath& documents, const HostPath& destination, std::string_view block,
                    const std::string& name);

/// The reports kept for `destination`, or for every result file when it is empty, in the
/// order of their names.
std::vector<KeptReport> KeptReportsFor(const HostPath& documents, const HostPath& destination);

/// Removes a kept report and its note; false when the report could not be removed.
bool DiscardKeptReport(const KeptReport& report);

/// Holds a kept report (by its file) for one sender of this program, so that two of them
/// never send it at once: one that hangs on a share keeps it from the others until it ends.
class KeptReportClaim {
public:
    explicit KeptReportClaim(HostPath file);
    ~KeptReportClaim();
    KeptReportClaim(const KeptReportClaim&) = delete;
    KeptReportClaim& operator=(const KeptReportClaim&) = delete;

    /// False when another sender holds the report.
    bool held() const { return held_; }

private:
    HostPath file_;
    bool held_ = false;
};

/// How sending kept reports ended.
struct KeptReportsSent {
    int sent = 0;  ///< now on the result file's side and removed from the store
    int left = 0;  ///< still kept: refused, unreadable, or held by another sender
};

/// Sends the reports kept for `destination` (empty: for every result file) with `append`,
/// each under its own name, so that a report that did reach a share before is not saved
/// twice there. A report leaves the store only once `append` has saved it; after a refusal
/// the other reports for that result file wait for the next chance.
KeptReportsSent SendKeptReports(const HostPath& documents, const HostPath& destination,
                                const ReportAppend& append);

}  // namespace radix
