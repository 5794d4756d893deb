#pragma once
// A serial worker's events for tests and benchmarks: it records each (with the moment it
// came) and lets another thread wait for what arrives. It can hold deliveries (a busy
// owner) and refuse written frames (an owner that is going).

#include "serial/LineEvent.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class RecordingOwner : public LineEvents {
public:
    using Clock = std::chrono::steady_clock;
    enum class Kind { Sent, Reply, Stray, NoReply, Gone };
    struct Message {
        Kind kind;
        std::vector<std::uint8_t> bytes; // a reply's as the codec reads them; a frame's as written
        Clock::time_point at;
        std::chrono::microseconds roundTrip{0};
        std::vector<std::uint8_t> wire; // a reply's as it came over the link
    };

    // For a worker that must not outlive this owner: a test keeps it alive beyond the worker.
    std::shared_ptr<LineEvents> Sink()
    {
        return std::shared_ptr<LineEvents>(this, [](LineEvents*) {});
    }

    bool Deliver(LineEvent event) override
    {
        const auto at = Clock::now();
        std::unique_lock lock(m_mutex);
        if (auto* sent = std::get_if<LineSent>(&event)) {
            if (m_refusePosts)
                return false;
            m_posted.push_back({Kind::Sent, sent->wire, at, {}, {}});
            m_changed.notify_all();
            return true;
        }
        if (std::holds_alternative<LineGone>(event)) {
            m_posted.push_back({Kind::Gone, {}, at, {}, {}});
            m_changed.notify_all();
            return true;
        }
        Message m{Kind::NoReply, {}, at, {}, {}};
        if (auto* reply = std::get_if<LineReply>(&event))
            m = {Kind::Reply, reply->bytes, at, reply->roundTrip, reply->wire};
        else if (auto* stray = std::get_if<LineStray>(&event))
            m = {Kind::Stray, stray->bytes, at, {}, {}};
        m_received.push_back(std::move(m));
        ++m_inside;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return !m_blocking && m_received.size() <= m_holdAfter; });
        --m_inside;
        return true;
    }

    // Waits until at least `count` replies, stray bytes or silences were told; false
    // after `timeout`.
    bool WaitForDeliveries(std::size_t count,
                           std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_received.size() >= count; });
    }
    // Waits until a written frame or the line's end was told `count` times.
    bool WaitForPosts(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_posted.size() >= count; });
    }
    // Delivery number `index` (from 0); it must have been made.
    Message Delivery(std::size_t index)
    {
        std::lock_guard lock(m_mutex);
        return m_received.at(index);
    }
    // Waits for replies not taken yet and hands their bytes over in `bytes`; false after
    // `timeout`.
    bool Take(std::vector<std::uint8_t>& bytes, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        auto reply = [&] {
            for (; m_taken < m_received.size(); ++m_taken)
                if (m_received[m_taken].kind == Kind::Reply)
                    return true;
            return false;
        };
        if (!m_changed.wait_for(lock, timeout, reply))
            return false;
        bytes = m_received[m_taken++].bytes;
        return true;
    }

    void Block()
    {
        std::lock_guard lock(m_mutex);
        m_blocking = true;
    }
    // Lets the next deliveries through until `count` have been made in all, then holds
    // the one after (the worker stops inside it) until Release.
    void HoldAfter(std::size_t count)
    {
        {
            std::lock_guard lock(m_mutex);
            m_blocking = false;
            m_holdAfter = count;
        }
        m_changed.notify_all();
    }
    void Release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_blocking = false;
            m_holdAfter = SIZE_MAX;
        }
        m_changed.notify_all();
    }
    void RefusePosts(bool refuse)
    {
        std::lock_guard lock(m_mutex);
        m_refusePosts = refuse;
    }

    std::vector<Message> Received()
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    // Written frames and the line's end.
    std::vector<Message> PostedMessages()
    {
        std::lock_guard lock(m_mutex);
        return m_posted;
    }
    int Inside()
    {
        std::lock_guard lock(m_mutex);
        return m_inside;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Message> m_received;
    std::vector<Message> m_posted;
    std::size_t m_taken = 0;
    bool m_blocking = false;
    std::size_t m_holdAfter = SIZE_MAX;
    bool m_refusePosts = false;
    int m_inside = 0;
};
