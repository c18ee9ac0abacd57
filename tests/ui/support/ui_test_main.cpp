#include <gtest/gtest.h>

#include <cstdlib>

#include "ui/app/ui_application.h"

// Qt's offscreen platform plugin never frees the screen it creates. Only
// allocations made inside that plugin are excused; ours are still reported.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n";
}

int main(int argc, char** argv)
{
    // No display is needed, nor used when there is one.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui_application_t application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
