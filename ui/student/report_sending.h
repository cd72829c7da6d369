#pragma once

#include <chrono>
#include <exception>
#include <string>

#include "core/report/kept_reports.h"

class QDialog;
class QThreadPool;
class QWidget;

// A report's way to its result file off the interface thread, so that a share that does not
// answer freezes no window, and a refused or late report kept on this machine.
namespace radix::ui {

/// How the student window sends reports; tests put a write that hangs and a short bound.
struct ReportSending {
    ReportAppend append = [](const HostPath& file, std::string_view block, std::string name) {
        return AppendResultBlock(file, block, std::move(name));
    };
    /// How long a result file may take before the report is kept here instead.
    std::chrono::milliseconds bound{10000};
    /// A report saved sooner shows no window of its own.
    std::chrono::milliseconds busyWindowDelay{400};
};

/// How one report's delivery ended.
struct ReportDelivered {
    enum Outcome { Saved, Refused, TimedOut } outcome = Saved;
    std::exception_ptr failure;  ///< why the result file refused it
    /// Where it was kept after a refusal or the bound; empty when saved or when keeping failed.
    HostPath keptIn;
    std::exception_ptr keepFailure;  ///< why it could not be kept either
    /// Reports kept before and sent after this one, when that ended within the bound.
    int sentLater = 0;
};

/// Saves `block` for the result file `destination` (from the root) under the report name
/// `name`, then sends the reports kept for that file, on ReportSendingPool(). Meanwhile the
/// interface thread goes on repainting and taking input; after a short delay a small modal window
/// says that the result is being saved. The caller refuses the commands of the run until this
/// returns. Waits at most `sending.bound`; a report refused, or not saved by then, is kept in the
/// store in `documents`. Should a late write succeed after all, the kept copy is removed again.
ReportDelivered DeliverReport(QWidget* owner, const ReportSending& sending,
                              const HostPath& documents, const HostPath& destination,
                              const std::string& block, const std::string& name);

/// The small modal window that says the result is being saved; it cannot be closed.
QDialog* NewSavingReportDialog(QWidget* parent);

/// The thread pool that reports go to their result files on; nothing waits for it at exit.
QThreadPool* ReportSendingPool();

}  // namespace radix::ui
