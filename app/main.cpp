/*
 * Hands the command line to the application object and returns its result.
 */
#include "app/CDalvexApp.h"

int main(int argc, char** argv)
{
    return theApp.Run(argc, argv);
}
