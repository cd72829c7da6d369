#pragma once

#include <functional>

class QPrinter;
class QWidget;

// The print dialog and the print preview, modal services of the toolkit layer apart from the
// rest: only the windows of the loadable module print, and the printing library comes with it.
namespace radix::ui {

class PrinterDialog {
public:
    virtual ~PrinterDialog() = default;
    /// Shows the print dialog for `printer`; true when the user chose to print.
    virtual bool ChoosePrinter(QWidget* owner, QPrinter& printer) = 0;
    /// Shows the print preview of what `paint` lays on `printer`, modally; the preview's own
    /// print button prints it.
    virtual void ShowPreview(QWidget* owner, QPrinter& printer,
                             const std::function<void(QPrinter&)>& paint) = 0;
};

/// The print dialog on Qt: QPrintDialog.
class QtPrinterDialog final : public PrinterDialog {
public:
    bool ChoosePrinter(QWidget* owner, QPrinter& printer) override;
    void ShowPreview(QWidget* owner, QPrinter& printer,
                     const std::function<void(QPrinter&)>& paint) override;
};

}  // namespace radix::ui
