/*
 * Builds the MQTT topics and JSON payloads that describe modules and their readings; it returns
 * strings and messages and sends nothing itself. Names from the configuration take two routes:
 * Slug makes topic levels of them, while ObjectId, and EntityId after it, make the narrower ids
 * Home Assistant takes. State writes one reading as JSON, and Discovery writes configs whose
 * templates pick values out of that same JSON. The two must therefore change together: channel
 * keys, units and the "values" and "states" objects have to match.
 */
#include "bridge/BridgeMessages.h"

#include "module/ChannelScale.h"
#include "module/KtqModule.h"
#include "module/SignalState.h"
#include "records/JsonWriter.h"
#include "records/ModuleList.h"
#include "records/ReadingLog.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

std::string Channel(int k)
{
    return "ai" + std::to_string(k);
}

const char* Unit(int type, int k)
{
    return KtqModule::UnitText(KtqModule::UnitOf(type, k));
}

} // namespace

// Works byte by byte, so UTF-8 letters stay readable in topics. Replacing '/', '+' and '#' keeps a
// name to one topic level and free of MQTT wildcards: "Hall 1/A" becomes "hall_1_a". Different
// names can end up equal, as "A B" and "a_b" do.
std::string BridgeMessages::Slug(const std::string& name)
{
    std::string slug;
    for (unsigned char c : name) {
        if (c == ' ' || c == '\t' || c == '/' || c == '+' || c == '#' || c < 0x20)
            slug += '_';
        else
            slug += static_cast<char>(std::tolower(c));
    }
    return slug;
}

std::string BridgeMessages::ModuleSlug(const BridgeModule& module)
{
    return module.name.empty() ? std::to_string(module.address) : Slug(module.name);
}

namespace {

// `digits` is a minimum width: 0xFC with 4 gives "00fc", while 0x1F600 with 4 keeps its five
// digits.
std::string Hex(unsigned long value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*lx", digits, value);
    return text;
}

} // namespace

// Gives the code point starting at `at` and its length in bytes. ASCII also yields nothing, so a
// caller has to handle bytes below 0x80 first, as ObjectId does.
std::optional<std::pair<char32_t, std::size_t>> BridgeMessages::CodePoint(const std::string& text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    // Checked before the loop reads on, so a sequence cut off by the end of the text is refused.
    if (length == 0 || at + length > text.size())
        return std::nullopt;
    // The mask drops the length marker from the lead byte. For C3 A9 the length is 2: C3 & 1F is
    // 3, then (3 << 6) | 29 gives E9, which is U+00E9.
    char32_t c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return std::nullopt;
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    // Refuses a character written in more bytes than it needs, so it has one spelling only: E0 80
    // 80 decodes to 0, below 0x800. Surrogates such as ED A0 80 (D800) are refused below as well.
    const char32_t shortest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (c < shortest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return std::nullopt;
    return std::make_pair(c, length);
}

// The result is plain ASCII: lower-case letters, digits, '-' and '_'. Other characters are spelled
// out as code points instead of becoming '_', so names in non-Latin scripts stay distinct: "Küche
// 1" gives "ku00fcche_1".
std::string BridgeMessages::ObjectId(const std::string& name)
{
    std::string id;
    for (std::size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x80) {
            id += std::isalnum(c) || c == '-' || c == '_' ? static_cast<char>(std::tolower(c)) : '_';
            ++i;
        } else if (const auto point = CodePoint(name, i)) {
            id += 'u' + Hex(point->first, 4);
            i += point->second;
        } else {
            // Only one byte is consumed, so decoding starts afresh at the next one. A lone C3 at
            // the end of a name becomes "xc3".
            id += 'x' + Hex(c, 2);
            ++i;
        }
    }
    return id.empty() ? "_" : id;
}

// Home Assistant's entity ids allow no '-', no doubled '_' and none at either end, so runs are
// folded: "hall-1__ai0_" becomes "hall_1_ai0". Folding can make two ids equal, which is why
// unique_id keeps the unfolded form.
std::string BridgeMessages::EntityId(const std::string& id)
{
    std::string entity;
    for (const char c : id) {
        const char d = c == '-' ? '_' : c;
        if (d == '_' && (entity.empty() || entity.back() == '_'))
            continue;
        entity += d;
    }
    while (!entity.empty() && entity.back() == '_')
        entity.pop_back();
    return entity.empty() ? "_" : entity;
}

// Line "Hall 1" with an unnamed module at address 5 gives "dalvex_hall_1_5" under the default
// prefix. Renaming a line or module changes the id, and Home Assistant then sees a new device.
std::string BridgeMessages::DeviceId(const std::string& prefix, const BridgeLine& line, const BridgeModule& module)
{
    return ObjectId(prefix) + '_' + ObjectId(line.name) + '_' +
           (module.name.empty() ? std::to_string(module.address) : ObjectId(module.name));
}

// The prefix goes in unchanged, so a '/' in it adds topic levels.
std::string BridgeMessages::Base(const BridgeLine& line, const BridgeModule& module) const
{
    return m_config.prefix + '/' + Slug(line.name) + '/' + ModuleSlug(module);
}

std::string BridgeMessages::StateTopic(const BridgeLine& line, const BridgeModule& module) const
{
    return Base(line, module) + "/state";
}

std::string BridgeMessages::AvailabilityTopic(const BridgeLine& line, const BridgeModule& module) const
{
    return Base(line, module) + "/availability";
}

std::string BridgeMessages::StatusTopic() const
{
    return m_config.prefix + "/bridge/" + m_config.broker.clientId + "/status";
}

// Home Assistant by default announces its own start and stop on this topic.
std::string BridgeMessages::DiscoveryStatusTopic() const
{
    return m_config.discoveryPrefix + "/status";
}

std::string BridgeMessages::State(std::int64_t timeMs, const BridgeModule& module, const ReadOutcome& outcome,
                                  const ChannelMap* map, const MappedReadings* mapped)
{
    using Json = JsonWriter::Value;
    const bool ok = outcome.Good();
    Json values = Json::object(), states = Json::object(), units = Json::object();
    for (int k = 0; k < KtqModule::kChannels; ++k) {
        const auto i = static_cast<std::size_t>(k);
        const ChannelEntry* entry = map ? map->Find(module.address, k) : nullptr;
        const MappedReading* reading = entry && mapped && (*mapped)[i] ? &*(*mapped)[i] : nullptr;
        // A mapped channel without a mapped reading becomes null. Falling back to the raw value
        // would publish it under the map's unit.
        const double v = entry ? (reading ? reading->eng : std::nan("")) : outcome.values[i];
        // Never an old value on a failed read; JSON has no NaN or infinity: null.
        values[Channel(k)] = ok ? Json(v) : Json();
        units[Channel(k)] = entry ? entry->scale.unit : Unit(module.type, k);
        if (entry)
            states[Channel(k)] = ok && reading ? Json(SignalStates::Word(reading->state)) : Json();
    }
    const std::string error = outcome.ErrorWord();
    Json state;
    state["time"] = ReadingLog::Timestamp(timeMs);
    state["ok"] = ok;
    state["error"] = error.empty() ? Json() : Json(error);
    state["values"] = std::move(values);
    // Left out when no channel of the module is mapped.
    if (!states.empty())
        state["states"] = std::move(states);
    state["units"] = std::move(units);
    return JsonWriter::Compact(state);
}

std::vector<BridgeMessages::Message> BridgeMessages::Discovery(const BridgeLine& line,
                                                               const BridgeModule& module) const
{
    std::vector<Message> out;
    if (!m_config.discovery)
        return out;
    const std::string device = DeviceId(m_config.prefix, line, module);
    const std::string model = std::string("KTQ-") + ModuleList::TypeCode(module.type);
    std::string deviceName = line.name + ' ' + std::to_string(module.address);
    if (!module.name.empty())
        deviceName += ' ' + module.name;
    using Json = JsonWriter::Value;
    const Json deviceJson = {{"identifiers", Json::array({device})},
                             {"name", deviceName},
                             {"model", model},
                             {"manufacturer", "Velmora"},
                             {"suggested_area", line.name}};
    const Json origin = {{"name", kOriginName}, {"sw_version", DALVEX_VERSION}, {"support_url", kSupportUrl}};
    // With mode "all", an entity is available only while both its module and the bridge report so.
    const Json availability = Json::array({{{"topic", AvailabilityTopic(line, module)}}, {{"topic", StatusTopic()}}});
    // The parts every config ends with, in their order.
    const auto finish = [&](Json& config) {
        config["availability"] = availability;
        config["availability_mode"] = "all";
        config["device"] = deviceJson;
        config["origin"] = origin;
        return JsonWriter::Compact(config);
    };
    for (int k = 0; k < KtqModule::kChannels; ++k) {
        // Built from the channel number, not the tag, so a changed tag renames the entity without
        // creating another.
        const std::string id = device + '_' + Channel(k);
        const ChannelEntry* entry = line.map.Find(module.address, k);
        const std::string name = entry && !entry->tag.empty() ? entry->tag : "AI" + std::to_string(k);
        const std::string unit = entry ? entry->scale.unit : Unit(module.type, k);
        const std::string deviceClass = entry ? ChannelScale::DeviceClass(unit)
                                        : KtqModule::UnitOf(module.type, k) == KtqModule::Unit::mA ? "current"
                                                                                                   : "voltage";
        Json p;
        p["name"] = name;
        p["unique_id"] = id;
        p["default_entity_id"] = "sensor." + EntityId(id);
        p["state_topic"] = StateTopic(line, module);
        // Brackets are needed because in Jinja `value_json.values` would find the dictionary's
        // method, not the key.
        p["value_template"] = "{{ value_json['values']['" + Channel(k) + "'] }}";
        if (!unit.empty())
            p["unit_of_measurement"] = unit;
        if (!deviceClass.empty())
            p["device_class"] = deviceClass;
        p["state_class"] = "measurement";
        out.push_back({m_config.discoveryPrefix + "/sensor/" + id + "/config", finish(p), true});

        // The signal's health as HA's problem class: a state other than ok is on; a failed
        // read (no state) is unknown, which "None" is to HA's MQTT binary sensor.
        const std::string problem = id + "_problem";
        const std::string problemTopic = m_config.discoveryPrefix + "/binary_sensor/" + problem + "/config";
        // An empty payload on a config topic makes Home Assistant remove the entity, so one
        // announced under an earlier channel map disappears.
        if (!entry || !ChannelScale::LiveZero(entry->scale.signal)) {
            out.push_back({problemTopic, {}, true});
            continue;
        }
        const std::string s = "value_json['states']['" + Channel(k) + "']";
        Json q;
        q["name"] = name + " signal";
        q["unique_id"] = problem;
        q["default_entity_id"] = "binary_sensor." + EntityId(problem);
        q["state_topic"] = StateTopic(line, module);
        // The test for none comes first; otherwise a failed read, whose state is null, would
        // differ from 'ok' and show as a problem.
        q["value_template"] = "{{ 'None' if " + s + " is none else 'OFF' if " + s + " == 'ok' else 'ON' }}";
        q["payload_on"] = "ON";
        q["payload_off"] = "OFF";
        q["device_class"] = "problem";
        q["json_attributes_topic"] = StateTopic(line, module);
        // Carries the state word itself, since ON alone doesn't tell which condition was found.
        q["json_attributes_template"] = "{{ {'state': " + s + "} | tojson }}";
        out.push_back({problemTopic, finish(q), true});
    }
    return out;
}
