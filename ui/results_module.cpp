// The entries of the loadable module: the results window and the window of paper variants.
#include "ui/results/results_main_window.h"
#include "ui/variants/Variants.h"

extern "C" __attribute__((visibility("default"))) radix::ui::ResultsWindow*
radix_make_results_window(radix::ui::Toolkit& toolkit, QWidget* parent) {
    return radix::ui::MakeResultsWindow(toolkit, parent);
}

extern "C" __attribute__((visibility("default"))) QDialog* radix_make_variants_window(
    radix::ui::Toolkit& toolkit, const radix::ui::VariantsPrintout& defaults, QWidget* parent) {
    return radix::ui::MakeVariantsWindow(toolkit, defaults, parent);
}
