#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "core/files/host_path.h"

// The folder of reports beside a result file on a share: each report a file of its own, as
// mail delivery gives each message a file, so that a class never waits on one lock. Written
// under a temporary name, then renamed to its final one; readers take final names only.
namespace radix {

/// The report folder of the result file named `resultName` (its last component, host bytes):
/// the name with ".отчёты" after it, beside the result file.
std::string ReportFolderName(std::string_view resultName);

/// The report folder beside the result file `resultFile`.
HostPath ReportFolderOf(const HostPath& resultFile);

/// Whether `name`, met in a report folder, is a finished report that readers take: not hidden
/// (temporary files are), and ending in ".txt". Other files a report may one day have beside
/// it share its name up to the extension.
bool IsReportFileName(std::string_view name);

/// A part of a name that no other machine draws, from the system's random source: 12 letters
/// and digits.
std::string NewUniquePart();

/// The final name of a report in a report folder, as a teacher reads it at a glance: the class
/// and the surname read from the report `block` (Windows-1251, as FormatResultReport makes
/// it), the local date and time `when`, and `unique`; host bytes (UTF-8), ending in ".txt".
/// What a folder name may not hold, or a share may refuse, becomes "_"; long texts are cut.
std::string ReportFileName(std::string_view block, std::time_t when, std::string_view unique);

/// The temporary name a report is written under before it is renamed: hidden, so that no
/// reader takes it.
std::string TemporaryReportName(std::string_view unique);

}  // namespace radix
