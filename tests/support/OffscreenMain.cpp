// The main of every window test (see OffscreenTestMain.h).

#include "OffscreenTestMain.h"

int main(int argc, char** argv)
{
    return RunOffscreenTests(argc, argv);
}
