/*
 * Turns text lines written to a named pipe into changes to the set of simulated modules. Open
 * makes the pipe and holds both of its ends, ReadLines drains it and hands back whole lines, Parse
 * turns one line into a Command, and Apply carries that out on the simulator and words the result.
 * Parse and Apply are static and touch no pipe state, so they also work without Open. Partial
 * input survives between ReadLines calls, and Close removes the pipe's name along with its
 * descriptors.
 */
#include "sim/SimControl.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "modbus/NumberText.h"
#include "sim/SimOptions.h"

namespace {

std::string Trim(const std::string& text)
{
    // Carriage return counts as blank, so a line ended with CR LF parses like one ended with LF
    // alone.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Control bytes as \xNN: a line from the FIFO may hold anything, the operator's terminal
// should not act on it.
std::string Escaped(const std::string& text)
{
    std::string out;
    for (const char ch : text) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, pass the <
        // 0x20 test and be escaped. As it is, UTF-8 text comes through whole.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            // Four characters and the terminator: ESC becomes \x1b.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += ch;
        }
    }
    return out;
}

std::optional<std::uint8_t> Address(const std::string& text)
{
    const auto n = NumberText::Integer(text);
    // The range is checked before narrowing: 256 cast to eight bits would turn into address 0.
    if (!n || *n < 1 || *n > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(*n);
}

std::optional<float> Number(const std::string& text)
{
    return SimOptions::InputValue(text);
}

// "aiN=VALUE,...,noise=X" into inputs; false and a text otherwise.
bool ParseInputs(const std::string& list, KtqSimulator::Inputs& inputs, std::string& error)
{
    if (list.empty()) {
        error = "set: nothing to set (aiN=VALUE or noise=X)";
        return false;
    }
    bool noiseSeen = false;
    // Each pass takes one piece up to the next comma. A trailing comma, as in "ai0=1,", leaves an
    // empty last piece, which has no equals sign and is refused. On failure, inputs may already
    // hold the earlier pieces; ParseLine then discards the whole command.
    for (std::size_t pos = 0;;) {
        const std::size_t comma = list.find(',', pos);
        const std::string piece = Trim(list.substr(pos, comma == std::string::npos ? comma : comma - pos));
        const std::size_t equals = piece.find('=');
        const std::string key = Trim(piece.substr(0, equals));
        const std::string value = equals == std::string::npos ? std::string() : Trim(piece.substr(equals + 1));
        if (equals == std::string::npos) {
            error = "set: '" + piece + "' is not aiN=VALUE or noise=X";
            return false;
        }
        if (key == "noise") {
            const auto x = Number(value);
            // Written as a negated range so that NaN, which fails both comparisons, is refused
            // along with negative values and those above 100.
            if (!x || !(*x >= 0 && *x <= SimControl::kMaxNoise)) {
                error = "set: noise='" + value + "' is not a number from 0 to 100";
                return false;
            }
            if (noiseSeen) {
                error = "set: noise= is given twice";
                return false;
            }
            noiseSeen = true;
            inputs.noise = *x;
        } else {
            // The letters may be in either case, but the key is exactly three characters, so
            // "ai10" is no channel.
            const bool named = key.size() == 3 && (key[0] == 'a' || key[0] == 'A') &&
                               (key[1] == 'i' || key[1] == 'I') && key[2] >= '0' &&
                               key[2] < '0' + KtqModule::kChannels;
            if (!named) {
                error = "set: '" + key + "' is no channel (ai0 to ai7) nor noise";
                return false;
            }
            const auto v = Number(value);
            if (!v) {
                error = "set: " + key + "='" + value + "' is no number";
                return false;
            }
            auto& slot = inputs.values[static_cast<std::size_t>(key[2] - '0')];
            // Duplicates are found by slot and not by spelling: "ai0=1,AI0=2" is refused too.
            if (slot) {
                error = "set: " + key + "= is given twice";
                return false;
            }
            slot = *v;
        }
        if (comma == std::string::npos)
            return true;
        pos = comma + 1;
    }
}

// Declared ahead because Parse, outside the unnamed namespace, calls it before its definition.
std::optional<SimControl::Command> ParseLine(const std::string& line, std::string& error);

} // namespace

SimControl::~SimControl()
{
    Close();
}

std::optional<SimControl::Command> SimControl::Parse(const std::string& line, std::string& error)
{
    // A blank line gives no command and leaves error untouched, so a caller has to pass it in
    // empty to tell a blank line from a bad one.
    auto command = ParseLine(line, error);
    if (!command)
        error = Escaped(error);
    return command;
}

namespace {

std::optional<SimControl::Command> ParseLine(const std::string& line, std::string& error)
{
    using Command = SimControl::Command;
    const std::string text = Trim(line);
    // With no blank in the line this is npos, and substr then takes the whole text as the verb.
    const std::size_t space = text.find_first_of(" \t");
    const std::string verb = text.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : Trim(text.substr(space));
    Command c;
    if (verb == "plug") {
        // A bare "plug" keeps the defaults of KtqSimulator::Module: address 1, type KTQ_8I, both
        // ports at 9600 baud with even parity.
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
        // Tested before the number, since "all" would otherwise be reported as a bad address.
        if (rest == "all") {
            c.kind = Command::Kind::UnplugAll;
            return c;
        }
        const auto address = Address(rest);
        if (!address) {
            error = "unplug: '" + rest + "' is not an address from 1 to 255 or all";
            return std::nullopt;
        }
        c.kind = Command::Kind::Unplug;
        c.address = *address;
        return c;
    }
    if (verb == "set") {
        // Only the first blank separates, so the list may hold blanks of its own: "set 3 ai0=1.5,
        // noise=2" gives address 3 and the list "ai0=1.5, noise=2", whose pieces ParseInputs
        // trims. "set 3" alone passes an empty list and gets the nothing-to-set error.
        const std::size_t gap = rest.find_first_of(" \t");
        const std::string first = rest.substr(0, gap);
        const auto address = Address(first);
        if (!address) {
            error = "set: '" + first + "' is not an address from 1 to 255";
            return std::nullopt;
        }
        c.kind = Command::Kind::Set;
        c.address = *address;
        if (!ParseInputs(gap == std::string::npos ? std::string() : Trim(rest.substr(gap)), c.inputs, error))
            return std::nullopt;
        return c;
    }
    if (text.empty())
        return std::nullopt; // no command, and nothing to say
    error = "'" + text + "' is no command (plug [SPEC], unplug ADDRESS, unplug all, set ADDRESS aiN=VALUE[,...])";
    return std::nullopt;
}

} // namespace

bool SimControl::Open(const std::string& path, std::string& error)
{
    // Whatever was open before is released first, so a failed Open leaves the object closed and
    // not on its old pipe.
    Close();
    struct stat st {};
    // lstat does not follow links, so a symbolic link is refused even when it points at a FIFO.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISFIFO(st.st_mode)) {
            error = "--control: " + path + " exists and is not a FIFO";
            return false;
        }
    } else if (::mkfifo(path.c_str(), 0600) != 0) {
        error = "--control: cannot make " + path + ": " + std::strerror(errno);
        return false;
    }
    // The reading end must come first: a non-blocking open for writing fails with ENXIO while
    // nobody reads. Non-blocking also lets this open return at once with no writer present.
    m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    m_keep = m_fd < 0 ? -1 : ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0 || m_keep < 0) {
        // The text is built before Close, whose system calls could overwrite errno.
        error = "--control: cannot open " + path + ": " + std::strerror(errno);
        Close();
        ::unlink(path.c_str());
        return false;
    }
    // Set only on success, because Close unlinks whatever m_path names.
    m_path = path;
    return true;
}

void SimControl::Close()
{
    if (m_keep >= 0)
        ::close(m_keep);
    if (m_fd >= 0)
        ::close(m_fd);
    // Resetting the descriptors and the path makes a second Close, such as the destructor's after
    // an explicit one, do nothing.
    m_keep = m_fd = -1;
    if (!m_path.empty())
        ::unlink(m_path.c_str());
    m_path.clear();
}

std::vector<std::string> SimControl::ReadLines()
{
    char buffer[1024];
    for (;;) {
        // Since m_keep holds a writing end open, an empty pipe reports EAGAIN instead of end of
        // file, and that ends the loop. On a closed object the read fails as well and no lines
        // come back.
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
        // A line of exactly 1024 characters still passes. After 1500 characters without a newline
        // the buffer is cleared and m_dropping set; the tail up to the next newline is then
        // discarded here, and the line counts once.
        if (m_dropping || end > kMaxLine)
            ++m_overlong;
        else
            lines.push_back(m_partial.substr(0, end));
        m_dropping = false;
        m_partial.erase(0, end + 1);
    }
    // A writer that never ends its line must not make us hold all it writes.
    if (m_partial.size() > kMaxLine) {
        m_partial.clear();
        m_dropping = true;
    }
    return lines;
}

std::size_t SimControl::TakeOverlong()
{
    // Reading the count also resets it, so each dropped line is reported once.
    return std::exchange(m_overlong, 0);
}

std::string SimControl::Apply(const Command& command, KtqSimulator& sim)
{
    switch (command.kind) {
    case Command::Kind::Plug: {
        sim.Plug(command.module);
        // Only the port on the PC's side goes into the text; which one that is depends on the
        // simulator's settings.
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
    case Command::Kind::Set: {
        // Several modules may share an address and all take the inputs; only a count of zero is a
        // failure.
        if (sim.SetInputs(command.address, command.inputs) == 0)
            return "set: no module at address " + std::to_string(command.address);
        std::string text = "set address " + std::to_string(command.address) + ":";
        char item[48];
        // Values are listed in channel order with noise last, whatever order was typed: "set 3
        // noise=1,ai2=4" answers "set address 3: ai2=4 noise=1".
        for (int k = 0; k < KtqModule::kChannels; ++k)
            if (const auto& v = command.inputs.values[static_cast<std::size_t>(k)]) {
                std::snprintf(item, sizeof item, " ai%d=%g", k, static_cast<double>(*v));
                text += item;
            }
        // Tests whether noise was given, not its value, so noise=0, which ends the jitter, is
        // reported too.
        if (command.inputs.noise) {
            std::snprintf(item, sizeof item, " noise=%g", static_cast<double>(*command.inputs.noise));
            text += item;
        }
        return text;
    }
    }
    // Every Kind returns inside the switch; this only gives the function a value after it.
    return {};
}
