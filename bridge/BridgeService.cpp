/*
 * Joins the line pollers to the broker link: each read becomes state JSON, is kept with its module
 * and published, and the module's availability follows from whether it answered. Run makes the
 * stop descriptor and the link before the pollers that use them, waits for the interrupt, then
 * stops the pollers first and the link last. Pollers' threads come in through OnRead and
 * OnLineDown, the link's thread through OnConnected and OnMessage; m_mutex guards the module
 * states, channel banks and counters they share.
 */
#include "bridge/BridgeService.h"

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

void Log(const std::string& text)
{
    std::fprintf(stderr, "dalvex-bridge: %s\n", text.c_str());
    std::fflush(stderr);
}

} // namespace

BridgeService::BridgeService(const BridgeConfig& config) : m_config(config), m_messages(config)
{
    // The states point into m_config, so the configuration must outlive the service unchanged.
    // m_modules and m_banks follow its order of lines, which lets a poller's line and module
    // numbers index them.
    for (const BridgeLine& line : m_config.lines) {
        std::vector<ModuleState> states;
        for (const BridgeModule& module : line.modules) {
            ModuleState m;
            m.line = &line;
            m.module = &module;
            m.stateTopic = m_messages.StateTopic(line, module);
            m.availabilityTopic = m_messages.AvailabilityTopic(line, module);
            states.push_back(std::move(m));
        }
        m_modules.push_back(std::move(states));
        m_banks.emplace_back(line.map);
    }
}

BridgeService::~BridgeService()
{
    // Destroying the pollers joins their threads, so the descriptor they watch is closed after the
    // last of them has ended.
    m_pollers.clear();
    if (m_stop >= 0)
        ::close(m_stop);
}

BridgeService::ModuleState& BridgeService::At(std::size_t line, std::size_t module)
{
    return m_modules[line][module];
}

int BridgeService::Run(int interrupt)
{
    // The one write at shutdown leaves the counter at 1, and nothing in this class reads it back,
    // so it stays readable for every poller.
    m_stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_stop < 0) {
        Log("cannot make the stop descriptor");
        return kFailed;
    }
    MqttLink::Events events;
    events.connected = [this] { OnConnected(); };
    events.lost = [this](const std::string& why) {
        Log("broker " + m_config.broker.host + ":" + std::to_string(m_config.broker.port) + ": " + why +
            "; polling goes on, reconnecting");
    };
    events.problem = [](const std::string& why) { Log(why); };
    events.message = [this](const std::string& topic, const std::string& payload) { OnMessage(topic, payload); };
    m_link = std::make_unique<MqttLink>(m_config.broker, m_messages.StatusTopic(), std::move(events));
    std::string error;
    if (!m_link->Start(error)) {
        Log(error);
        // MqttLink::Start begins its message with ca_file when the CA file cannot be loaded; that
        // prefix makes the result kConfig (2) rather than kFailed (3).
        return error.rfind("ca_file", 0) == 0 ? kConfig : kFailed;
    }

    for (std::size_t l = 0; l < m_config.lines.size(); ++l) {
        LinePoller::Events e;
        e.read = [this, l](std::size_t module, std::int64_t timeMs, const ReadOutcome& outcome, bool asked) {
            OnRead(l, module, timeMs, outcome, asked);
        };
        e.down = [this, l](const std::string& why) { OnLineDown(l, why); };
        e.up = [this, l] { Log("line " + m_config.lines[l].name + ": open at " + m_config.lines[l].port); };
        m_pollers.push_back(std::make_unique<LinePoller>(m_config.lines[l], m_stop, std::move(e)));
    }
    for (auto& poller : m_pollers)
        poller->Start();
    std::size_t modules = 0;
    for (const BridgeLine& line : m_config.lines)
        modules += line.modules.size();
    Log("started: " + std::to_string(m_config.lines.size()) + " lines, " + std::to_string(modules) +
        " modules, broker " + m_config.broker.url + " as " + m_config.broker.clientId);

    pollfd p{interrupt, POLLIN, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }

    // The ports first: no reading comes after the offline below.
    const std::uint64_t one = 1;
    (void)!::write(m_stop, &one, sizeof one);
    for (auto& poller : m_pollers)
        poller->Join();
    {
        // The link's thread may be in OnConnected at this moment, hence the lock. It is released
        // before Stop, which joins that thread: holding it there could leave both waiting for
        // ever.
        std::lock_guard lock(m_mutex);
        for (auto& line : m_modules)
            for (ModuleState& m : line)
                m_link->Publish(m.availabilityTopic, BridgeMessages::kOffline, true, false);
    }
    m_link->Stop(std::chrono::seconds(3));
    // The pollers and the link's thread have been joined, so the counters can be read without the
    // lock.
    Log("stopped: " + std::to_string(m_reads) + " readings, " + std::to_string(m_published) + " published, " +
        std::to_string(m_dropped) + " dropped for a broker that lagged, " + std::to_string(m_away) +
        " while it was away; " + std::to_string(m_late) + " replies came late");
    return kOk;
}

void BridgeService::PublishAvailability(const ModuleState& m)
{
    if (const auto online = m.availability.Known())
        m_link->Publish(m.availabilityTopic, *online ? BridgeMessages::kOnline : BridgeMessages::kOffline, true,
                        false);
}

void BridgeService::OnRead(std::size_t line, std::size_t module, std::int64_t timeMs, const ReadOutcome& outcome,
                           bool asked)
{
    std::lock_guard lock(m_mutex);
    ModuleState& m = At(line, module);
    // Counted whether or not the module was being asked; a late reply to its own read goes on
    // below as a reading and counts as an answer.
    if (outcome.kind == ReadOutcome::Kind::Late) {
        ++m_late;
        Log("line " + m.line->name + ", module " + std::to_string(m.module->address) + ": late (" +
            std::to_string(outcome.LateMs()) + " ms)");
    }
    // A late reply heard while its neighbour was asked: its own read was told already.
    if (!asked)
        return;
    MappedReadings mapped;
    if (outcome.Good())
        mapped = m_banks[line].Take(m.module->address, outcome.values);
    // Kept before publishing, so a reading the link drops or cannot send is still there for
    // OnConnected.
    m.state = BridgeMessages::State(timeMs, *m.module, outcome, &m.line->map, &mapped);
    ++m_reads;
    switch (m_link->Publish(m.stateTopic, m.state, false, true)) {
    case MqttLink::Sent::Yes: ++m_published; break;
    case MqttLink::Sent::Dropped: ++m_dropped; break;
    case MqttLink::Sent::Away: ++m_away; break;
    }
    if (const auto changed = m.availability.Read(outcome.kind != ReadOutcome::Kind::NoReply)) {
        PublishAvailability(m);
        Log("line " + m.line->name + ", module " + std::to_string(m.module->address) +
            (*changed ? ": online" : ": offline (no reply)"));
    }
}

void BridgeService::OnLineDown(std::size_t line, const std::string& why)
{
    Log("line " + m_config.lines[line].name + ": " + why + "; reopening every " +
        std::to_string(LinePoller::kReopen.count()) + " s");
    std::lock_guard lock(m_mutex);
    // LineDown returns an optional that holds false on a change; the test asks whether it holds a
    // value, not what the value is.
    for (ModuleState& m : m_modules[line])
        if (m.availability.LineDown())
            PublishAvailability(m);
}

void BridgeService::OnConnected()
{
    Log("broker " + m_config.broker.host + ":" + std::to_string(m_config.broker.port) + " connected");
    std::lock_guard lock(m_mutex);
    if (m_config.discovery) {
        // The session is a clean one, so the broker forgets the subscription with the connection
        // and it is asked for again each time.
        m_link->Subscribe(m_messages.DiscoveryStatusTopic());
        PublishDiscovery();
    }
    // The current picture, and nothing older: the last reading of a module that still
    // answers (it carries its own time); of one that does not, only that it is offline.
    for (auto& line : m_modules)
        for (ModuleState& m : line) {
            PublishAvailability(m);
            if (!m.state.empty() && m.availability.Known() == true)
                m_link->Publish(m.stateTopic, m.state, false, true);
        }
}

// Both callers hold m_mutex, which is not recursive, so it must not be taken here.
void BridgeService::PublishDiscovery()
{
    for (auto& line : m_modules)
        for (ModuleState& m : line)
            for (const auto& message : m_messages.Discovery(*m.line, *m.module))
                m_link->Publish(message.topic, message.payload, true, false);
}

void BridgeService::OnMessage(const std::string& topic, const std::string& payload)
{
    if (!m_config.discovery || topic != m_messages.DiscoveryStatusTopic() || payload != BridgeMessages::kOnline)
        return;
    std::lock_guard lock(m_mutex);
    PublishDiscovery();
}
