#pragma once
// Connects a serial worker to a QObject by queued calls: received bytes are copied
// and handed over on the object's thread, so the worker never waits for it. For
// owners that need no synchronous delivery (the search). Detach() cuts the link
// before the object goes.

#include "CSerialOwner.h"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QueuedSerialOwner : public CSerialOwner {
public:
    // Called on the receiver's thread with a message and its bytes (a copy).
    using Handler = std::function<void(unsigned msg, std::vector<std::uint8_t> bytes)>;

    QueuedSerialOwner(QObject* receiver, Handler handler);
    ~QueuedSerialOwner() override;

    LRESULT SendMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override;
    bool PostMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override;
    void MessageBox(const Phrase& text) override; // kept for LastBox()

    // From now on nothing more is handed over, also calls already queued.
    void Detach();
    std::string LastBox() const;

private:
    void Queue(unsigned msg, std::vector<std::uint8_t> bytes);

    struct State {
        std::mutex mutex;
        bool detached = false;
        std::string lastBox;
    };
    QObject* m_receiver;
    Handler m_handler;
    std::shared_ptr<State> m_state;
};
