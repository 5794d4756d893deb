#include "CDialogSerialOwner.h"

#include "CDialogEx.h"
#include "Translated.h"

#include <QMetaObject>
#include <QString>
#include <QThread>

#include <condition_variable>
#include <mutex>

struct CDialogSerialOwner::State {
    std::mutex mutex;
    std::condition_variable done;
    bool detached = false;
};

namespace {
// One synchronous delivery; shared by the waiting worker and the queued call,
// whichever of them finishes last frees it.
struct Call {
    bool finished = false;
    bool abandoned = false;
    LRESULT result = 0;
};
} // namespace

CDialogSerialOwner::CDialogSerialOwner(CDialogEx* dialog)
    : m_pDialog(dialog), m_dialogThread(dialog->thread()), m_state(std::make_shared<State>())
{
}

CDialogSerialOwner::~CDialogSerialOwner()
{
    Detach();
}

void CDialogSerialOwner::Detach()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->detached = true;
    }
    m_state->done.notify_all();
}

LRESULT CDialogSerialOwner::SendMessage(unsigned msg, WPARAM wParam, LPARAM lParam)
{
    if (QThread::currentThread() == m_dialogThread) {
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->detached)
                return 0;
        }
        return m_pDialog->SendMessage(msg, wParam, lParam);
    }

    // Not a blocking queued connection: that one cannot be abandoned when the dialog
    // stops taking messages.
    auto call = std::make_shared<Call>();
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->detached)
            return 0;
    }
    CDialogEx* dialog = m_pDialog;
    std::shared_ptr<State> state = m_state;
    QMetaObject::invokeMethod(
        dialog,
        [dialog, state, call, msg, wParam, lParam] {
            {
                std::lock_guard lock(state->mutex);
                // Detaching happens on this thread, so a call that is still wanted
                // here stays wanted while its handler runs: the bytes stay valid.
                if (call->abandoned || state->detached)
                    return;
            }
            const LRESULT result = dialog->SendMessage(msg, wParam, lParam);
            {
                std::lock_guard lock(state->mutex);
                call->result = result;
                call->finished = true;
            }
            state->done.notify_all();
        },
        Qt::QueuedConnection);

    std::unique_lock lock(m_state->mutex);
    m_state->done.wait(lock, [&] { return call->finished || m_state->detached; });
    if (!call->finished) {
        call->abandoned = true;
        return 0;
    }
    return call->result;
}

bool CDialogSerialOwner::PostMessage(unsigned msg, WPARAM wParam, LPARAM lParam)
{
    // Only these are posted: the one with known bytes, and one without any.
    if (msg != WM_SERIAL_SENT && msg != WM_SERIAL_GONE)
        return false;
    std::lock_guard lock(m_state->mutex);
    if (m_state->detached)
        return false; // the caller keeps its bytes
    std::unique_ptr<std::uint8_t[]> bytes(
        msg == WM_SERIAL_SENT ? reinterpret_cast<std::uint8_t*>(wParam) : nullptr);
    m_pDialog->PostMessage(msg, std::move(bytes), msg == WM_SERIAL_SENT ? lParam : 0);
    return true;
}

void CDialogSerialOwner::MessageBox(const Phrase& text)
{
    const QString qtext = Translated::Of(text);
    if (QThread::currentThread() == m_dialogThread) {
        m_pDialog->MessageBox(qtext);
        return;
    }
    // Only the dialog's thread may show a box; from elsewhere it is queued.
    std::lock_guard lock(m_state->mutex);
    if (m_state->detached)
        return;
    CDialogEx* dialog = m_pDialog;
    QMetaObject::invokeMethod(dialog, [dialog, qtext] { dialog->MessageBox(qtext); },
                              Qt::QueuedConnection);
}
