#pragma once
// Two pseudo-terminals joined like a null-modem cable: what is written on one
// slave comes out of the other. Lets two programs that each open a port by path
// (a standard slave and our worker) talk to each other.

#include "Pty.h"

#include <atomic>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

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
            Copy(p[0], a.master, b.master);
            Copy(p[1], b.master, a.master);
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

    int m_stop = -1;
    std::thread m_relay;
};
