#pragma once
// A module behind an Ethernet gateway: a TCP connection that carries the line's bytes
// unchanged (RTU over TCP) or Modbus TCP (MBAP header, unit id = the module's address,
// no CRC), and the connecting to it, which runs off the caller's thread. No Qt.

#include "Endpoint.h"
#include "Link.h"
#include "Phrase.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TcpLink final : public Link {
public:
    // Every reply deadline over the network gets this on top of the line's: the round
    // trip across the network and the gateway's own handling.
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

// One attempt to connect to a network endpoint: name resolution and connect run on a
// thread of their own, within a time limit, and can be cancelled; the caller waits as
// it likes (a window keeps its events going, a command-line program just waits).
class LinkOpening {
public:
    enum class Failure { None, UnknownHost, Refused, Unreachable, TimedOut, Cancelled, Other };
    struct Result {
        std::unique_ptr<Link> link; // connected; null on failure
        Failure failure = Failure::None;
        Phrase text;                // on failure: names the endpoint and the reason
        std::string reason;         // the system's words, if any
    };

    static constexpr std::chrono::milliseconds kLimit{3000};
    // The translation context of the texts.
    static constexpr const char* kTextContext = "LinkOpening";

    // Starts connecting to a network endpoint.
    static std::shared_ptr<LinkOpening> Start(const Endpoint& endpoint,
                                              std::chrono::milliseconds limit = kLimit);
    // Connects and waits for the outcome (at most the limit).
    static Result Connect(const Endpoint& endpoint, std::chrono::milliseconds limit = kLimit);

    // Waits at most `timeout`; true once the attempt is over.
    bool Wait(std::chrono::milliseconds timeout);
    bool Done() const;
    // Stops the attempt; Take then tells Cancelled (unless it had already ended).
    void Cancel();
    // The outcome; before the attempt is over it is stopped and told as timed out.
    Result Take();

    const Endpoint& Target() const { return m_endpoint; }

    struct State;
    ~LinkOpening();

private:
    LinkOpening(const Endpoint& endpoint, std::chrono::milliseconds limit);
    Endpoint m_endpoint;
    std::chrono::milliseconds m_limit;
    std::shared_ptr<State> m_state;
};
