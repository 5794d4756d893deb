#pragma once
// What a port box may name: a serial port on this PC, or a module behind an Ethernet
// gateway. Pure: text in, an endpoint or what is wrong with the text out; nothing is
// resolved or opened here. No Qt.
//
//   ttyUSB0, /dev/serial/by-id/...   a serial port (a bare name means /dev/<name>)
//   tcp://HOST:PORT                  RTU over TCP: the line's bytes through a TCP port
//   modbus-tcp://HOST[:PORT]         Modbus TCP (MBAP header; port 502 unless given)
//   HOST:PORT                        taken as tcp://HOST:PORT
//
// HOST is a name, an IPv4 address, or an IPv6 address in brackets ([::1]:502).

#include "modbus/Phrase.h"

#include <cstdint>
#include <optional>
#include <string>

class Endpoint {
public:
    enum class Kind { Serial, RtuOverTcp, ModbusTcp };

    static constexpr std::uint16_t kModbusTcpPort = 502;
    // The longest host name DNS allows.
    static constexpr std::size_t kLongestHost = 253;
    // The translation context of the texts below.
    static constexpr const char* kTextContext = "Endpoint";

    struct Parsed;
    static Parsed Parse(const std::string& text);

    // Whether `text` names a network endpoint at all (a scheme, HOST:PORT or a
    // bracket), good or bad: such a text is never opened as a device.
    static bool LooksNetwork(const std::string& text);

    Kind kind() const { return m_kind; }
    bool IsNetwork() const { return m_kind != Kind::Serial; }
    // Serial: the device path; network: the host without brackets.
    const std::string& Host() const { return m_host; }
    const std::string& Device() const { return m_host; }
    std::uint16_t Port() const { return m_port; }
    // The canonical spelling: "tcp://127.0.0.1:1502", "modbus-tcp://[::1]:502", or the
    // serial name as given.
    std::string Text() const;

    bool operator==(const Endpoint&) const = default;

private:
    Kind m_kind = Kind::Serial;
    std::string m_host;
    std::uint16_t m_port = 0;
};

struct Endpoint::Parsed {
    std::optional<Endpoint> endpoint; // nothing when the text is no endpoint
    Phrase error;                     // then: what is wrong, naming the part
};
