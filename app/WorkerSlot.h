#pragma once
// The main window's serial worker and its link to the dialog, from the worker's start
// to its end. Ending cuts the link first, so that a worker in the middle of a delivery
// to the dialog's thread returns at once instead of waiting for the dialog that is
// waiting for it; a worker that does not end in time is left to finish on its own.

#include <memory>

class CDialogEx;
class CDialogSerialOwner;
class CSerialOwner;
class CThreadCom;

class WorkerSlot {
public:
    explicit WorkerSlot(CDialogEx* dialog);
    ~WorkerSlot(); // ends the worker
    WorkerSlot(const WorkerSlot&) = delete;
    WorkerSlot& operator=(const WorkerSlot&) = delete;

    // The worker, started with its link when there is none; null when its thread
    // cannot start.
    CThreadCom* Start();
    // Where the worker delivers: the dialog, while the link holds.
    CSerialOwner* Owner() const;
    // Ends the worker (its port closed or not) within a bounded wait.
    void End();

private:
    CDialogEx* m_dialog;
    CThreadCom* m_worker = nullptr;
    std::unique_ptr<CDialogSerialOwner> m_owner;
};
