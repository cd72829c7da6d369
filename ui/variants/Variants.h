#pragma once

#include <QDialog>

#include "ui/common/toolkit.h"
#include "ui/common/toolkit_printer.h"
#include "ui/variants/variants_print.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace radix::ui {

/// The window "Варианты для печати": how many variants of the work shown, from which number,
/// under which title, for which class list, with or without the key and its solutions, one or
/// two a page; previewed, printed or saved as PDF.
class VariantsDialog : public QDialog {
    Q_OBJECT
public:
    VariantsDialog(Toolkit& toolkit, PrinterDialog& printerDialog, const VariantsPrintout& defaults,
                   QWidget* parent = nullptr);

    /// What the fields ask for now.
    VariantsPrintout Printout() const;

private:
    void Preview();          // Просмотр
    void Print();            // Печать...
    void SavePdf();          // Сохранить PDF...
    void ChooseClassList();  // Список класса...
    void KeyChanged();
    void CountChanged();

    Toolkit& toolkit_;
    PrinterDialog& printerDialog_;
    VariantsPrintout defaults_;
    QSpinBox* variantCount_;
    QSpinBox* firstVariant_;
    QLineEdit* titleEdit_;
    QCheckBox* keyBox_;
    QCheckBox* solutionsBox_;
    QCheckBox* keyApartBox_;  // the key in a PDF of its own
    QCheckBox* twoUpBox_;
    QLabel* classListShown_;  // the class list chosen
    QStringList students_;
    FileDialogState pdfDialog_;
    FileDialogState listDialog_;
};

/// The window with Qt's print dialog and preview, deleted when closed: what the loadable module
/// makes.
QDialog* MakeVariantsWindow(Toolkit& toolkit, const VariantsPrintout& defaults, QWidget* parent);

}  // namespace radix::ui
