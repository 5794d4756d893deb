// ktq-sim: behaves like a KTQ analog-input module on a pseudo-terminal or a serial port,
// and, when asked, behind a small Ethernet gateway (RTU over TCP, Modbus TCP).

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <optional>
#include <poll.h>
#include <string>
#include <vector>

#include "sim/KtqSimulator.h"
#include "sim/SimControl.h"
#include "sim/SimNetwork.h"
#include "sim/SimOptions.h"
#include "sim/SimPort.h"
#include "sim/SimPublisher.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int)
{
    g_stop = 1;
}

void PrintLog(KtqSimulator& sim)
{
    for (const std::string& line : sim.TakeLog())
        std::fprintf(stderr, "ktq-sim: %s\n", line.c_str());
}

// A real port is the line: when its only module has moved to other settings, the port goes
// with it, as the module's own UART would. (With several modules it stays as it was set.)
void FollowModule(SimPort& port, KtqSimulator& sim, std::optional<SimLine>& refused)
{
    if (port.IsPseudoTerminal() || sim.Modules().size() != 1)
        return;
    const SimLine wanted = sim.PcPort(sim.Modules().front()).Line();
    if (wanted == sim.Line() || wanted == refused)
        return;
    std::string error;
    if (!port.Reconfigure(wanted, error)) {
        std::fprintf(stderr, "ktq-sim: %s\n", error.c_str());
        refused = wanted;
        return;
    }
    sim.SetLine(wanted);
    std::fprintf(stderr, "ktq-sim: %s now at %s\n", port.Path().c_str(), wanted.Text().c_str());
}

// The line the gateway's side is set to: that of a lone module (it follows the module when
// it moves, as a gateway set up for it would be), else the line's starting settings.
SimLine GatewayLine(const KtqSimulator& sim, const SimLine& start)
{
    return sim.Modules().size() == 1 ? sim.PcPort(sim.Modules().front()).Line() : start;
}

int Serve(SimPort& port, KtqSimulator& sim, std::vector<SimNetwork>& network, SimControl& control,
          const SimLine& start, const sigset_t& waitMask)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point origin = Clock::now();
    auto now = [&origin] {
        return std::chrono::duration_cast<KtqSimulator::Micros>(Clock::now() - origin);
    };
    std::vector<std::uint8_t> buffer(4096);
    std::string error;
    std::optional<SimLine> refused;
    // Who the line answers: the pseudo-terminal (-1) or a network side, whichever spoke last.
    int speaker = -1;
    std::vector<std::string> netLog;
    auto printNetLog = [&] {
        for (const std::string& line : netLog)
            std::fprintf(stderr, "ktq-sim: %s\n", line.c_str());
        netLog.clear();
    };
    // Everything waiting at the port, handed to the engine; false when the port failed.
    auto readWaiting = [&] {
        // The peer may have reopened the port at other settings since its last request.
        if (const auto peer = port.PeerLine())
            sim.SetLine(*peer);
        for (;;) {
            const ssize_t n = port.Read(buffer.data(), buffer.size(), error);
            if (n < 0) {
                std::fprintf(stderr, "ktq-sim: %s\n", error.c_str());
                return false;
            }
            if (n == 0)
                return true;
            speaker = -1;
            sim.Receive(buffer.data(), static_cast<std::size_t>(n), now());
        }
    };
    auto readNetwork = [&](std::size_t k) {
        std::vector<std::uint8_t> line;
        network[k].Read(line, netLog);
        if (line.empty())
            return;
        speaker = static_cast<int>(k);
        sim.SetLine(GatewayLine(sim, start));
        sim.Receive(line.data(), line.size(), now());
    };
    sim.Advance(now()); // the engine's clock starts here
    while (!g_stop) {
        std::vector<pollfd> p{{port.Descriptor(), POLLIN, 0}};
        for (const SimNetwork& n : network) {
            p.push_back({n.ListenDescriptor(), POLLIN, 0});
            p.push_back({n.ClientDescriptor(), POLLIN, 0}); // -1 while none: ignored
        }
        p.push_back({control.Descriptor(), POLLIN, 0}); // -1 without --control
        std::optional<KtqSimulator::Micros> deadline = sim.NextDeadline();
        for (const SimNetwork& n : network)
            if (const auto d = n.NextDeadline(); d && (!deadline || *d < *deadline))
                deadline = d;
        timespec wait{};
        timespec* timeout = nullptr;
        if (deadline) {
            const auto left = std::max(*deadline - now(), KtqSimulator::Micros{0});
            wait.tv_sec = static_cast<std::time_t>(left.count() / 1000000);
            wait.tv_nsec = static_cast<long>(left.count() % 1000000) * 1000;
            timeout = &wait;
        }
        // Signals are let through only while waiting here, so none is lost between checks.
        const int ready = ppoll(p.data(), p.size(), timeout, &waitMask);
        if (ready < 0 && errno != EINTR) {
            std::perror("ktq-sim: poll");
            return 1;
        }
        if (g_stop)
            break;
        if (ready > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR)) && !readWaiting())
            return 1;
        for (std::size_t k = 0; ready > 0 && k < network.size(); ++k) {
            if (p[1 + 2 * k].revents & POLLIN)
                network[k].Accept(netLog);
            if (p[2 + 2 * k].fd >= 0 && (p[2 + 2 * k].revents & (POLLIN | POLLHUP | POLLERR)))
                readNetwork(k);
        }
        if (ready > 0 && p.back().fd >= 0 && (p.back().revents & POLLIN))
            for (const std::string& line : control.ReadLines()) {
                std::string why;
                const auto command = SimControl::Parse(line, why);
                if (command)
                    std::fprintf(stderr, "ktq-sim: %s\n", SimControl::Apply(*command, sim).c_str());
                else if (!why.empty())
                    std::fprintf(stderr, "ktq-sim: --control: %s\n", why.c_str());
            }
        if (const std::size_t n = control.TakeOverlong())
            std::fprintf(stderr, "ktq-sim: --control: %zu line(s) longer than %zu bytes ignored\n", n,
                         SimControl::kMaxLine);
        sim.Advance(now());
        // What came in meanwhile goes first: a request already on its way is not
        // met by the quiet line's stray byte.
        if (pollfd again{port.Descriptor(), POLLIN, 0}; ::poll(&again, 1, 0) > 0 && !readWaiting())
            return 1;
        const std::vector<std::uint8_t> out = sim.TakeOutput(now());
        if (speaker >= 0 && network[static_cast<std::size_t>(speaker)].HasClient())
            network[static_cast<std::size_t>(speaker)].Send(out, now(), netLog);
        else if (!out.empty() && !port.Write(out.data(), out.size(), error))
            std::fprintf(stderr, "ktq-sim: %s\n", error.c_str());
        for (SimNetwork& n : network) {
            n.SetSilence(KtqSimulator::Silence(GatewayLine(sim, start).baud));
            n.Advance(now(), netLog);
        }
        FollowModule(port, sim, refused);
        PrintLog(sim);
        printNetLog();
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
                            ? port.OpenPseudoTerminal(options->engine.line, error)
                            : port.OpenDevice(options->device, options->engine.line, error);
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

    // Nothing listens unless asked; then on loopback unless --bind says otherwise.
    std::vector<SimNetwork> network;
    for (const auto& [given, kind] : {std::pair{options->tcpPort, SimNetwork::Kind::RtuOverTcp},
                                      std::pair{options->modbusTcpPort, SimNetwork::Kind::ModbusTcp}}) {
        if (!given)
            continue;
        SimNetwork side;
        if (!side.Listen(kind, options->bind, *given, error)) {
            std::fprintf(stderr, "ktq-sim: %s\n", error.c_str());
            publisher.RemoveAll();
            return 1;
        }
        network.push_back(std::move(side));
    }

    // Before the path is told: whoever reads it may write to the FIFO at once.
    SimControl control;
    if (!options->control.empty()) {
        if (!control.Open(options->control, error)) {
            std::fprintf(stderr, "ktq-sim: %s\n", error.c_str());
            publisher.RemoveAll();
            return 1;
        }
        std::fprintf(stderr, "ktq-sim: taking plug, unplug and set on %s\n", options->control.c_str());
    }
    std::printf("%s\n", port.Path().c_str());
    for (const SimNetwork& side : network)
        std::printf("%s\n", side.Endpoint().c_str());
    std::fflush(stdout);
    KtqSimulator sim(options->engine);
    const char* side = options->engine.side == KtqSimulator::Side::M1 ? "M1" : "M2";
    for (const KtqSimulator::Module& m : sim.Modules()) {
        const KtqSimulator::Port& pc = sim.PcPort(m);
        std::string more;
        if (pc.mode == KtqSimulator::Mode::Ascii)
            more += ", ASCII";
        if (m.fault != KtqSimulator::Fault::None)
            more += std::string(", fault ") + KtqSimulator::FaultName(m.fault);
        if (m.delay.count() > 0)
            more += ", " + std::to_string(m.delay.count() / 1000) + " ms late";
        std::fprintf(stderr, "ktq-sim: %s at address %d, %s %s%s\n", KtqModule::TypeName(m.type), m.address,
                     side, pc.Line().Text().c_str(), more.c_str());
    }
    std::fprintf(stderr, "ktq-sim: on %s at %s%s%s\n", port.Path().c_str(),
                 options->engine.line.Text().c_str(), published.empty() ? "" : ", published as ",
                 published.c_str());

    for (const SimNetwork& side : network)
        std::fprintf(stderr, "ktq-sim: listening on %s\n", side.Endpoint().c_str());
    const int status = Serve(port, sim, network, control, options->engine.line, waitMask);
    control.Close();
    publisher.RemoveAll();
    port.Close();
    return status;
}
