#pragma once
// The bridge's connection to its broker, through libmosquitto on a thread of the link's
// own (the library's loop gives up on a failed first connection and on a name that will
// not resolve; a plant's bridge never does): connects in the background, reconnects with
// back-off (1 s doubling to 30 s), announces the bridge's status (online retained, offline as the last will) and
// bounds what waits for the broker: at most kMaxUnacknowledged messages a broker has not
// acknowledged yet; beyond that a droppable message (a reading) is dropped, since the next
// one supersedes it. While disconnected nothing is queued at all: the caller republishes
// its current state from Connected.
//
// A failed attempt is told by its cause (not reachable, refused for its credentials, no
// answer to CONNECT within kConnackWait, and for TLS the certificate not trusted, another
// host's certificate or no TLS on the port), once each time the cause changes.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

struct BridgeBroker;
struct mosquitto;
struct mosquitto_message;

class MqttLink {
public:
    static constexpr int kMaxUnacknowledged = 256;
    static constexpr int kQos = 1;
    // A broker answers CONNECT at once; one that takes the connection and stays silent is
    // no broker (or a TLS port spoken to in plain), and is left for the next attempt.
    static constexpr std::chrono::seconds kConnackWait{10};

    struct Events {
        // Connected (again): on the library's thread, before any other message of this
        // connection is published by the caller.
        std::function<void()> connected;
        // No connection, or lost: its cause in words, once a change of cause.
        std::function<void(const std::string& why)> lost;
        std::function<void(const std::string& topic, const std::string& payload)> message;
        // The broker lagging and catching up; `why` in words.
        std::function<void(const std::string& why)> problem;
    };

    MqttLink(const BridgeBroker& broker, std::string statusTopic, Events events);
    ~MqttLink();
    MqttLink(const MqttLink&) = delete;
    MqttLink& operator=(const MqttLink&) = delete;

    // Sets the will, the credentials and TLS, and starts connecting. False with what is
    // wrong (a bad CA file, no thread) in `error`.
    bool Start(std::string& error);
    bool Connected() const { return m_connected; }
    enum class Sent {
        Yes,     // handed to the library, on its way to the broker
        Away,    // not connected (or the connection failed under it)
        Dropped, // a droppable message beyond the bound
    };
    // Publishes at kQos.
    Sent Publish(const std::string& topic, const std::string& payload, bool retain, bool droppable);
    bool Subscribe(const std::string& topic);
    // Publishes the status offline, waits up to `grace` for the broker to take it and for
    // what else is out, and disconnects (so the will is not sent).
    void Stop(std::chrono::milliseconds grace);

private:
    void Loop();
    // Why the attempt that just failed failed, from the library's result `rc` (and errno
    // `error`); `wasUp`: it had reached CONNACK.
    std::string Cause(int rc, int error, bool wasUp);
    // Waits `span` or until stopped; false when stopped.
    bool Sleep(std::chrono::seconds span);

    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnDisconnect(mosquitto*, void* self, int rc);
    static void OnPublish(mosquitto*, void* self, int mid);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);

    const BridgeBroker& m_broker;
    std::string m_statusTopic;
    Events m_events;
    mosquitto* m_mosq = nullptr;
    std::thread m_loop;
    std::mutex m_sleepMutex;
    std::condition_variable m_wake;
    std::atomic<bool> m_end{false};  // the loop is to end
    std::atomic<bool> m_socket{false}; // a connection is up or under way
    std::atomic<bool> m_connected{false};
    std::atomic<int> m_unacknowledged{0};
    std::atomic<std::uint64_t> m_dropped{0};
    std::atomic<bool> m_lagging{false}; // dropping, told once a spell
    std::atomic<bool> m_stopping{false};
    std::string m_refused; // the broker's CONNACK refusal of this attempt, in words (the loop's thread)
};
