// One application object for all fault tests.
//
// With DALVEX_FAULT_RUN_AS=<uid> the process first gives up root for that user
// (and no groups), so a test can meet a port it may not open; the parent test
// starts this program again that way.

#include "OffscreenTestMain.h"

#include <cstdio>
#include <cstdlib>
#include <grp.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

bool DropPrivileges(const char* uidText)
{
    const auto uid = static_cast<uid_t>(std::strtoul(uidText, nullptr, 10));
    if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
        return false;
    // A changed identity makes the process undumpable, which would keep the leak
    // checker from inspecting its own threads.
    ::prctl(PR_SET_DUMPABLE, 1);
    return ::getuid() == uid && ::geteuid() == uid;
}

} // namespace

int main(int argc, char** argv)
{
    if (const char* uid = std::getenv("DALVEX_FAULT_RUN_AS")) {
        if (!DropPrivileges(uid)) {
            std::perror("dropping privileges");
            return 3;
        }
        ::setenv("HOME", "/tmp", 1);
    }
    return RunOffscreenTests(argc, argv, "dalvex-fault-test");
}
