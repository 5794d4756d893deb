#pragma once
// One application object for all window tests of a program, on the offscreen
// platform, with a private folder for published simulator ports so that none of
// the user's leak in.
//
// With DALVEX_TEST_RUN_AS=<uid> the process first gives up root for that user (and
// no groups), so a test can meet a port it may not open; the test that needs it
// starts its own program again that way.

#include "TempDir.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <grp.h>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

inline bool DropPrivilegesTo(const char* uidText)
{
    const auto uid = static_cast<uid_t>(std::strtoul(uidText, nullptr, 10));
    if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
        return false;
    // A changed identity makes the process undumpable, which would keep the leak
    // checker from inspecting its own threads.
    ::prctl(PR_SET_DUMPABLE, 1);
    ::setenv("HOME", "/tmp", 1);
    return ::getuid() == uid && ::geteuid() == uid;
}

// `tag` names the private folder (/tmp/<tag>-XXXXXX); by default the program's name.
inline int RunOffscreenTests(int argc, char** argv, std::string tag = {})
{
    if (const char* uid = std::getenv("DALVEX_TEST_RUN_AS"); uid && !DropPrivilegesTo(uid)) {
        std::perror("dropping privileges");
        return 3;
    }
    ::testing::InitGoogleTest(&argc, argv);
    if (tag.empty()) {
        const std::string program = argc > 0 ? argv[0] : "dalvex-test";
        tag = program.substr(program.find_last_of('/') + 1);
    }
    const TempDir runtime(tag);
    if (runtime.Path().empty())
        return 2;
    ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
