#pragma once

#include <string>
#include <string_view>

#include "core/files/file_failure.h"

// Saving one report as a file of its own in the report folder beside a result file on a share
// (report_folder.h): no lock, no offset, nothing a classmate's write can touch.
namespace radix {

/// How saving in the report folder ended.
enum class FolderSave {
    Saved,     ///< the report stands under its final name, read back whole
    Unusable,  ///< the folder cannot be made or takes no new files: use the result file itself
    Failed,    ///< the folder was usable, but this report could not be saved (`failure` tells)
};

/// Saves `block` in the report folder of the result file `resultName` of the open folder
/// `folderFd`, making the report folder when missing, as writable for the class as the folder
/// it is in. The report is written under a temporary name, flushed, read back past this
/// machine's cache, and renamed to `reportName` without replacing a file of that name; a file
/// already there under that name with the same bytes (the same report sent again) counts as
/// saved. Should a report of another's stand under that name, another name is drawn and left in
/// `reportName`. A failed save leaves no temporary file where it can remove it.
FolderSave SaveReportInFolder(int folderFd, const std::string& resultName, std::string_view block,
                              std::string& reportName, FileFailure& failure);

/// The mode of a new report folder in a folder of mode `parentMode`: whoever may write in the
/// parent may make files in it too, whatever the umask of the student who made it.
unsigned NewReportFolderMode(unsigned parentMode);

}  // namespace radix
