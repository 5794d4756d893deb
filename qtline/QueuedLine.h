#pragma once
// A window's line: a worker opened by the one open (LinePort) whose events come to a
// QObject's thread, and its release. Every window and session that talks to modules
// holds its line through this.

#include "line/LinePort.h"
#include "qtline/QueuedLineEvents.h"

#include <memory>
#include <optional>

class QueuedLine {
public:
    QueuedLine() = default;
    ~QueuedLine() { Release(); }
    QueuedLine(const QueuedLine&) = delete;
    QueuedLine& operator=(const QueuedLine&) = delete;

    // How a gateway is connected: the window's box (a session never shows one itself).
    void SetConnector(LineConnector connector) { m_connector = std::move(connector); }
    // Whether written frames reach the receiver (see QueuedLineEvents).
    void SetTellSent(bool tell) { m_tellSent = tell; }

    // Closes any port held, then opens this one on the same worker (started when there is
    // none, and kept after a failure); the failure's texts come back with it. A Release
    // while the gateway is being connected makes it `cancelled`.
    LinePort::Opened Open(QObject* receiver, QueuedLineEvents::Handler handler, const Endpoint& endpoint,
                          const LineSettings& settings);
    // Nothing more reaches the receiver, also what was queued; the port closes.
    void Close();
    // Closes, and the worker ends. Call on the receiver's thread.
    void Release();

    CThreadCom* Worker() const { return m_worker.get(); }
    bool IsOpen() const { return m_worker && m_worker->IsOpen(); }

private:
    std::unique_ptr<CThreadCom> m_worker;
    std::shared_ptr<QueuedLineEvents> m_events;
    LineConnector m_connector;
    unsigned m_releases = 0;
    bool m_tellSent = true;
};
