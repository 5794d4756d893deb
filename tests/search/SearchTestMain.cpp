// One application object for the search tests.

#include "OffscreenTestMain.h"

int main(int argc, char** argv)
{
    return RunOffscreenTests(argc, argv, "dalvex-search-test");
}
