#include "bridge/LinePoller.h"

#include "cli/CliRunner.h"
#include "cli/CliText.h"
#include "line/LineSession.h"
#include "line/LineSetup.h"
#include "line/LineText.h"
#include "modbus/modbusRTU.h"
#include "module/KtqModule.h"
#include "module/ModuleSearch.h"
#include "module/PollSchedule.h"
#include "serial/Endpoint.h"

namespace {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::microseconds;

std::int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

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
    PollSchedule schedule(baud);
    schedule.SetMinPeriod(Micros(static_cast<std::int64_t>(m_line.period * 1e6)));
    schedule.SetAddresses(addresses);
    const auto start = Clock::now();
    const auto now = [&] { return std::chrono::duration_cast<Micros>(Clock::now() - start); };
    bool down = false; // told, and not open since
    const auto lost = [&](const std::string& why) {
        line.Close();
        if (!down && m_events.down)
            m_events.down(why);
        down = true;
        return line.Pause(kReopen);
    };

    while (!line.Interrupted()) {
        if (!line.IsOpen()) {
            // A simulator's published name may lead elsewhere after a restart.
            port = CliRunner::ResolvePort(m_line.port);
            const Endpoint::Parsed where = Endpoint::Parse(port);
            if (!settings || !where.endpoint || !line.Open(*where.endpoint, *settings)) {
                if (line.Interrupted())
                    break;
                const std::string why = !where.endpoint ? CliText::Of(where.error)
                                        : line.NoThread() ? std::string("no thread for the line's worker")
                                                          : CliText::Of(line.OpenFailure());
                if (!lost(why))
                    break;
                continue;
            }
            down = false;
            schedule.Restart();
            if (m_events.up)
                m_events.up();
        }
        const PollSchedule::Step step = schedule.Next(now());
        if (step.kind == PollSchedule::Step::Wait) {
            if (!line.Pause(step.at - now()))
                break;
            continue;
        }
        if (step.kind != PollSchedule::Step::Read)
            break; // no modules: the configuration never allows it
        const auto x = line.ReadInputs(step.address, baud);
        schedule.Ended(now());
        if (x.outcome == LineSession::Outcome::Interrupted)
            break;
        if (x.outcome == LineSession::Outcome::Gone || x.outcome == LineSession::Outcome::WriteFailed) {
            const std::string why =
                x.outcome == LineSession::Outcome::Gone
                    ? CliText::Of(LineText::Gone(line.Where(), LineText::Activity::Poll))
                    : CliText::Of(LineText::WriteFailed(*line.Worker(), line.Where(), LineText::Activity::Poll));
            if (!lost(why))
                break;
            continue;
        }
        const ReadOutcome outcome = x.outcome == LineSession::Outcome::Reply
                                        ? ReadOutcome::FromReply(x.bytes.data(), x.bytes.size(), step.address)
                                        : ReadOutcome::NoReply();
        for (std::size_t i = 0; i < m_line.modules.size(); ++i)
            if (m_line.modules[i].address == step.address && m_events.read)
                m_events.read(i, NowMs(), outcome);
    }
    line.Close();
}
