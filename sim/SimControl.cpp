#include "sim/SimControl.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sim/SimOptions.h"

namespace {

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

} // namespace

SimControl::~SimControl()
{
    Close();
}

std::optional<SimControl::Command> SimControl::Parse(const std::string& line, std::string& error)
{
    const std::string text = Trim(line);
    const std::size_t space = text.find_first_of(" \t");
    const std::string verb = text.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : Trim(text.substr(space));
    Command c;
    if (verb == "plug") {
        c.kind = Command::Kind::Plug;
        if (rest.empty())
            return c; // the factory setting
        // A module fresh from the factory is at address 1 unless the line says otherwise.
        const bool addressed = rest.find("address") != std::string::npos;
        const auto module = SimOptions::ParseModule(addressed ? rest : "address=1," + rest, KtqSimulator::Module{}, error);
        if (!module)
            return std::nullopt;
        c.module = *module;
        return c;
    }
    if (verb == "unplug") {
        if (rest == "all") {
            c.kind = Command::Kind::UnplugAll;
            return c;
        }
        char* end = nullptr;
        errno = 0;
        const long n = rest.empty() ? 0 : std::strtol(rest.c_str(), &end, 10);
        if (rest.empty() || errno != 0 || *end != '\0' || n < 1 || n > 255) {
            error = "unplug: '" + rest + "' is not an address from 1 to 255 or all";
            return std::nullopt;
        }
        c.kind = Command::Kind::Unplug;
        c.address = static_cast<std::uint8_t>(n);
        return c;
    }
    error = "'" + text + "' is no command (plug [SPEC], unplug ADDRESS, unplug all)";
    return std::nullopt;
}

bool SimControl::Open(const std::string& path, std::string& error)
{
    Close();
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISFIFO(st.st_mode)) {
            error = "--control: " + path + " exists and is not a FIFO";
            return false;
        }
    } else if (::mkfifo(path.c_str(), 0600) != 0) {
        error = "--control: cannot make " + path + ": " + std::strerror(errno);
        return false;
    }
    m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    m_keep = m_fd < 0 ? -1 : ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0 || m_keep < 0) {
        error = "--control: cannot open " + path + ": " + std::strerror(errno);
        Close();
        ::unlink(path.c_str());
        return false;
    }
    m_path = path;
    return true;
}

void SimControl::Close()
{
    if (m_keep >= 0)
        ::close(m_keep);
    if (m_fd >= 0)
        ::close(m_fd);
    m_keep = m_fd = -1;
    if (!m_path.empty())
        ::unlink(m_path.c_str());
    m_path.clear();
}

std::vector<std::string> SimControl::ReadLines()
{
    char buffer[1024];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0) {
            m_partial.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    std::vector<std::string> lines;
    for (std::size_t end; (end = m_partial.find('\n')) != std::string::npos;) {
        lines.push_back(m_partial.substr(0, end));
        m_partial.erase(0, end + 1);
    }
    return lines;
}

std::string SimControl::Apply(const Command& command, KtqSimulator& sim)
{
    switch (command.kind) {
    case Command::Kind::Plug: {
        sim.Plug(command.module);
        const KtqSimulator::Port& pc = sim.PcPort(command.module);
        return std::string("plugged ") + KtqModule::TypeName(command.module.type) + " at address " +
               std::to_string(command.module.address) + ", " + pc.Line().Text() +
               (command.module.fault != KtqSimulator::Fault::None
                    ? std::string(", fault ") + KtqSimulator::FaultName(command.module.fault)
                    : std::string());
    }
    case Command::Kind::Unplug: {
        const std::size_t n = sim.Unplug(command.address);
        return n ? "unplugged address " + std::to_string(command.address)
                 : "unplug: no module at address " + std::to_string(command.address);
    }
    case Command::Kind::UnplugAll:
        return "unplugged " + std::to_string(sim.UnplugAll()) + " module(s)";
    }
    return {};
}
