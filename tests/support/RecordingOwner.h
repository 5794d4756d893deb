#pragma once
// A serial worker's owner for tests and benchmarks: it records every delivery (with the
// moment it came), every posted message and every box, releases the copies of sent
// frames, and lets another thread wait for what arrives. It can hold deliveries (a busy
// window) and refuse posts (a window that is shutting down).

#include "CSerialOwner.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class RecordingOwner : public CSerialOwner {
public:
    using Clock = std::chrono::steady_clock;
    struct Message {
        unsigned msg;
        std::vector<std::uint8_t> bytes;
        Clock::time_point at;
    };

    LRESULT SendMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override
    {
        const auto at = Clock::now();
        const auto* buffer = reinterpret_cast<const std::uint8_t*>(wParam);
        const auto count = static_cast<std::size_t>(lParam);
        std::unique_lock lock(m_mutex);
        // The worker's buffer is zeroed behind what it hands over (it holds 2048 bytes).
        bool tailZero = true;
        for (std::size_t i = count; buffer && i < 2048; ++i)
            tailZero = tailZero && buffer[i] == 0;
        m_received.push_back({msg, buffer ? std::vector<std::uint8_t>(buffer, buffer + count)
                                          : std::vector<std::uint8_t>{},
                              at});
        m_tailsZero = m_tailsZero && tailZero;
        ++m_inside;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return !m_blocking; });
        --m_inside;
        return 0;
    }

    bool PostMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override
    {
        std::lock_guard lock(m_mutex);
        if (m_refusePosts)
            return false;
        auto* bytes = reinterpret_cast<std::uint8_t*>(wParam);
        m_posted.push_back({msg, std::vector<std::uint8_t>(bytes, bytes + lParam), Clock::now()});
        delete[] bytes; // the owner releases the copy it took
        return true;
    }

    void MessageBox(const Phrase& text) override
    {
        std::lock_guard lock(m_mutex);
        m_boxes.push_back(text.Text());
    }

    // Waits until at least `count` deliveries were made; false after `timeout`.
    bool WaitForDeliveries(std::size_t count,
                           std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_received.size() >= count; });
    }
    // Delivery number `index` (from 0); it must have been made.
    Message Delivery(std::size_t index)
    {
        std::lock_guard lock(m_mutex);
        return m_received.at(index);
    }
    // Waits for replies (WM_SERIAL_RECEIVED) not taken yet and hands their bytes over
    // in `bytes`; false after `timeout`.
    bool Take(std::vector<std::uint8_t>& bytes, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        auto reply = [&] {
            for (; m_taken < m_received.size(); ++m_taken)
                if (m_received[m_taken].msg == WM_SERIAL_RECEIVED)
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
    void Release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_blocking = false;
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
    std::vector<Message> PostedMessages()
    {
        std::lock_guard lock(m_mutex);
        return m_posted;
    }
    std::vector<std::string> Boxes()
    {
        std::lock_guard lock(m_mutex);
        return m_boxes;
    }
    bool TailsZero()
    {
        std::lock_guard lock(m_mutex);
        return m_tailsZero;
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
    std::vector<std::string> m_boxes;
    std::size_t m_taken = 0;
    bool m_blocking = false;
    bool m_refusePosts = false;
    bool m_tailsZero = true;
    int m_inside = 0;
};
