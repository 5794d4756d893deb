/*
 * Pairs one worker thread with the link it delivers through: Start() creates both and End(), which
 * the destructor also runs, gives both up, so repeating either call is harmless.
 */
#include "WorkerSlot.h"

#include "CDialogSerialOwner.h"
#include "CThreadCom.h"

#include <chrono>

namespace {
constexpr auto kWorkerEndWait = std::chrono::milliseconds(2000);
}

WorkerSlot::WorkerSlot(CDialogEx* dialog) : m_dialog(dialog) {}

WorkerSlot::~WorkerSlot()
{
    End();
}

CThreadCom* WorkerSlot::Start()
{
    if (m_worker)
        return m_worker;
    m_worker = CThreadCom::BeginThread();
    if (m_worker)
        m_owner = std::make_unique<CDialogSerialOwner>(m_dialog);
    return m_worker;
}

CSerialOwner* WorkerSlot::Owner() const
{
    return m_owner.get();
}

void WorkerSlot::End()
{
    if (!m_worker)
        return;
    // Must come before EndThread(): a worker blocked in SendMessage() would otherwise use up the
    // wait.
    if (m_owner)
        m_owner->Detach();
    const bool ended = m_worker->EndThread(kWorkerEndWait);
    delete m_worker;
    m_worker = nullptr;
    if (!ended)
        (void)m_owner.release(); // a thread left running may still hold the owner
    m_owner.reset();
}
