// Any bytes as the bridge's configuration file: the parser must end (no hang, no crash, no
// allocation the file's size does not explain), and what it says must be fit to print: no
// control byte, no password. A configuration it takes gives topics and Home Assistant ids
// (discovery and entity) of the characters those allow, and no two modules share an id.

#include "bridge/BridgeConfig.h"
#include "bridge/BridgeMessages.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace {

std::string g_text;

std::optional<std::string> Read(const std::string&, std::string&)
{
    return g_text;
}

[[noreturn]] void Fail(const char* what, const std::string& text)
{
    std::fprintf(stderr, "bridge config: %s (%s)\n", what, BridgeConfig::Shown(text).c_str());
    std::abort();
}

bool Printable(const std::string& text)
{
    for (const unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

// HA's discovery ids: [a-zA-Z0-9_-]; its entity ids: lowercase, digits, single inner '_'.
bool IdChars(const std::string& id, bool entity)
{
    for (const unsigned char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || (!entity && c == '-')))
            return false;
    return !id.empty() && (!entity || (id.find("__") == std::string::npos && id.front() != '_' && id.back() != '_'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first byte: discovery on or off by option, so the ids are checked either way.
    if (size == 0)
        return 0;
    const bool discovery = data[0] & 1;
    g_text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string> args{"--config", "fuzz.conf"};
    if (discovery)
        args.push_back("--discovery");
    const BridgeConfig::Parsed parsed = BridgeConfig::FromArgs(args, Read, "host");
    if (parsed.action == BridgeConfig::Parsed::Action::Failed) {
        if (!Printable(parsed.error))
            Fail("a control byte in the message", parsed.error);
        // A password the file gives on a row of its own is never echoed: put a token no
        // message holds in its place, and the message must not hold the token.
        static const std::string token = "Zq9secretZq9";
        for (std::size_t row = 0; row < g_text.size();) {
            const std::size_t end = std::min(g_text.find('\n', row), g_text.size());
            const std::string line = g_text.substr(row, end - row);
            const std::size_t key = line.find_first_not_of(" \t");
            const std::size_t sep = line.find_first_of("=:");
            if (key != std::string::npos && line.compare(key, 8, "password") == 0 && sep != std::string::npos &&
                sep > key && g_text.find(token) == std::string::npos) {
                const std::string text = g_text;
                g_text = text.substr(0, row + sep + 1) + ' ' + token + text.substr(end);
                const BridgeConfig::Parsed again = BridgeConfig::FromArgs(args, Read, "host");
                g_text = text;
                if (again.error.find(token) != std::string::npos)
                    Fail("the password in the message", again.error);
            }
            row = end + 1;
        }
        return 0;
    }
    if (!parsed.config)
        return 0;
    const BridgeConfig& config = *parsed.config;
    const BridgeMessages messages(config);
    std::set<std::string> ids;
    for (const BridgeLine& line : config.lines)
        for (const BridgeModule& module : line.modules) {
            if (messages.StateTopic(line, module).find_first_of("+#") != std::string::npos)
                Fail("a wildcard in a state topic", messages.StateTopic(line, module));
            const std::string id = BridgeMessages::DeviceId(config.prefix, line, module);
            if (!IdChars(id, false) || !IdChars(BridgeMessages::EntityId(id), true))
                Fail("an id Home Assistant refuses", id);
            if (config.discovery && !ids.insert(id).second)
                Fail("two modules with one id", id);
            for (const auto& m : messages.Discovery(line, module))
                // The key, not the words: a name may well say "object_id" (a quote in a name
                // is escaped, so the quoted key cannot come from one).
                if (m.topic.size() > 65535 || m.payload.find("\"object_id\":") != std::string::npos)
                    Fail("a config Home Assistant refuses", m.topic);
        }
    return 0;
}
