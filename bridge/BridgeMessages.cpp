#include "bridge/BridgeMessages.h"

#include "cli/CliOutput.h"
#include "module/KtqModule.h"
#include "records/ModuleList.h"
#include "records/ReadingLog.h"

#include <cctype>
#include <cmath>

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

std::string BridgeMessages::DiscoveryStatusTopic() const
{
    return m_config.discoveryPrefix + "/status";
}

std::string BridgeMessages::State(std::int64_t timeMs, const BridgeModule& module, const ReadOutcome& outcome)
{
    const bool ok = outcome.Good();
    std::string values, units;
    for (int k = 0; k < KtqModule::kChannels; ++k) {
        const double v = outcome.values[static_cast<std::size_t>(k)];
        const std::string sep = k ? "," : "";
        // Never an old value on a failed read; JSON has no NaN or infinity.
        values += sep + '"' + Channel(k) + "\":" + (ok && std::isfinite(v) ? KtqModule::FormatDisplayed(v) : "null");
        units += sep + '"' + Channel(k) + "\":\"" + Unit(module.type, k) + '"';
    }
    const std::string error = CliOutput::ErrorWord(outcome);
    return "{\"time\":" + CliOutput::Quoted(ReadingLog::Timestamp(timeMs)) + ",\"ok\":" + (ok ? "true" : "false") +
           ",\"error\":" + (error.empty() ? "null" : CliOutput::Quoted(error)) + ",\"values\":{" + values +
           "},\"units\":{" + units + "}}";
}

std::vector<BridgeMessages::Message> BridgeMessages::Discovery(const BridgeLine& line,
                                                               const BridgeModule& module) const
{
    std::vector<Message> out;
    if (!m_config.discovery)
        return out;
    const std::string device = Slug(m_config.prefix) + '_' + Slug(line.name) + '_' + ModuleSlug(module);
    const std::string model = std::string("KTQ-") + ModuleList::TypeCode(module.type);
    std::string deviceName = line.name + ' ' + std::to_string(module.address);
    if (!module.name.empty())
        deviceName += ' ' + module.name;
    const std::string deviceJson = "{\"identifiers\":[" + CliOutput::Quoted(device) +
                                   "],\"name\":" + CliOutput::Quoted(deviceName) + ",\"model\":\"" + model +
                                   "\",\"manufacturer\":\"Velmora\",\"suggested_area\":" +
                                   CliOutput::Quoted(line.name) + "}";
    for (int k = 0; k < KtqModule::kChannels; ++k) {
        const std::string id = device + '_' + Channel(k);
        const bool current = KtqModule::UnitOf(module.type, k) == KtqModule::Unit::mA;
        std::string p = "{\"name\":\"AI" + std::to_string(k) + "\",\"unique_id\":" + CliOutput::Quoted(id) +
                        ",\"object_id\":" + CliOutput::Quoted(id) +
                        ",\"state_topic\":" + CliOutput::Quoted(StateTopic(line, module)) +
                        ",\"value_template\":\"{{ value_json.values." + Channel(k) + " }}\"" +
                        ",\"unit_of_measurement\":\"" + Unit(module.type, k) + "\",\"device_class\":\"" +
                        (current ? "current" : "voltage") + "\",\"state_class\":\"measurement\"" +
                        ",\"availability\":[{\"topic\":" + CliOutput::Quoted(AvailabilityTopic(line, module)) +
                        "},{\"topic\":" + CliOutput::Quoted(StatusTopic()) +
                        "}],\"availability_mode\":\"all\",\"device\":" + deviceJson + "}";
        out.push_back({m_config.discoveryPrefix + "/sensor/" + id + "/config", std::move(p), true});
    }
    return out;
}
