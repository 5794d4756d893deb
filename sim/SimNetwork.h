#pragma once
// The simulator's network side, like a small Ethernet gateway in front of the line: RTU
// over TCP passes the line's bytes unchanged; Modbus TCP takes MBAP requests, hands the
// line their RTU frames (unit id = address, CRC added) and frames the line's answer back
// with the request's transaction id (a corrupt answer is dropped, as a gateway does). One
// client at a time: a second one is closed at once. Non-blocking descriptors for the
// caller's poll loop; errors are texts, news are log lines.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class SimNetwork {
public:
    using Micros = std::chrono::microseconds;
    enum class Kind { RtuOverTcp, ModbusTcp };

    SimNetwork() = default;
    SimNetwork(SimNetwork&& other) noexcept;
    SimNetwork(const SimNetwork&) = delete;
    SimNetwork& operator=(const SimNetwork&) = delete;
    ~SimNetwork();

    // Listens on `address` (IPv4 or IPv6 literal) and `port` (0: any free one).
    bool Listen(Kind kind, const std::string& address, std::uint16_t port, std::string& error);
    // "tcp://127.0.0.1:1502", "modbus-tcp://[::1]:1502"
    std::string Endpoint() const;
    Kind GetKind() const { return m_kind; }

    int ListenDescriptor() const { return m_listen; }
    int ClientDescriptor() const { return m_client; }
    bool HasClient() const { return m_client >= 0; }

    // A client knocks: taken when none is connected, else closed at once.
    void Accept(std::vector<std::string>& log);
    // What the client sent, as the line carries it; false when the client has gone.
    bool Read(std::vector<std::uint8_t>& line, std::vector<std::string>& log);
    // The line's answer, as it comes out at `now`.
    void Send(const std::vector<std::uint8_t>& bytes, Micros now, std::vector<std::string>& log);
    // Modbus TCP: frames the gathered answer once the line has been quiet for `silence`.
    void Advance(Micros now, std::vector<std::string>& log);
    std::optional<Micros> NextDeadline() const;
    void SetSilence(Micros silence) { m_silence = silence; }

private:
    void Drop(const char* why, std::vector<std::string>& log);
    void Write(const std::vector<std::uint8_t>& bytes, std::vector<std::string>& log);

    Kind m_kind = Kind::RtuOverTcp;
    int m_listen = -1;
    int m_client = -1;
    std::string m_address;
    std::uint16_t m_port = 0;
    std::vector<std::uint8_t> m_in;        // a request not yet whole
    std::optional<std::uint16_t> m_tid;    // the request the line is answering
    std::vector<std::uint8_t> m_gathered;  // its answer so far
    Micros m_lastOut{0};
    Micros m_silence{1750};
};
