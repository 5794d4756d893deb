// dalvex-bridge: the modules' readings on an MQTT broker. Parse, check, run until a
// signal; see BridgeConfig::Help and dalvex-bridge(1).

#include "bridge/BridgeConfig.h"
#include "bridge/BridgeService.h"
#include "lang/ProgramText.h"
#include "module/KtqModule.h"
#include "serial/SignalPipe.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A regular file of a configuration's size. Opened without waiting (a FIFO would block
// the open until a writer came) and measured before it is read (a device never ends).
std::optional<std::string> ReadFile(const std::string& path, std::string& why)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = std::string("cannot be read: ") + std::strerror(errno) +
              " (check that it exists and the service may read it)";
        return std::nullopt;
    }
    std::optional<std::string> text;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        why = std::string("cannot be read: ") + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode) ? "is a directory, not a configuration file"
                                  : "is no regular file (a FIFO, a socket or a device): give the configuration file";
    } else if (static_cast<std::uintmax_t>(st.st_size) > BridgeConfig::kLargestFile) {
        why = "is larger than " + std::to_string(BridgeConfig::kLargestFile / 1024) +
              " KiB: no configuration file";
    } else {
        text.emplace();
        char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                why = std::string("cannot be read: ") + std::strerror(errno);
                text.reset();
                break;
            }
            if (n == 0)
                break;
            text->append(buffer, static_cast<std::size_t>(n));
            // It grew while read: still no configuration's size.
            if (text->size() > BridgeConfig::kLargestFile) {
                why = "is larger than " + std::to_string(BridgeConfig::kLargestFile / 1024) +
                      " KiB: no configuration file";
                text.reset();
                break;
            }
        }
    }
    ::close(fd);
    return text;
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
