/*
 * Runs Qt's modal print and preview dialogs on a printer the caller owns, so that the choices made
 * in them stay in that printer after they close.
 */
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "ui/common/toolkit_printer.h"

namespace radix::ui {

bool QtPrinterDialog::ChoosePrinter(QWidget* owner, QPrinter& printer) {
    QPrintDialog dialog(&printer, owner);
    dialog.setObjectName("PrintDialog");
    return dialog.exec() == QDialog::Accepted;
}

void QtPrinterDialog::ShowPreview(QWidget* owner, QPrinter& printer,
                                  const std::function<void(QPrinter&)>& paint) {
    QPrintPreviewDialog preview(&printer, owner);
    preview.setObjectName("PrintPreviewDialog");
    // Capturing paint by reference is sound only because exec() below returns after the preview
    // has closed.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&paint](QPrinter* shown) { paint(*shown); });
    preview.exec();
}

}  // namespace radix::ui
