/*
 * Polls one line on its own thread: it opens the port, runs the poll loop until that ends, and on
 * a failure closes the port, waits and starts over. Outcomes arrive by module address and leave by
 * the module's index in the line. The callbacks in m_events run on the poller's thread. The
 * interrupt must be readable before Join, or the thread goes on and Join keeps waiting.
 */
#include "bridge/LinePoller.h"

#include "lang/ProgramText.h"
#include "line/LineSession.h"
#include "line/LineSetup.h"
#include "line/LineText.h"
#include "line/PollLoop.h"
#include "modbus/modbusRTU.h"
#include "modbus/WallClock.h"
#include "module/KtqModule.h"
#include "module/ModuleSearch.h"
#include "serial/Endpoint.h"
#include "serial/PortDiscovery.h"

namespace {

using Micros = std::chrono::microseconds;

} // namespace

LinePoller::LinePoller(const BridgeLine& line, int interrupt, Events events)
    : m_line(line), m_interrupt(interrupt), m_events(std::move(events))
{
}

LinePoller::~LinePoller()
{
    Join();
}

void LinePoller::Start()
{
    m_thread = std::thread([this] { Run(); });
}

void LinePoller::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void LinePoller::Run()
{
    std::string port = m_line.port;
    const auto settings = LineSetup::Settings(m_line.baud, m_line.parity);
    const std::uint32_t baud = ModuleSearch::BaudRate(m_line.baud);
    std::vector<std::uint8_t> addresses;
    for (const BridgeModule& m : m_line.modules)
        addresses.push_back(m.address);

    LineSession line(m_interrupt);
    PollLoop loop(line, baud);
    // The period is in seconds: 0.5 becomes 500000 microseconds.
    loop.SetMinPeriod(Micros(static_cast<std::int64_t>(m_line.period * 1e6)));
    loop.SetModules(addresses);
    for (const BridgeModule& m : m_line.modules)
        if (m.timeoutMs)
            loop.SetOwnDeadline(m.address, std::chrono::milliseconds(*m.timeoutMs));
    bool down = false; // told, and not open since
    // Shared by failures to open and failures while polling: frees the port, tells the cause if
    // this spell has not been told yet, then waits kReopen. A false from Pause ends the thread's
    // loop.
    const auto lost = [&](const std::string& why) {
        line.Close();
        if (!down && m_events.down)
            m_events.down(why);
        down = true;
        return line.Pause(kReopen);
    };
    PollLoop::Events events;
    // Each outcome goes to the module whose address it carries: a late reply is its own
    // module's, never the module asked meanwhile.
    events.read = [&](std::uint8_t address, const ReadOutcome& outcome, bool asked) {
        for (std::size_t i = 0; i < m_line.modules.size(); ++i)
            if (m_line.modules[i].address == address && m_events.read)
                m_events.read(i, WallClock::NowMs(), outcome, asked);
    };

    while (!line.Interrupted()) {
        if (!line.IsOpen()) {
            // A simulator's published name may lead elsewhere after a restart.
            port = PortDiscovery::ResolveName(m_line.port);
            const Endpoint::Parsed where = Endpoint::Parse(port);
            // Tested left to right: opening is tried once the settings and the endpoint are both
            // there.
            if (!settings || !where.endpoint || !line.Open(*where.endpoint, *settings)) {
                // An opening broken off by the interrupt is a stop, not a fault of the line, so
                // down is not told.
                if (line.Interrupted())
                    break;
                const std::string why = !where.endpoint ? ProgramText::Of(where.error)
                                        : line.NoThread() ? std::string("no thread for the line's worker")
                                                          : ProgramText::Of(line.OpenFailure());
                if (!lost(why))
                    break;
                continue;
            }
            // The spell ends here, so the next loss is told even if its cause is the same.
            down = false;
            if (m_events.up)
                m_events.up();
        }
        const PollLoop::End end = loop.Run(events);
        if (end == PollLoop::End::Interrupted)
            break;
        if (end == PollLoop::End::Gone || end == PollLoop::End::WriteFailed) {
            const std::string why =
                end == PollLoop::End::Gone
                    ? ProgramText::Of(LineText::Gone(line.Where(), LineText::Activity::Poll))
                    : ProgramText::Of(LineText::WriteFailed(*line.Worker(), line.Where(), LineText::Activity::Poll));
            if (!lost(why))
                break;
            continue;
        }
        break; // no modules: the configuration never allows it
    }
    // Each break above leads here, so the port is closed before Join returns.
    line.Close();
}
