#pragma once

class QPrinter;
class QWidget;

// The print dialog, a modal service of the toolkit layer apart from the rest: only the results
// window prints, and the printing library is loaded with it.
namespace radix::ui {

class PrinterDialog {
public:
    virtual ~PrinterDialog() = default;
    /// Shows the print dialog for `printer`; true when the user chose to print.
    virtual bool ChoosePrinter(QWidget* owner, QPrinter& printer) = 0;
};

/// The print dialog on Qt: QPrintDialog.
class QtPrinterDialog final : public PrinterDialog {
public:
    bool ChoosePrinter(QWidget* owner, QPrinter& printer) override;
};

}  // namespace radix::ui
