// One application object for all window tests.

#include "OffscreenTestMain.h"

int main(int argc, char** argv)
{
    return RunOffscreenTests(argc, argv, "dalvex-app-test");
}
