#pragma once
// A module behind an Ethernet gateway: a TCP connection that carries the line's bytes
// unchanged (RTU over TCP) or Modbus TCP (MBAP header, unit id = the module's address,
// no CRC). Connecting to it is LinkOpening's. No Qt.

#include "serial/Endpoint.h"
#include "serial/Link.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class TcpLink final : public Link {
public:
    // Every reply deadline over the network gets an allowance on top of the line's: the
    // round trip across the network and the gateway's own handling. This much until the
    // worker has measured it (NetworkAllowance).
    static constexpr std::chrono::microseconds kAllowance{200000};

    // Takes a connected socket (made non-blocking here); `kind` is RtuOverTcp or ModbusTcp.
    TcpLink(int socket, Endpoint::Kind kind);
    ~TcpLink() override;
    TcpLink(const TcpLink&) = delete;
    TcpLink& operator=(const TcpLink&) = delete;

    int Handle() const override { return m_fd; }
    bool IsOpen() const override { return m_fd >= 0; }
    void Close() override;

    void BeginRequest() override;
    Outcome Write(const std::uint8_t* frame, std::size_t count, std::vector<std::uint8_t>& wire,
                  std::size_t& written) override;
    Outcome WriteRest(const std::vector<std::uint8_t>& wire, std::size_t& written, int timeoutMs) override;
    Outcome Read(std::size_t room, std::vector<std::uint8_t>& frame, std::vector<std::uint8_t>& stray,
                 std::size_t& taken) override;
    std::vector<std::uint8_t> OnWire(const std::vector<std::uint8_t>& frame) const override;
    bool WholeFrames() const override { return m_mbap; }
    std::chrono::microseconds Allowance() const override { return kAllowance; }

    // Modbus TCP: an RTU frame as an MBAP request with transaction id `tid`; empty when
    // the frame is no Modbus request (too short, bad CRC, no function code 1-127).
    static std::vector<std::uint8_t> ToMbap(const std::uint8_t* frame, std::size_t count, std::uint16_t tid);

private:
    int m_fd = -1;
    bool m_mbap = false;
    // Caller's thread only.
    std::uint16_t m_next = 0;
    std::uint16_t m_writeTid = 0;
    bool m_fresh = false; // BeginRequest gave m_writeTid to the next write
    // Under the worker's lock.
    bool m_awaiting = false;
    std::uint16_t m_expected = 0;
    std::uint16_t m_replied = 0;
    std::vector<std::uint8_t> m_in; // a Modbus TCP reply not yet whole
};
