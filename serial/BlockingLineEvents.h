#pragma once
// A worker's events for a caller without an event loop: they queue here, and an
// eventfd becomes readable with each, so the caller can wait for them beside other
// descriptors (a signal's pipe).

#include "serial/LineEvent.h"

#include <deque>
#include <mutex>

class BlockingLineEvents : public LineEvents {
public:
    BlockingLineEvents();
    ~BlockingLineEvents() override;
    BlockingLineEvents(const BlockingLineEvents&) = delete;
    BlockingLineEvents& operator=(const BlockingLineEvents&) = delete;

    // False when no eventfd could be had: nothing can wait for this sink.
    bool Valid() const { return m_wake >= 0; }
    // Readable while events may be queued; Drain() once they are all taken.
    int Fd() const { return m_wake; }

    bool Deliver(LineEvent event) override;
    // The oldest event, if any.
    bool Take(LineEvent& event);
    // Drops what is queued but the line's end: what arrived before a new request is no
    // part of its reply.
    void Clear();
    void Drain() const;

private:
    int m_wake;
    std::mutex m_mutex;
    std::deque<LineEvent> m_queue;
};
