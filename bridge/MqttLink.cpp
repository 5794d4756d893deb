/*
 * Keeps one MQTT connection up through libmosquitto and bounds how many messages wait for the
 * broker's acknowledgement. Start sets the client up and starts the thread of Loop, which
 * connects, drives the library and retries with growing pauses; the library's callbacks run on
 * that thread, inside mosquitto_loop. Publish may be called from other threads and refuses at once
 * while there is no connection, so nothing piles up here. m_connected follows the broker's
 * acceptance, m_socket the attempt under way, and Stop says goodbye before it joins the thread.
 */
#include "bridge/MqttLink.h"

#include "bridge/BridgeConfig.h"
#include "bridge/BridgeMessages.h"
#include "bridge/TlsProbe.h"

#include <cerrno>
#include <cstring>
#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <algorithm>
#include <system_error>
#include <utility>

namespace {

constexpr int kKeepAlive = 30; // seconds: a lost broker is noticed within about 1.5 times this
constexpr std::chrono::seconds kProbeWait{3};
using Clock = std::chrono::steady_clock;

} // namespace

MqttLink::MqttLink(const BridgeBroker& broker, std::string statusTopic, Events events)
    : m_broker(broker), m_statusTopic(std::move(statusTopic)), m_events(std::move(events))
{
}

MqttLink::~MqttLink()
{
    // Needed when Stop was not called, or returned early. The thread uses m_mosq, so it has to be
    // joined before the client is destroyed.
    m_end = true;
    m_wake.notify_all();
    if (m_loop.joinable())
        m_loop.join();
    if (m_mosq)
        mosquitto_destroy(m_mosq);
}

bool MqttLink::Start(std::string& error)
{
    static std::once_flag init;
    std::call_once(init, [] { mosquitto_lib_init(); });
    // The true asks for a clean session: subscriptions do not outlive a connection. The last
    // argument comes back as self in the callbacks, so the link must stay at its address.
    m_mosq = mosquitto_new(m_broker.clientId.c_str(), true, this);
    if (!m_mosq) {
        error = "cannot make an MQTT client (out of memory?)";
        return false;
    }
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // A reading goes out as it comes: not held by Nagle's algorithm until the segment
    // before is acknowledged, nor queued in the library behind its default 20 messages in
    // flight (this link bounds what is unacknowledged itself).
    mosquitto_int_option(m_mosq, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_int_option(m_mosq, MOSQ_OPT_SEND_MAXIMUM, kMaxUnacknowledged + 16);
    // Publishing from the pollers' threads wakes this link's loop instead of writing.
    mosquitto_threaded_set(m_mosq, true);
    const char* offline = BridgeMessages::kOffline;
    // The will travels in the CONNECT packet, so it has to be set before the first connection. One
    // check of rc below covers both steps, as the user is set after a successful will.
    int rc = mosquitto_will_set(m_mosq, m_statusTopic.c_str(), static_cast<int>(std::strlen(offline)), offline,
                                kQos, true);
    if (rc == MOSQ_ERR_SUCCESS && !m_broker.user.empty())
        rc = mosquitto_username_pw_set(m_mosq, m_broker.user.c_str(),
                                       m_broker.password.empty() ? nullptr : m_broker.password.c_str());
    if (rc != MOSQ_ERR_SUCCESS) {
        error = std::string("broker settings: ") + mosquitto_strerror(rc);
        return false;
    }
    if (m_broker.tls) {
        rc = mosquitto_tls_set(m_mosq, m_broker.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            // BridgeService::Run looks for ca_file at the start of this text to choose its exit
            // status; keep the prefix.
            error = "ca_file: " + m_broker.caFile + ": " + mosquitto_strerror(rc) +
                    " (check that the file exists and holds PEM certificates)";
            return false;
        }
    }
    mosquitto_connect_callback_set(m_mosq, OnConnect);
    mosquitto_disconnect_callback_set(m_mosq, OnDisconnect);
    mosquitto_publish_callback_set(m_mosq, OnPublish);
    mosquitto_message_callback_set(m_mosq, OnMessage);
    try {
        m_loop = std::thread([this] { Loop(); });
    } catch (const std::system_error& e) {
        error = std::string("cannot start the MQTT thread: ") + e.what();
        return false;
    }
    return true;
}

// True when the whole span passed, false when m_end cut it short; the predicate also covers an end
// set before the wait began.
bool MqttLink::Sleep(std::chrono::seconds span)
{
    std::unique_lock lock(m_sleepMutex);
    return !m_wake.wait_for(lock, span, [this] { return m_end.load(); });
}

std::string MqttLink::Cause(int rc, int error, bool wasUp)
{
    // The broker's own refusal says more than the library's error, so it comes first; taking it
    // out keeps it from being told for a later failure.
    if (!m_refused.empty())
        return std::exchange(m_refused, std::string());
    const std::string library = rc == MOSQ_ERR_ERRNO ? std::strerror(error) : mosquitto_strerror(rc);
    // The library says "A TLS error occurred." whatever went wrong: a handshake of our own
    // tells which. Only for an attempt that never got up: a lost connection was TLS-good.
    if (m_broker.tls && !wasUp && rc != MOSQ_ERR_ERRNO) {
        const TlsProbe::Result probe = TlsProbe::Run(m_broker.host, m_broker.port, m_broker.caFile, kProbeWait);
        switch (probe.cause) {
        case TlsProbe::Cause::NotTrusted:
            return "certificate not trusted (" + probe.detail + "): check ca_file";
        case TlsProbe::Cause::HostMismatch:
            return "host name mismatch: the broker's certificate is not for " + m_broker.host +
                   " (use the name it was made for)";
        case TlsProbe::Cause::NotTls:
            return "not TLS: the port answered no TLS handshake (a plain mqtt:// port?)";
        case TlsProbe::Cause::Silent:
            return "no answer to the TLS handshake";
        case TlsProbe::Cause::Other:
            return "TLS failed (" + probe.detail + ")";
        case TlsProbe::Cause::Good:
        case TlsProbe::Cause::NotReachable: break;
        }
    }
    return "not reachable (" + library + ")";
}

void MqttLink::Loop()
{
    bool first = true;
    bool up = false;      // this attempt reached the broker's CONNACK
    std::string told;     // the cause last told, empty while connected
    std::chrono::seconds delay{1};
    Clock::time_point attempt{};
    // Ends an attempt or a connection: clearing m_socket makes the next turn reconnect, and a
    // cause equal to the last one told is not repeated. The pauses run 1, 2, 4, 8, 16 and then 30
    // seconds, since 32 is cut to 30.
    const auto failed = [&](const std::string& why) {
        m_socket = false;
        m_connected = false;
        if (why != told && m_events.lost)
            m_events.lost(why);
        told = why;
        up = false;
        if (Sleep(delay))
            delay = std::min(delay * 2, std::chrono::seconds(30));
    };
    while (!m_end) {
        if (!m_socket) {
            // Non-blocking: a connection under way completes in the loop below. A
            // reconnection closes the socket of the attempt before.
            errno = 0;
            m_refused.clear();
            // The reconnection reuses the host, port and keep-alive given here, so first stays set
            // until this call has succeeded once.
            const int rc = first ? mosquitto_connect_async(m_mosq, m_broker.host.c_str(), m_broker.port, kKeepAlive)
                                 : mosquitto_reconnect_async(m_mosq);
            if (rc != MOSQ_ERR_SUCCESS) {
                const int error = errno;
                failed(Cause(rc, error, false));
                continue;
            }
            first = false;
            m_socket = true;
            attempt = Clock::now();
        }
        errno = 0;
        // Publishing from another thread wakes it (threaded_set): the timeout only paces
        // the keep-alive and the wait for CONNACK.
        const int rc = mosquitto_loop(m_mosq, 1000, 1);
        // Saved at once, because later calls may overwrite errno before Cause reads it.
        const int error = errno;
        if (rc == MOSQ_ERR_SUCCESS) {
            // OnConnect sets m_connected during the call above. The pause goes back to 1 second
            // here rather than when the socket opens, so a broker that takes connections but
            // refuses the client is still asked less and less often.
            if (m_connected && !up) {
                up = true;
                told.clear();
                delay = std::chrono::seconds(1);
            }
            if (!up && Clock::now() - attempt >= kConnackWait)
                failed("no answer to CONNECT within " + std::to_string(kConnackWait.count()) +
                       " s (is it an MQTT broker" + (m_broker.tls ? ", speaking TLS?)" : "?)"));
            continue;
        }
        // The disconnection was asked for, so no loss is told; clearing m_socket releases the wait
        // in Stop.
        if (m_stopping) {
            m_socket = false;
            break;
        }
        failed(Cause(rc, error, up));
    }
}

MqttLink::Sent MqttLink::Publish(const std::string& topic, const std::string& payload, bool retain, bool droppable)
{
    if (!m_connected)
        return Sent::Away;
    if (droppable && m_unacknowledged.load() >= kMaxUnacknowledged) {
        ++m_dropped;
        // The exchange lets one thread tell of the lag, once, until OnPublish clears the flag; the
        // readings dropped meanwhile are just counted.
        if (!m_lagging.exchange(true) && m_events.problem)
            m_events.problem("the broker lags: " + std::to_string(kMaxUnacknowledged) +
                             " messages unacknowledged; readings are dropped until it catches up");
        return Sent::Dropped;
    }
    // Counted before the call, because the acknowledgement may reach OnPublish on the link's
    // thread before mosquitto_publish returns. A message the library did not take is counted off
    // again.
    ++m_unacknowledged;
    const int rc = mosquitto_publish(m_mosq, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                                     payload.data(), kQos, retain);
    if (rc != MOSQ_ERR_SUCCESS) {
        --m_unacknowledged;
        return Sent::Away;
    }
    return Sent::Yes;
}

// True means the library took the request, not that the broker granted it. It fails without a
// connection, so the place to call it is the connected event.
bool MqttLink::Subscribe(const std::string& topic)
{
    return m_connected && mosquitto_subscribe(m_mosq, nullptr, topic.c_str(), kQos) == MOSQ_ERR_SUCCESS;
}

// Must not be called from an event of this link, as it joins the thread those run on. Both waits
// share one deadline: with 3 seconds of grace, 2 spent on acknowledgements leave 1 for the
// disconnection. The offline status is published here because a clean disconnection keeps the
// broker from sending the will.
void MqttLink::Stop(std::chrono::milliseconds grace)
{
    if (!m_mosq || !m_loop.joinable())
        return;
    const auto until = std::chrono::steady_clock::now() + grace;
    if (m_connected) {
        const char* offline = BridgeMessages::kOffline;
        ++m_unacknowledged;
        if (mosquitto_publish(m_mosq, nullptr, m_statusTopic.c_str(), static_cast<int>(std::strlen(offline)),
                              offline, kQos, true) != MOSQ_ERR_SUCCESS)
            --m_unacknowledged;
        while (m_connected && m_unacknowledged.load() > 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // A clean disconnection: the broker drops the will.
        m_stopping = true;
        // m_stopping is set before this, so that Loop takes the error that follows for the end and
        // not for a loss.
        mosquitto_disconnect(m_mosq);
        while (m_socket && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_stopping = true;
    m_end = true;
    m_wake.notify_all();
    m_loop.join();
    m_connected = false;
}

void MqttLink::OnConnect(mosquitto*, void* self, int rc)
{
    auto* link = static_cast<MqttLink*>(self);
    if (rc != 0) {
        // Told by the loop when the connection ends, once for as long as it lasts.
        link->m_refused = rc == CONNACK_REFUSED_BAD_USERNAME_PASSWORD || rc == CONNACK_REFUSED_NOT_AUTHORIZED
                              ? std::string("not authorised: the broker refused the user and password (") +
                                    mosquitto_connack_string(rc) + ")"
                              : std::string("refused by the broker (") + mosquitto_connack_string(rc) + ")";
        return;
    }
    // What was out on the last connection is the library's to resend or forget.
    link->m_unacknowledged = 0;
    // Set after the counter is cleared: a poller that publishes as soon as it sees the connection
    // would otherwise have its message wiped from the count.
    link->m_connected = true;
    // Replaces the retained offline that the will may have left on the status topic.
    const char* online = BridgeMessages::kOnline;
    ++link->m_unacknowledged;
    if (mosquitto_publish(link->m_mosq, nullptr, link->m_statusTopic.c_str(), static_cast<int>(std::strlen(online)),
                          online, kQos, true) != MOSQ_ERR_SUCCESS)
        --link->m_unacknowledged;
    // Called with m_connected already true, so the handler can publish and subscribe straight
    // away.
    if (link->m_events.connected)
        link->m_events.connected();
}

void MqttLink::OnDisconnect(mosquitto*, void* self, int)
{
    // The loop tells of it, once a spell.
    static_cast<MqttLink*>(self)->m_connected = false;
}

void MqttLink::OnPublish(mosquitto*, void* self, int)
{
    auto* link = static_cast<MqttLink*>(self);
    // A message resent from an earlier connection can be acknowledged after OnConnect cleared the
    // count; the test keeps it from going below zero.
    if (link->m_unacknowledged.load() > 0)
        --link->m_unacknowledged;
    // Clearing the flag at half the limit, not just under it, keeps a count that hovers at the
    // limit from telling of lag and recovery in turns.
    if (link->m_unacknowledged.load() < kMaxUnacknowledged / 2 && link->m_lagging.exchange(false) &&
        link->m_events.problem)
        link->m_events.problem("the broker caught up; " + std::to_string(link->m_dropped.load()) +
                               " readings dropped so far");
}

void MqttLink::OnMessage(mosquitto*, void* self, const mosquitto_message* message)
{
    auto* link = static_cast<MqttLink*>(self);
    // The payload is bytes with a length and need not end in a zero, so it is copied by
    // payloadlen; an empty message has a null payload and becomes an empty string.
    if (link->m_events.message && message && message->topic)
        link->m_events.message(message->topic,
                               message->payload ? std::string(static_cast<const char*>(message->payload),
                                                              static_cast<std::size_t>(message->payloadlen))
                                                : std::string());
}
