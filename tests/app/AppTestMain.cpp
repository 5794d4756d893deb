// One application object for all window tests, on the offscreen platform, with a
// private folder for published simulator ports so that none of the user's leak in.

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    char runtime[] = "/tmp/dalvex-app-test-XXXXXX";
    if (!::mkdtemp(runtime))
        return 2;
    ::setenv("XDG_RUNTIME_DIR", runtime, 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int result;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    const std::string cleanup = std::string("rm -rf '") + runtime + "'";
    (void)std::system(cleanup.c_str());
    return result;
}
