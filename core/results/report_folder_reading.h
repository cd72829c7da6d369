#pragma once

#include <string>
#include <vector>

#include "core/files/file_failure.h"
#include "core/files/host_path.h"
#include "core/results/result_file.h"

// Reading the report folder beside a result file (core/report_folder.h) through the result
// file's own parser, and a result file with its folder as one: what the tool and the results
// window show.
namespace radix {

/// Receives what a reading of a report folder gives: each report file's blocks and problems
/// come as a result file's do, their lines counted from that file's own start.
class ReportFolderVisitor : public ResultFileVisitor {
public:
    /// Whether the report file `name` (host bytes) is one the visitor has read before and
    /// keeps: it is then passed over unopened, as a report's file never changes once named.
    virtual bool KeepsReport(const std::string& /*name*/) { return false; }
    /// The report file `name` is open and its blocks and problems come next.
    virtual void StartReportFile(const std::string& /*name*/) {}
    /// The report file `name` is there but could not be read; an empty name: the folder itself.
    virtual void OnUnreadReport(const std::string& /*name*/, const FileFailure& /*failure*/) {}
};

/// What a look at a report folder found.
struct ReportFolderListing {
    bool exists = false;               ///< a missing folder is normal: nothing more to read
    std::vector<std::string> reports;  ///< its finished reports' names, in byte order

    friend bool operator==(const ReportFolderListing&, const ReportFolderListing&) = default;
};

/// Lists the finished reports (IsReportFileName) of the report folder beside `resultFile`.
/// False, with `failure`, when the folder is there but cannot be listed.
bool ListReportFolder(const HostPath& resultFile, ReportFolderListing& listing,
                      FileFailure& failure);

/// Reads the reports of the report folder beside `resultFile` in the order of their names,
/// each file through the result file's parser, and gives `listing` the names it found there. A
/// temporary file is never read; a report gone by the time it is opened is left out without a
/// word; the report that an interrupted collection already put into the result file, open as
/// `resultFd` under its read lock (-1: there is no result file), is left out
/// (ReportAlreadyCollected). A report file that cannot be read goes to
/// `visitor.OnUnreadReport`, and so does a folder that cannot be listed (false then).
bool ReadReportFolder(const HostPath& resultFile, int resultFd, ReportFolderVisitor& visitor,
                      ReportFolderListing& listing, const ResultReading& reading = {});

/// Reads the result file `path`, then the reports of its report folder, as one, under the
/// result file's read lock. A result file missing beside a report folder is no failure; one
/// that cannot be read is, after the folder's reports have been given all the same. What the
/// folder could not give goes to `visitor.OnUnreadReport` and is no failure here.
bool ReadResultFileAndReports(const HostPath& path, ReportFolderVisitor& visitor,
                              FileFailure& failure, const ResultReading& reading = {});

}  // namespace radix
