#include "qtline/QueuedLine.h"

LinePort::Opened QueuedLine::Open(QObject* receiver, QueuedLineEvents::Handler handler, const Endpoint& endpoint,
                                  const LineSettings& settings)
{
    // What the worker handed over for the old port and is still queued goes with the old
    // sink, unread; the worker itself is used again.
    Close();
    const unsigned releases = m_releases;
    std::optional<LinkOpening::Result> connected;
    if (endpoint.IsNetwork() && m_connector)
        connected = m_connector(endpoint);
    if (m_releases != releases) {
        LinePort::Opened cancelled;
        cancelled.cancelled = true;
        return cancelled;
    }
    auto events = std::make_shared<QueuedLineEvents>(receiver, std::move(handler), m_tellSent);
    LinePort::Opened opened = LinePort::Open(m_worker, endpoint, settings, events, std::move(connected));
    if (opened)
        m_events = std::move(events);
    else
        events->Detach();
    return opened;
}

void QueuedLine::Close()
{
    if (m_events)
        m_events->Detach();
    m_events.reset();
    if (m_worker)
        m_worker->ClosePort();
}

void QueuedLine::Release()
{
    ++m_releases;
    Close();
    LinePort::Release(m_worker);
}
