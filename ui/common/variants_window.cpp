/*
 * Fetches the maker of the variants window from the loadable module.
 */
#include "ui/common/variants_window.h"

#include "ui/common/results_window.h"

namespace radix::ui {

VariantsWindowMaker LoadVariantsWindowMaker(QString& error) {
    static VariantsWindowMaker maker = nullptr;
    // Only a non-null maker is kept, so a failed load is tried again.
    if (maker == nullptr) {
        maker = reinterpret_cast<VariantsWindowMaker>(
            LoadModuleSymbol("radix_make_variants_window", error));
    }
    return maker;
}

}  // namespace radix::ui
