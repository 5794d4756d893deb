// dalvex-bridge: the modules' readings on an MQTT broker. Parse, check, run until a
// signal; see BridgeConfig::Help and dalvex-bridge(1).

#include "bridge/BridgeConfig.h"
#include "bridge/BridgeService.h"
#include "cli/CliText.h"
#include "cli/SignalPipe.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::optional<std::string> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return text.str();
}

std::string HostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

} // namespace

int main(int argc, char** argv)
{
    // A service's log reads the same whatever the machine's locale: the line layer's
    // texts in English too.
    CliText::SetLanguage(Language::English);
    // A broker or gateway that hangs up is an error value of the write, not the end.
    std::signal(SIGPIPE, SIG_IGN);
    const auto parsed = BridgeConfig::FromArgs(std::vector<std::string>(argv + 1, argv + argc), ReadFile, HostName());
    using Action = BridgeConfig::Parsed::Action;
    switch (parsed.action) {
    case Action::Help: std::fputs(BridgeConfig::Help().c_str(), stdout); return 0;
    case Action::Version: std::printf("dalvex-bridge %s\n", DALVEX_VERSION); return 0;
    case Action::Failed:
        std::fprintf(stderr, "dalvex-bridge: %s\n", parsed.error.c_str());
        return BridgeService::kConfig;
    case Action::Run:
    case Action::Check: break;
    }
    const BridgeConfig& config = *parsed.config;
    // Read by the library only when it connects: a typo would otherwise show as a broker
    // that never answers.
    if (config.broker.tls && ::access(config.broker.caFile.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "dalvex-bridge: %s%sca_file: %s cannot be read (check the path and its permissions)\n",
                     parsed.file.c_str(), parsed.file.empty() ? "" : ": ", config.broker.caFile.c_str());
        return BridgeService::kConfig;
    }
    struct stat st {};
    if (!config.broker.password.empty() && !parsed.file.empty() && ::stat(parsed.file.c_str(), &st) == 0 &&
        (st.st_mode & S_IROTH))
        std::fprintf(stderr,
                     "dalvex-bridge: warning: %s holds the broker's password and every user may read it "
                     "(chmod 640 or 600)\n",
                     parsed.file.c_str());
    if (parsed.action == Action::Check) {
        std::size_t modules = 0;
        for (const BridgeLine& line : config.lines)
            modules += line.modules.size();
        std::printf("%s: good: broker %s:%d as %s, %zu lines, %zu modules%s\n",
                    parsed.file.empty() ? "options" : parsed.file.c_str(), config.broker.host.c_str(),
                    config.broker.port, config.broker.clientId.c_str(), config.lines.size(), modules,
                    config.discovery ? ", discovery on" : "");
        return 0;
    }
    if (!SignalPipe::Install()) {
        std::fprintf(stderr, "dalvex-bridge: cannot install the signal handlers\n");
        return BridgeService::kFailed;
    }
    BridgeService service(config);
    return service.Run(SignalPipe::Fd());
}
