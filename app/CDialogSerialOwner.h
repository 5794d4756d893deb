#pragma once
// Connects one serial worker to the dialog: received bytes are handled on the
// dialog's thread while the worker waits, written frames are queued there, and
// open failures are shown in the dialog's message box. Detach() cuts the link so
// that a worker being ended never waits for a dialog that is busy ending it.

#include "CSerialOwner.h"

#include <memory>

class CDialogEx;
class QThread;

class CDialogSerialOwner : public CSerialOwner {
public:
    explicit CDialogSerialOwner(CDialogEx* dialog);
    ~CDialogSerialOwner() override;

    LRESULT SendMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override;
    bool PostMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override;
    void MessageBox(const Phrase& text) override;

    // From now on SendMessage returns 0 at once, also for calls already waiting, and
    // PostMessage declines. Call on the dialog's thread.
    void Detach();

private:
    struct State;
    CDialogEx* m_pDialog;
    QThread* m_dialogThread; // noted once, on the dialog's thread
    std::shared_ptr<State> m_state;
};
