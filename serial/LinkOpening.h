#pragma once
// Opening a link: a serial port on this PC at the module's line settings, or a connection
// to a network endpoint made off the caller's thread. Either way the outcome is the open
// link or why there is none, with its texts, for the worker to adopt. No Qt.

#include "modbus/Phrase.h"
#include "serial/Endpoint.h"
#include "serial/LineSettings.h"
#include "serial/Link.h"

#include <chrono>
#include <memory>
#include <string>

// Why a link would not open, for messages that name the remedy.
// Network: the connection could not be made (a malformed endpoint never gets this far).
enum class OpenFailure { None, Absent, Held, PermissionDenied, NotATerminal, SettingsRefused, Other, Network };

// One attempt to connect to a network endpoint: name resolution and connect run on a
// thread of their own, within a time limit, and can be cancelled; the caller waits as
// it likes (a window keeps its events going, a command-line program just waits).
class LinkOpening {
public:
    // How a connection failed.
    enum class Failure { None, UnknownHost, Refused, Unreachable, TimedOut, Cancelled, Other };
    struct Result {
        std::unique_ptr<Link> link;        // open; null on failure
        OpenFailure failure = OpenFailure::None;
        Failure network = Failure::None;   // Network: how
        // On failure, the box text: "Open ttyUSB0 Error", "Set ttyUSB0 CommState Error!", or
        // for a connection one that names the endpoint and the reason.
        Phrase text;
        std::string reason;                // the system's words, if any
    };

    static constexpr std::chrono::milliseconds kLimit{3000};
    // The translation context of the texts.
    static constexpr const char* kTextContext = "LinkOpening";

    // Opens a serial port exclusively at `settings`, or connects to a network endpoint
    // within `limit` (the caller's thread waits; a window starts the attempt itself to
    // show a box meanwhile). Over the network the line settings are the gateway's.
    static Result Open(const Endpoint& endpoint, const LineSettings& settings,
                       std::chrono::milliseconds limit = kLimit);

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
