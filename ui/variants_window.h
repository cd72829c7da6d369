#pragma once

#include <QString>

class QDialog;
class QWidget;

// The window "Варианты для печати" as the administration window sees it: it prints, so it
// lives in the loadable module with the results window.
namespace radix::ui {

class Toolkit;
struct VariantsPrintout;

/// Makes the window, not yet shown, for a work and the defaults of its fields.
using VariantsWindowMaker = QDialog* (*)(Toolkit& toolkit, const VariantsPrintout& defaults,
                                         QWidget* parent);

/// The module's maker, loaded the first time it is asked for; null, with the reason in
/// `error`, when the module cannot be loaded.
VariantsWindowMaker LoadVariantsWindowMaker(QString& error);

}  // namespace radix::ui
