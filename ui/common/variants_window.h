#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "core/work/work_definition.h"

class QDialog;
class QWidget;

// The window "Варианты для печати" as the administration window sees it: it prints, so it
// lives in the loadable module with the results window.
namespace radix::ui {

class Toolkit;
/// What a printout of variants holds.
struct VariantsPrintout {
    WorkDefinition work;
    QString title;           ///< the first line of every sheet
    std::int64_t first = 1;  ///< the number of the first variant
    int count = 30;          ///< how many variants, one after another
    bool variants = true;    ///< the sheets themselves; off for a key of its own
    bool key = true;         ///< the key after the sheets
    bool solutions = false;  ///< each task's worked solution in the key
    /// The class, "Фамилия Имя" a name: variant `first` + i is headed with name i, and the key
    /// begins with the list of who has which variant.
    QStringList students;
    /// Two variants side by side on an A4 page turned landscape, when each fits on its half.
    bool twoUp = false;
};

/// Makes the window, not yet shown, for a work and the defaults of its fields.
using VariantsWindowMaker = QDialog* (*)(Toolkit& toolkit, const VariantsPrintout& defaults,
                                         QWidget* parent);

/// The module's maker, loaded the first time it is asked for; null, with the reason in
/// `error`, when the module cannot be loaded.
VariantsWindowMaker LoadVariantsWindowMaker(QString& error);

}  // namespace radix::ui
