#include "QueuedSerialOwner.h"

#include <QMetaObject>

QueuedSerialOwner::QueuedSerialOwner(QObject* receiver, Handler handler)
    : m_receiver(receiver), m_handler(std::move(handler)), m_state(std::make_shared<State>())
{
}

QueuedSerialOwner::~QueuedSerialOwner()
{
    Detach();
}

void QueuedSerialOwner::Detach()
{
    std::lock_guard lock(m_state->mutex);
    m_state->detached = true;
}

void QueuedSerialOwner::Queue(unsigned msg, std::vector<std::uint8_t> bytes)
{
    std::lock_guard lock(m_state->mutex);
    if (m_state->detached)
        return;
    // The state is checked again on the receiver's thread, where Detach() runs, so a
    // call queued before the link was cut never reaches a handler that is gone.
    QMetaObject::invokeMethod(
        m_receiver,
        [state = m_state, handler = m_handler, msg, bytes = std::move(bytes)]() mutable {
            {
                std::lock_guard inner(state->mutex);
                if (state->detached)
                    return;
            }
            handler(msg, std::move(bytes));
        },
        Qt::QueuedConnection);
}

LRESULT QueuedSerialOwner::SendMessage(unsigned msg, WPARAM wParam, LPARAM lParam)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(wParam);
    Queue(msg, bytes && lParam > 0 ? std::vector<std::uint8_t>(bytes, bytes + lParam)
                                   : std::vector<std::uint8_t>{});
    return 0;
}

bool QueuedSerialOwner::PostMessage(unsigned msg, WPARAM wParam, LPARAM lParam)
{
    // The written bytes' copy is ours to free whether or not it is handed over.
    std::unique_ptr<std::uint8_t[]> owned(msg == WM_SERIAL_SENT
                                              ? reinterpret_cast<std::uint8_t*>(wParam)
                                              : nullptr);
    if (msg == WM_SERIAL_SENT && owned && lParam > 0)
        Queue(msg, std::vector<std::uint8_t>(owned.get(), owned.get() + lParam));
    else
        Queue(msg, {});
    return true;
}

void QueuedSerialOwner::MessageBox(const Phrase& text)
{
    std::lock_guard lock(m_state->mutex);
    m_state->lastBox = text.Text();
}

std::string QueuedSerialOwner::LastBox() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->lastBox;
}
