#pragma once
// The simulator's end of the line: a new pseudo-terminal, or a real serial port.
// Non-blocking descriptor for the caller's poll loop; errors are texts.

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

class SimPort {
public:
    enum class Parity { None, Even, Odd };

    SimPort() = default;
    SimPort(const SimPort&) = delete;
    SimPort& operator=(const SimPort&) = delete;
    ~SimPort();

    static bool SupportedBaud(std::uint32_t baud);

    // Master side for us; the slave is what peers open. We keep a slave descriptor of our
    // own so that a peer closing it does not hang up the master, and never lock it.
    bool OpenPseudoTerminal(std::uint32_t baud, std::string& error);
    // Exclusive, raw, 8 data bits; parity none goes with 2 stop bits, as on the module.
    bool OpenDevice(const std::string& device, std::uint32_t baud, Parity parity,
                    std::string& error);
    void Close();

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
