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
class TVariantsForm : public QDialog {
    Q_OBJECT
public:
    TVariantsForm(Toolkit& toolkit, PrinterDialog& printerDialog, const VariantsPrintout& defaults,
                  QWidget* parent = nullptr);

    /// What the fields ask for now.
    VariantsPrintout Printout() const;

private:
    void Button1Click();  // Просмотр
    void Button2Click();  // Печать...
    void Button3Click();  // Сохранить PDF...
    void Button5Click();  // Список класса...
    void KeyChanged();
    void CountChanged();

    Toolkit& toolkit_;
    PrinterDialog& printerDialog_;
    VariantsPrintout defaults_;
    QSpinBox* SpinBox1_;    // number of variants
    QSpinBox* SpinBox2_;    // first variant
    QLineEdit* Edit1_;      // title
    QCheckBox* CheckBox1_;  // the key
    QCheckBox* CheckBox2_;  // solutions in the key
    QCheckBox* CheckBox3_;  // the key in a PDF of its own
    QCheckBox* CheckBox4_;  // two variants a page
    QLabel* Label5_;        // the class list chosen
    QStringList students_;
    FileDialogState pdfDialog_;
    FileDialogState listDialog_;
};

/// The window with Qt's print dialog and preview, deleted when closed: what the loadable module
/// makes.
QDialog* MakeVariantsWindow(Toolkit& toolkit, const VariantsPrintout& defaults, QWidget* parent);

}  // namespace radix::ui
