#pragma once
// The bridge at work: a poller a line, the broker link, and what the broker is to hold
// of every module (its last state and its availability), so that a broker that comes
// back gets the current readings and nothing older. Logs changes (a line down or up, a
// module online or offline, the broker lost or back) on standard error, one line each.

#include "bridge/BridgeConfig.h"
#include "bridge/BridgeMessages.h"
#include "bridge/LinePoller.h"
#include "bridge/ModuleAvailability.h"
#include "bridge/MqttLink.h"
#include "records/ChannelBank.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class BridgeService {
public:
    enum Status { kOk = 0, kConfig = 2, kFailed = 3 };

    explicit BridgeService(const BridgeConfig& config);
    ~BridgeService();
    BridgeService(const BridgeService&) = delete;
    BridgeService& operator=(const BridgeService&) = delete;

    // Runs until `interrupt` becomes readable, then publishes offline, releases the ports
    // and returns kOk; kConfig or kFailed when it could not start.
    int Run(int interrupt);

private:
    struct ModuleState {
        const BridgeLine* line = nullptr;
        const BridgeModule* module = nullptr;
        std::string stateTopic, availabilityTopic;
        std::string state; // the last state published, empty before the first read
        ModuleAvailability availability;
    };

    void OnRead(std::size_t line, std::size_t module, std::int64_t timeMs, const ReadOutcome& outcome, bool asked);
    void OnLineDown(std::size_t line, const std::string& why);
    void OnConnected();
    void OnMessage(const std::string& topic, const std::string& payload);
    // Publishes a module's availability when known; the caller holds m_mutex.
    void PublishAvailability(const ModuleState& m);
    void PublishDiscovery();
    ModuleState& At(std::size_t line, std::size_t module);

    const BridgeConfig& m_config;
    BridgeMessages m_messages;
    std::unique_ptr<MqttLink> m_link;
    std::vector<std::unique_ptr<LinePoller>> m_pollers;
    std::vector<std::vector<ModuleState>> m_modules; // by line, by module
    // By line, under m_mutex: the channel map at work, its alarms held across reads.
    std::vector<ChannelBank> m_banks;
    std::mutex m_mutex;
    // Under m_mutex: readings taken, and what became of them.
    std::uint64_t m_reads = 0, m_published = 0, m_dropped = 0, m_away = 0;
    std::uint64_t m_late = 0; // replies that came after their module's deadline
    int m_stop = -1; // readable once the pollers are to stop
};
