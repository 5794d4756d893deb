#pragma once
// The bridge's topics and payloads: a reading's state JSON, the availability words, the
// bridge's status and the Home Assistant discovery configs. Values are the shell's JSON
// values (cut to thousandths; null where JSON has no number). Pure: text out.

#include "bridge/BridgeConfig.h"
#include "module/ReadOutcome.h"

#include <cstdint>
#include <string>
#include <vector>

class BridgeMessages {
public:
    struct Message {
        std::string topic;
        std::string payload;
        bool retain = false;
    };

    static constexpr const char* kOnline = "online";
    static constexpr const char* kOffline = "offline";

    // Lowercase, '_' for spaces and for what a topic level cannot hold (/, +, #).
    static std::string Slug(const std::string& name);
    // The module's name as a slug, or its address when it has none.
    static std::string ModuleSlug(const BridgeModule& module);

    explicit BridgeMessages(const BridgeConfig& config) : m_config(config) {}

    // <prefix>/<line>/<module>/state and .../availability.
    std::string StateTopic(const BridgeLine& line, const BridgeModule& module) const;
    std::string AvailabilityTopic(const BridgeLine& line, const BridgeModule& module) const;
    // <prefix>/bridge/<client id>/status: online, and offline as the last will.
    std::string StatusTopic() const;
    // <discovery prefix>/status, where Home Assistant says it (re)started.
    std::string DiscoveryStatusTopic() const;

    // {"time":…,"ok":…,"error":…,"values":{"ai0":…},"units":{"ai0":"mA",…}}; a failed
    // read carries nulls.
    static std::string State(std::int64_t timeMs, const BridgeModule& module, const ReadOutcome& outcome);

    // One retained sensor config a channel; empty when discovery is off.
    std::vector<Message> Discovery(const BridgeLine& line, const BridgeModule& module) const;

private:
    std::string Base(const BridgeLine& line, const BridgeModule& module) const;

    const BridgeConfig& m_config;
};
