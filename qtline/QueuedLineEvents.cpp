/*
 * Carries a worker's events to the receiver's thread as queued calls; sink and calls share one
 * mutex-guarded flag, tested when an event is handed over and again when it arrives.
 */
#include "qtline/QueuedLineEvents.h"

#include <QMetaObject>

QueuedLineEvents::QueuedLineEvents(QObject* receiver, Handler handler, bool tellSent)
    : m_receiver(receiver), m_handler(std::move(handler)), m_tellSent(tellSent), m_state(std::make_shared<State>())
{
}

QueuedLineEvents::~QueuedLineEvents()
{
    std::lock_guard lock(m_state->mutex);
    m_state->detached = true;
}

void QueuedLineEvents::Detach()
{
    std::lock_guard lock(m_state->mutex);
    m_state->detached = true;
}

bool QueuedLineEvents::Deliver(LineEvent event)
{
    std::lock_guard lock(m_state->mutex);
    if (m_state->detached)
        return false;
    if (!m_tellSent && std::holds_alternative<LineSent>(event))
        return true;
    // Checked again on the receiver's thread, where Detach() runs.
    QMetaObject::invokeMethod(
        m_receiver,
        [state = m_state, handler = m_handler, event = std::move(event)]() mutable {
            {
                // The lock ends before the handler runs, so a handler that closes its line and so
                // calls Detach() does not deadlock on this mutex.
                std::lock_guard inner(state->mutex);
                if (state->detached)
                    return;
            }
            handler(std::move(event));
        },
        Qt::QueuedConnection);
    return true;
}
