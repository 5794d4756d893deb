#pragma once
// Two pseudo-terminals joined like a null-modem cable: what is written on one
// slave comes out of the other. Lets two programs that each open a port by path
// (a standard slave and our worker) talk to each other. The cable can cut one
// module off: a's 8-byte requests to a muted address never reach b, so that module
// falls silent while the others go on answering.

#include "Pty.h"

#include <atomic>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

class NullModem {
public:
    NullModem()
    {
        m_stop = ::eventfd(0, EFD_CLOEXEC);
        if (m_stop >= 0 && !a.path.empty() && !b.path.empty())
            m_relay = std::thread([this] { Relay(); });
    }
    ~NullModem()
    {
        if (m_relay.joinable()) {
            const std::uint64_t one = 1;
            (void)::write(m_stop, &one, sizeof one);
            m_relay.join();
        }
        if (m_stop >= 0)
            ::close(m_stop);
    }
    NullModem(const NullModem&) = delete;
    NullModem& operator=(const NullModem&) = delete;

    bool Ready() const { return m_relay.joinable(); }
    // For a peer on a that sends nothing but 8-byte requests; -1 carries them all.
    // Once called, a's bytes go over in whole requests, so none is cut in two.
    void Mute(int address)
    {
        m_muted = address;
        m_framed = true;
    }

    Pty a{Pty::Raw}, b{Pty::Raw}; // open a.path on one end and b.path on the other

private:
    void Relay()
    {
        for (;;) {
            pollfd p[3] = {{a.master, POLLIN, 0}, {b.master, POLLIN, 0}, {m_stop, POLLIN, 0}};
            if (::poll(p, 3, -1) < 0)
                continue;
            if (p[2].revents)
                return;
            if (!m_framed)
                Copy(p[0], a.master, b.master);
            else
                CarryRequests(p[0]);
            Copy(p[1], b.master, a.master);
        }
    }
    void CarryRequests(const pollfd& from)
    {
        if (!(from.revents & POLLIN))
            return;
        std::uint8_t buffer[512];
        const ssize_t n = ::read(a.master, buffer, sizeof buffer);
        if (n > 0)
            m_requests.insert(m_requests.end(), buffer, buffer + n);
        while (m_requests.size() >= 8) {
            if (m_requests[0] != m_muted)
                (void)::write(b.master, m_requests.data(), 8);
            m_requests.erase(m_requests.begin(), m_requests.begin() + 8);
        }
    }
    static void Copy(const pollfd& from, int in, int out)
    {
        if (!(from.revents & POLLIN))
            return;
        std::uint8_t buffer[512];
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n > 0)
            (void)::write(out, buffer, static_cast<std::size_t>(n));
    }

    std::atomic<int> m_muted{-1};
    std::atomic<bool> m_framed{false};
    std::vector<std::uint8_t> m_requests; // the relay's own
    int m_stop = -1;
    std::thread m_relay;
};
