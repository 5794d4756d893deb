#pragma once
// Connecting to a network endpoint off the caller's thread. No Qt.

#include "modbus/Phrase.h"
#include "serial/Endpoint.h"
#include "serial/Link.h"

#include <chrono>
#include <memory>
#include <string>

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
