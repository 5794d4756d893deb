#pragma once
// A serial worker's owner that gathers the received bytes for another thread to
// take, and releases the copies of sent frames at once.

#include "CSerialOwner.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

class ReplyCollector : public CSerialOwner {
public:
    LRESULT SendMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg != WM_SERIAL_RECEIVED)
            return 0;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(wParam);
        {
            std::lock_guard lock(m_mutex);
            m_received.insert(m_received.end(), bytes, bytes + lParam);
        }
        m_arrived.notify_one();
        return 0;
    }
    bool PostMessage(unsigned msg, WPARAM wParam, LPARAM) override
    {
        if (msg == WM_SERIAL_SENT)
            delete[] reinterpret_cast<std::uint8_t*>(wParam);
        return true;
    }
    void MessageBox(const std::string& text) override
    {
        std::fprintf(stderr, "serial worker: %s\n", text.c_str());
    }

    // Waits until something arrived and hands it over in `bytes`; false after `timeout`.
    bool Take(std::vector<std::uint8_t>& bytes, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        if (!m_arrived.wait_for(lock, timeout, [&] { return !m_received.empty(); }))
            return false;
        bytes.swap(m_received);
        m_received.clear(); // keeps the caller's old buffer for the next arrival
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<std::uint8_t> m_received;
};
