#pragma once
// The bridge's topics and payloads: a reading's state JSON, the availability words, the
// bridge's status and the Home Assistant discovery configs. Values are the shell's JSON
// values (cut to thousandths; null where JSON has no number). Pure: text out.
//
// Discovery: HA takes a config only under <discovery prefix>/sensor/<id>/config with an id
// of [a-zA-Z0-9_-]; so a sensor's id is the prefix, line and module made ObjectId and joined
// by '_' (unique across the configuration: BridgeConfig refuses a clash), the same id as
// before for every name that gave a usable one, so HA keeps its entities. Its entity id,
// stricter (lowercase letters, digits, single inner underscores), is EntityId of that. The
// value template reads value_json['values'] in brackets: `.values` is the dict's own method
// in Jinja. A failed read's null renders as "None", the word HA's MQTT sensor takes for
// unknown.
//
// A line's channel map turns its mapped channels into the plant's instruments: the state
// carries their engineering values and units, with "states" (SignalStates words) beside;
// their sensors are named by tag, in the engineering unit and the device class it implies;
// a live-zero channel adds a binary_sensor of class problem, <sensor id>_problem, on while
// its state is not ok. A channel without one has its problem config cleared (an empty
// retained payload), so a mapping taken out leaves no entity behind.

#include "bridge/BridgeConfig.h"
#include "module/ReadOutcome.h"
#include "records/ChannelBank.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <vector>

class BridgeMessages {
public:
    struct Message {
        std::string topic;
        std::string payload;
        bool retain = false;
        bool operator==(const Message&) const = default;
    };

    static constexpr const char* kOnline = "online";
    static constexpr const char* kOffline = "offline";
    // The discovery's origin: who announced the entities, where its users find help.
    static constexpr const char* kOriginName = "Dalvex";
    static constexpr const char* kSupportUrl = "http://www.velmora.com.cn/";

    // Lowercase, '_' for spaces and for what a topic level cannot hold (/, +, #).
    static std::string Slug(const std::string& name);
    // The module's name as a slug, or its address when it has none.
    static std::string ModuleSlug(const BridgeModule& module);
    // A name as HA's discovery ids may hold it: ASCII letters and digits lowercased, '-' and
    // '_' kept, other ASCII as '_' (a space, as ever), every other character as u<hex code
    // point> (x<hex> for a byte that is no UTF-8) so that 泵站 and 泵房 stay apart; "_" for none.
    static std::string ObjectId(const std::string& name);
    // An id as HA's entity ids hold it: '-' as '_', runs of '_' as one, none at either end.
    static std::string EntityId(const std::string& id);
    // The code point of the UTF-8 sequence at `text[at]` and its length in bytes; nothing
    // when the bytes there are no well-formed sequence.
    static std::optional<std::pair<char32_t, std::size_t>> CodePoint(const std::string& text, std::size_t at);
    // <prefix>_<line>_<module> as ObjectIds: the device's id, and with _aiN its sensors'.
    static std::string DeviceId(const std::string& prefix, const BridgeLine& line, const BridgeModule& module);

    explicit BridgeMessages(const BridgeConfig& config) : m_config(config) {}

    // <prefix>/<line>/<module>/state and .../availability.
    std::string StateTopic(const BridgeLine& line, const BridgeModule& module) const;
    std::string AvailabilityTopic(const BridgeLine& line, const BridgeModule& module) const;
    // <prefix>/bridge/<client id>/status: online, and offline as the last will.
    std::string StatusTopic() const;
    // <discovery prefix>/status, where Home Assistant says it (re)started.
    std::string DiscoveryStatusTopic() const;

    // {"time":…,"ok":…,"error":…,"values":{"ai0":…},"units":{"ai0":"mA",…}}; a failed
    // read carries nulls. With `map` listing channels of the module: their values are
    // `mapped`'s engineering values (taken of this read), "states":{"ai0":"ok",…} of
    // those channels only comes after "values", and "units" are the map's.
    static std::string State(std::int64_t timeMs, const BridgeModule& module, const ReadOutcome& outcome,
                             const ChannelMap* map = nullptr, const MappedReadings* mapped = nullptr);

    // One retained sensor config a channel, and a problem binary_sensor's config (or its
    // clearing) a channel; empty when discovery is off.
    std::vector<Message> Discovery(const BridgeLine& line, const BridgeModule& module) const;

private:
    std::string Base(const BridgeLine& line, const BridgeModule& module) const;

    const BridgeConfig& m_config;
};
