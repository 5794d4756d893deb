/*
 * Turns SIGINT, SIGTERM and SIGHUP into a byte on a pipe, so that its read end becomes readable,
 * and keeps the number of the first signal caught.
 */
#include "serial/SignalPipe.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_caught = 0;

void OnSignal(int signal)
{
    if (g_caught == 0)
        g_caught = signal;
    const char byte = 1;
    (void)!::write(g_pipe[1], &byte, 1);
}

} // namespace

bool SignalPipe::Install()
{
    if (g_pipe[0] >= 0)
        return true;
    // Non-blocking, so a full pipe makes the handler's write fail instead of stalling it.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // A closed SSH session (SIGHUP) stops as cleanly as Ctrl-C does.
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0 &&
           ::sigaction(SIGHUP, &action, nullptr) == 0;
}

int SignalPipe::Fd()
{
    return g_pipe[0];
}

int SignalPipe::Caught()
{
    return g_caught;
}
