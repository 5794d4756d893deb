#pragma once
// The simulator's end of the line: a new pseudo-terminal, or a real serial port.
// Non-blocking descriptor for the caller's poll loop; errors are texts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

#include "sim/SimLine.h"

class SimPort {
public:
    using Parity = SimLine::Parity;

    SimPort() = default;
    SimPort(const SimPort&) = delete;
    SimPort& operator=(const SimPort&) = delete;
    ~SimPort();

    static bool SupportedBaud(std::uint32_t baud);

    // Master side for us; the slave is what peers open. We keep a slave descriptor of our
    // own so that a peer closing it does not hang up the master, and never lock it. The slave
    // starts with `line` as far as a pseudo-terminal keeps it (speed, stop bits, odd parity),
    // so that a peer that sets nothing finds the module's settings.
    bool OpenPseudoTerminal(const SimLine& line, std::string& error);
    // Exclusive, raw, 8 data bits, with the parity and stop bits of `line`.
    bool OpenDevice(const std::string& device, const SimLine& line, std::string& error);
    // A real port takes other settings (a module that was reconfigured); false on a
    // pseudo-terminal, whose settings are the peer's.
    bool Reconfigure(const SimLine& line, std::string& error);
    void Close();

    bool IsPseudoTerminal() const { return m_slaveFd >= 0; }
    // What the peer has set on a pseudo-terminal: its speed, and its framing told by what
    // the system keeps (it drops PARENB): two stop bits is no parity, PARODD odd, neither
    // even. Nothing for a real port or when the settings cannot be read.
    std::optional<SimLine> PeerLine() const;

    int Descriptor() const { return m_fd; }
    // The slave path for a pseudo-terminal, the device otherwise.
    const std::string& Path() const { return m_path; }

    // Bytes read, 0 when none are waiting, -1 when the line is gone (error says why).
    ssize_t Read(std::uint8_t* buffer, std::size_t capacity, std::string& error);
    // Writes everything unless the peer stops reading for long; false then.
    bool Write(const std::uint8_t* data, std::size_t length, std::string& error);

private:
    int m_fd = -1;
    int m_slaveFd = -1;
    bool m_exclusive = false;
    std::string m_path;
};
