#pragma once

#include <QGuiApplication>

// The busy cursor for the span of a call that may wait, such as a report that waits for a
// classmate's lock on the result file.
namespace radix::ui {

class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace radix::ui
