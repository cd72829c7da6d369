#pragma once

#include <QApplication>

#include "ui/common/toolkit.h"

namespace radix::ui {

/// The application object: it keeps any failure that an event handler let through from
/// crossing into Qt's event loop, and shows it with the general error report.
class RadixApplication : public QApplication {
public:
    RadixApplication(int& argc, char** argv);

    /// The toolkit that shows the general error report.
    void SetToolkit(Toolkit* toolkit) { toolkit_ = toolkit; }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    Toolkit* toolkit_ = nullptr;
};

}  // namespace radix::ui
