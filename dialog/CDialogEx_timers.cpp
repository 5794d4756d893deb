// Dialog timers: numbered by the dialog, run by the toolkit, delivered to OnTimer.

#include "dialog/CDialogEx.h"

#include <QTimerEvent>

UINT_PTR CDialogEx::SetTimer(UINT_PTR nIDEvent, UINT nElapse)
{
    KillTimer(nIDEvent); // setting a running timer again replaces it
    const int id = startTimer(static_cast<int>(nElapse));
    if (id == 0)
        return 0;
    m_timers[nIDEvent] = id;
    return nIDEvent;
}

BOOL CDialogEx::KillTimer(UINT_PTR nIDEvent)
{
    const auto it = m_timers.find(nIDEvent);
    if (it == m_timers.end())
        return FALSE;
    killTimer(it->second);
    m_timers.erase(it);
    return TRUE;
}

void CDialogEx::timerEvent(QTimerEvent* event)
{
    for (const auto& [id, qtId] : m_timers) {
        if (qtId == event->timerId()) {
            OnTimer(id);
            return;
        }
    }
    QDialog::timerEvent(event);
}

void CDialogEx::OnTimer(UINT_PTR) {}
