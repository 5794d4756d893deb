// The application object: the dialog layer has the program's resources before any window
// is built, and a main window that cannot be built ends the program with a failure.

#include "app/CDalvexApp.h"
#include "dialog/DialogResources.h"
#include "res/DialogTemplates.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(CDalvexApp, ResourcesAreInPlaceBeforeAnyWindow)
{
    ASSERT_NE(DialogResources::FindTemplate(IDD_DALVEX_DIALOG), nullptr);
    ASSERT_NE(DialogResources::FindTemplate(IDD_ABOUTBOX), nullptr);
    EXPECT_EQ(DialogResources::Caption(), QString::fromUtf8(kAppName));
    EXPECT_EQ(DialogResources::FormatNumber(-0.0), "0");
    EXPECT_EQ(DialogResources::Bitmap(IDB_LOGO).size(), QSize(268, 60));
}

// What the exit status is made from: the window ran (0), or it could not be built (1).
TEST(CDalvexApp, InitInstanceTellsWhetherTheWindowRan)
{
    ::setenv("DALVEX_EXIT_AFTER_SHOWN", "1", 1); // the window closes once it is up
    EXPECT_TRUE(theApp.InitInstance());
    DialogResources::SetTemplates({}); // as if the main window's template were missing
    EXPECT_FALSE(theApp.InitInstance());
    DialogResources::SetTemplates(ProgramTemplates());
    ::unsetenv("DALVEX_EXIT_AFTER_SHOWN");
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
}

} // namespace
