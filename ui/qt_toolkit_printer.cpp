/*
 * Runs Qt's print dialog modally on the caller's own printer object, which receives the chosen
 * settings.
 */
#include <QPrintDialog>
#include <QPrinter>

#include "toolkit_printer.h"

namespace radix::ui {

bool QtPrinterDialog::ChoosePrinter(QWidget* owner, QPrinter& printer) {
    QPrintDialog dialog(&printer, owner);
    dialog.setObjectName("PrintDialog");
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace radix::ui
