/*
 * Wraps Qt's event delivery in a catch-all: an escaping exception becomes a report over the active
 * window once a toolkit is set, and the event counts as unhandled.
 */
#include "ui/start/radix_application.h"

#include "ui/common/failure_report.h"

namespace radix::ui {

RadixApplication::RadixApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool RadixApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (toolkit_ != nullptr) {
            ReportFailure(*toolkit_, activeWindow(), std::current_exception());
        }
        return false;
    }
}

}  // namespace radix::ui
