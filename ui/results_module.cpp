// The entry of the results window's loadable module.
#include "Results.h"

extern "C" __attribute__((visibility("default"))) radix::ui::ResultsWindow*
radix_make_results_window(radix::ui::Toolkit& toolkit, QWidget* parent) {
    return radix::ui::MakeResultsWindow(toolkit, parent);
}
