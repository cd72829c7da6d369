#include <gtest/gtest.h>

#include "ui/start/Rezim.h"
#include "ui/start/radix_application.h"

// One application object for every GUI test, set up as the program's, on the offscreen
// platform.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    ::testing::InitGoogleTest(&argc, argv);
    radix::ui::RadixApplication app(argc, argv);
    radix::ui::SetUpApplication(app);
    return RUN_ALL_TESTS();
}
