#pragma once

#include <QObject>
#include <QString>
#include <exception>

#include "ui/common/toolkit.h"

class QWidget;

namespace radix::ui {

/// The text of a failure: a report failure's own Windows-1251 text, or the exception's text.
QString FailureText(const std::exception_ptr& failure);

/// The general error report for a failure that no command handles: a box captioned with the
/// application title, an error icon, OK and the failure's text. The program then goes on.
void ReportFailure(Toolkit& toolkit, QWidget* owner, const std::exception_ptr& failure);

/// Runs an event handler; a failure ends the handler and is reported, never reaching Qt.
template <typename Handler>
void Guarded(Toolkit& toolkit, QWidget* owner, Handler&& handler) {
    try {
        handler();
    } catch (...) {
        ReportFailure(toolkit, owner, std::current_exception());
    }
}

/// Connects a signal of `sender` to a handler that runs under the general error report; the
/// connection lives as long as `owner`.
template <typename Sender, typename Signal, typename Handler>
void ConnectGuarded(Toolkit& toolkit, QWidget* owner, Sender* sender, Signal signal,
                    Handler handler) {
    QObject::connect(sender, signal, owner,
                     [&toolkit, owner, handler] { Guarded(toolkit, owner, [&] { handler(); }); });
}

}  // namespace radix::ui
