#pragma once
// One application object for all window tests of a program, on the offscreen
// platform, with a private folder for published simulator ports so that none of
// the user's leak in.

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

// `tag` names the private folder (/tmp/<tag>-XXXXXX), removed at the end.
inline int RunOffscreenTests(int argc, char** argv, const std::string& tag)
{
    ::testing::InitGoogleTest(&argc, argv);
    std::string runtime = "/tmp/" + tag + "-XXXXXX";
    if (!::mkdtemp(runtime.data()))
        return 2;
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int result;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    const std::string cleanup = "rm -rf '" + runtime + "'";
    (void)std::system(cleanup.c_str());
    return result;
}
