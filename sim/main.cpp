// ktq-sim: behaves like a KTQ analog-input module on a pseudo-terminal or a serial port.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <poll.h>
#include <string>
#include <vector>

#include "KtqSimulator.h"
#include "SimOptions.h"
#include "SimPort.h"
#include "SimPublisher.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int)
{
    g_stop = 1;
}

const char* TypeName(KtqModule::Type type)
{
    switch (type) {
    case KtqModule::KTQ_8V: return "KTQ-8V";
    case KtqModule::KTQ_4V4I: return "KTQ-4V4I";
    case KtqModule::KTQ_8I:
    default: return "KTQ-8I";
    }
}

void PrintLog(KtqSimulator& sim)
{
    for (const std::string& line : sim.TakeLog())
        std::fprintf(stderr, "ktq-sim: %s\n", line.c_str());
}

int Serve(SimPort& port, KtqSimulator& sim, const sigset_t& waitMask)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point origin = Clock::now();
    auto now = [&origin] {
        return std::chrono::duration_cast<KtqSimulator::Micros>(Clock::now() - origin);
    };
    std::vector<std::uint8_t> buffer(4096);
    std::string error;
    while (!g_stop) {
        pollfd p{port.Descriptor(), POLLIN, 0};
        timespec wait{};
        timespec* timeout = nullptr;
        if (const auto deadline = sim.NextDeadline()) {
            const auto left = std::max(*deadline - now(), KtqSimulator::Micros{0});
            wait.tv_sec = static_cast<std::time_t>(left.count() / 1000000);
            wait.tv_nsec = static_cast<long>(left.count() % 1000000) * 1000;
            timeout = &wait;
        }
        // Signals are let through only while waiting here, so none is lost between checks.
        const int ready = ppoll(&p, 1, timeout, &waitMask);
        if (ready < 0 && errno != EINTR) {
            std::perror("ktq-sim: poll");
            return 1;
        }
        if (g_stop)
            break;
        if (ready > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
            for (;;) {
                const ssize_t n = port.Read(buffer.data(), buffer.size(), error);
                if (n < 0) {
                    std::fprintf(stderr, "ktq-sim: %s\n", error.c_str());
                    return 1;
                }
                if (n == 0)
                    break;
                sim.Receive(buffer.data(), static_cast<std::size_t>(n), now());
            }
        }
        sim.Advance(now());
        const std::vector<std::uint8_t> out = sim.TakeOutput(now());
        if (!out.empty() && !port.Write(out.data(), out.size(), error))
            std::fprintf(stderr, "ktq-sim: %s\n", error.c_str());
        PrintLog(sim);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string error;
    const auto options = SimOptions::Parse(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "ktq-sim: %s\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(SimOptions::Usage(), stdout);
        return 0;
    }

    // Block the stop signals outside the wait; the handler only raises a flag.
    sigset_t stopSignals, waitMask;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGTERM);
    sigdelset(&waitMask, SIGHUP);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    SimPort port;
    const bool opened = options->device.empty()
                            ? port.OpenPseudoTerminal(options->baud, error)
                            : port.OpenDevice(options->device, options->baud, options->parity, error);
    if (!opened) {
        std::fprintf(stderr, "ktq-sim: %s\n", error.c_str());
        return 1;
    }

    SimPublisher publisher;
    std::string published;
    if (options->publish && !publisher.Publish(port.Path(), published, error)) {
        std::fprintf(stderr, "ktq-sim: %s\n", error.c_str());
        return 1;
    }
    if (!options->link.empty() && !publisher.AddLink(options->link, port.Path(), error)) {
        std::fprintf(stderr, "ktq-sim: %s\n", error.c_str());
        return 1;
    }

    std::printf("%s\n", port.Path().c_str());
    std::fflush(stdout);
    KtqSimulator sim(options->engine);
    std::fprintf(stderr, "ktq-sim: %s at address %d on %s%s%s%s%s\n", TypeName(options->engine.type),
                 sim.Address(), port.Path().c_str(), published.empty() ? "" : ", published as ",
                 published.c_str(), options->engine.fault == KtqSimulator::Fault::None ? "" : ", fault ",
                 options->engine.fault == KtqSimulator::Fault::None
                     ? ""
                     : KtqSimulator::FaultName(options->engine.fault));

    const int status = Serve(port, sim, waitMask);
    publisher.RemoveAll();
    port.Close();
    return status;
}
