/*
 * Records what a serial worker tells its owner, so that a test can check it from another thread.
 * Sent messages run on the caller's thread and can be held there between Block and Release; posted
 * ones hand over a heap buffer and return at once. One mutex guards all the state.
 */
#pragma once
// Pseudo-terminal pairs and a recording owner for the serial tests. The worker
// opens the slave side by path; the test plays the device on the master side.

#include "CSerialOwner.h"
#include "LineSettings.h"
#include "Pty.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class FakeOwner : public CSerialOwner {
public:
    struct Posted {
        unsigned msg;
        std::vector<std::uint8_t> bytes;
    };

    LRESULT SendMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override
    {
        // wParam is the buffer's address and lParam the count of bytes used. A non-null buffer
        // must be readable for 2048 bytes: with a count of 37, bytes 37 to 2047 are read too and
        // expected to be zero.
        const auto* buffer = reinterpret_cast<const std::uint8_t*>(wParam);
        const auto count = static_cast<std::size_t>(lParam);
        std::unique_lock lock(m_mutex);
        bool tailZero = true;
        for (std::size_t i = count; buffer && i < 2048; ++i)
            tailZero = tailZero && buffer[i] == 0;
        m_received.push_back(
            {msg, buffer ? std::vector<std::uint8_t>(buffer, buffer + count) : std::vector<std::uint8_t>{}});
        m_tailsZero = m_tailsZero && tailZero;
        ++m_inside;
        m_changed.notify_all();
        // Waiting gives up the mutex, so a test can see this delivery while its sender is still
        // held.
        m_changed.wait(lock, [&] { return !m_blocking; });
        --m_inside;
        return 0;
    }

    bool PostMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override
    {
        std::lock_guard lock(m_mutex);
        // A refused buffer is not freed here and stays with the caller.
        if (m_refusePosts)
            return false;
        auto* bytes = reinterpret_cast<std::uint8_t*>(wParam);
        m_posted.push_back({msg, std::vector<std::uint8_t>(bytes, bytes + lParam)});
        delete[] bytes; // the owner releases the copy it took
        return true;
    }

    void MessageBox(const std::string& text) override
    {
        std::lock_guard lock(m_mutex);
        m_boxes.push_back(text);
    }

    // Waits until at least `count` deliveries were made; false after `timeout`.
    bool WaitForDeliveries(std::size_t count,
                           std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        std::unique_lock lock(m_mutex);
        // Counts sent messages since construction; posted ones neither count nor notify.
        return m_changed.wait_for(lock, timeout, [&] { return m_received.size() >= count; });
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
        // Delivery waiters share this condition variable, so waking only one could leave a held
        // sender asleep.
        m_changed.notify_all();
    }
    void RefusePosts(bool refuse)
    {
        std::lock_guard lock(m_mutex);
        m_refusePosts = refuse;
    }

    std::vector<Posted> Received()
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    std::vector<Posted> PostedMessages()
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
    std::vector<Posted> m_received;
    std::vector<Posted> m_posted;
    std::vector<std::string> m_boxes;
    bool m_blocking = false;
    bool m_refusePosts = false;
    bool m_tailsZero = true;
    // Senders held in the wait; it can stay above zero just after Release, until they retake the
    // mutex.
    int m_inside = 0;
};
