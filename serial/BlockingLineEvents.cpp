/*
 * Queues a worker's events under a mutex for a caller that polls a descriptor. Deliver() runs on
 * the worker's thread and raises the eventfd; the caller takes the events and then drains it.
 */
#include "serial/BlockingLineEvents.h"

#include <sys/eventfd.h>
#include <unistd.h>

BlockingLineEvents::BlockingLineEvents() : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

BlockingLineEvents::~BlockingLineEvents()
{
    if (m_wake >= 0)
        ::close(m_wake);
}

// Returns true for skipped LineSent events too, since CThreadCom::Write() treats false as a failed
// write.
bool BlockingLineEvents::Deliver(LineEvent event)
{
    // Written frames are of no interest to a caller that waits for replies.
    if (std::holds_alternative<LineSent>(event))
        return true;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(event));
    }
    // Raised after the push, so a woken caller finds the event.
    const std::uint64_t one = 1;
    (void)!::write(m_wake, &one, sizeof one);
    return true;
}

bool BlockingLineEvents::Take(LineEvent& event)
{
    std::lock_guard lock(m_mutex);
    if (m_queue.empty())
        return false;
    event = std::move(m_queue.front());
    m_queue.pop_front();
    return true;
}

void BlockingLineEvents::Clear()
{
    std::lock_guard lock(m_mutex);
    std::deque<LineEvent> keep;
    // LineGone is told once per port; dropping it would hide the loss.
    for (LineEvent& e : m_queue)
        if (std::holds_alternative<LineGone>(e))
            keep.push_back(std::move(e));
    m_queue.swap(keep);
}

void BlockingLineEvents::Drain() const
{
    std::uint64_t count;
    while (::read(m_wake, &count, sizeof count) == sizeof count) {
    }
}
