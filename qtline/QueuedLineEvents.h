#pragma once
// A worker's events handed to a QObject on its own thread: queued, so the worker never
// waits for a window. Detach() cuts the link; an event already queued is then dropped
// on arrival, so nothing reaches a handler that is gone or a port that was reopened.

#include "serial/LineEvent.h"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

class QueuedLineEvents : public LineEvents {
public:
    using Handler = std::function<void(LineEvent event)>;

    // `tellSent`: written frames are handed over too (the traffic view wants them; a
    // poller does not, and each would be one more event on the window's thread).
    QueuedLineEvents(QObject* receiver, Handler handler, bool tellSent = true);
    ~QueuedLineEvents() override;

    bool Deliver(LineEvent event) override;
    // Call on the receiver's thread.
    void Detach();

private:
    struct State {
        std::mutex mutex;
        bool detached = false;
    };
    QObject* m_receiver;
    Handler m_handler;
    bool m_tellSent;
    std::shared_ptr<State> m_state;
};
