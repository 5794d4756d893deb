// dalvex-bridge: the modules' readings on an MQTT broker. Parse, check, run until a
// signal; see BridgeConfig::Help and dalvex-bridge(1).

#include "bridge/BridgeConfig.h"
#include "bridge/BridgeService.h"
#include "lang/ProgramText.h"
#include "module/KtqModule.h"
#include "records/RegularFile.h"
#include "serial/SignalPipe.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The configuration through the programs' careful reader: a regular file of a
// configuration's size, a FIFO or a device refused before any byte is read.
std::optional<std::string> ReadFile(const std::string& path, std::string& why)
{
    RegularFile::Result file = RegularFile::Read(path, BridgeConfig::kLargestFile);
    switch (file.status) {
    case RegularFile::Status::Read:
        return std::move(file.text);
    case RegularFile::Status::Missing:
    case RegularFile::Status::Failed:
        why = std::string("cannot be read: ") + std::strerror(file.error) +
              " (check that it exists and the service may read it)";
        break;
    case RegularFile::Status::NotRegular:
        why = file.directory ? "is a directory, not a configuration file"
                             : "is no regular file (a FIFO, a socket or a device): give the configuration file";
        break;
    case RegularFile::Status::TooLarge:
        why = "is larger than " + std::to_string(BridgeConfig::kLargestFile / 1024) + " KiB: no configuration file";
        break;
    }
    return std::nullopt;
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
    ProgramText::SetLanguage(Language::English);
    // A broker or gateway that hangs up is an error value of the write, not the end.
    std::signal(SIGPIPE, SIG_IGN);
    auto parsed = BridgeConfig::FromArgs(std::vector<std::string>(argv + 1, argv + argc), ReadFile, HostName());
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
    BridgeConfig& config = *parsed.config;
    std::vector<std::string> warnings;
    if (std::string error; !BridgeConfig::LoadChannels(config, error, &warnings)) {
        std::fprintf(stderr, "dalvex-bridge: %s\n", error.c_str());
        return BridgeService::kConfig;
    }
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "dalvex-bridge: warning: %s\n", warning.c_str());
    // Read by the library only when it connects: a typo would otherwise show as a broker
    // that never answers.
    if (config.broker.tls && ::access(config.broker.caFile.c_str(), R_OK) != 0) {
        const auto place = config.places.find("ca_file");
        const std::string where = place != config.places.end() ? place->second : parsed.file;
        std::fprintf(stderr, "dalvex-bridge: %s%sca_file: %s cannot be read (check the path and its permissions)\n",
                     BridgeConfig::Shown(where).c_str(), where.empty() ? "" : ": ",
                     BridgeConfig::Shown(config.broker.caFile).c_str());
        return BridgeService::kConfig;
    }
    struct stat st {};
    if (!config.broker.password.empty() && !parsed.file.empty() && ::stat(parsed.file.c_str(), &st) == 0 &&
        (st.st_mode & S_IROTH))
        std::fprintf(stderr,
                     "dalvex-bridge: warning: %s holds the broker's password and every user may read it "
                     "(chmod 640 or 600)\n",
                     BridgeConfig::Shown(parsed.file).c_str());
    if (parsed.action == Action::Check) {
        std::size_t modules = 0, mapped = 0;
        for (const BridgeLine& line : config.lines) {
            modules += line.modules.size();
            for (const BridgeModule& m : line.modules)
                for (int k = 0; k < KtqModule::kChannels; ++k)
                    mapped += line.map.Find(m.address, k) != nullptr;
        }
        const std::string channels = mapped ? ", " + std::to_string(mapped) + " channels mapped" : std::string();
        std::printf("%s: good: broker %s:%d as %s, %zu lines, %zu modules%s%s\n",
                    parsed.file.empty() ? "options" : BridgeConfig::Shown(parsed.file).c_str(), config.broker.host.c_str(),
                    config.broker.port, config.broker.clientId.c_str(), config.lines.size(), modules, channels.c_str(),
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
