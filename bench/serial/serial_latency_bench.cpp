// How long a module's reply takes from the line to the owner: on a pseudo-terminal
// pair the "module" writes a 37-byte reply and the time until the worker's
// synchronous delivery arrives is taken, round after round. Also the cost of one
// 8-byte SendData with its posted copy. Prints "name<TAB>value<TAB>note" rows.

#include "CThreadCom.h"
#include "LineSettings.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <pty.h>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

class TimingOwner : public CSerialOwner {
public:
    LRESULT SendMessage(unsigned, WPARAM, LPARAM lParam) override
    {
        const auto now = Clock::now();
        {
            std::lock_guard lock(m_mutex);
            m_at = now;
            m_count = static_cast<std::size_t>(lParam);
            ++m_deliveries;
        }
        m_changed.notify_all();
        return 0;
    }
    bool PostMessage(unsigned, WPARAM wParam, LPARAM) override
    {
        delete[] reinterpret_cast<std::uint8_t*>(wParam);
        return true;
    }
    void MessageBox(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }

    // Waits for delivery number `n`; false after a second.
    bool WaitFor(std::size_t n, Clock::time_point& at, std::size_t& count)
    {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::seconds(1), [&] { return m_deliveries >= n; }))
            return false;
        at = m_at;
        count = m_count;
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Clock::time_point m_at;
    std::size_t m_count = 0;
    std::size_t m_deliveries = 0;
};

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(index, v.size() - 1)];
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 500;
    int master = -1, slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    TimingOwner owner;
    std::unique_ptr<CThreadCom> worker(CThreadCom::BeginThread());
    const DCB dcb = EvenParity9600();
    if (!worker || !worker->OpenPort(name, dcb, &owner, WM_SERIAL_SENT, WM_SERIAL_RECEIVED))
        return 1;

    std::vector<std::uint8_t> reply(37, 0x5A);
    std::vector<double> micros;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        if (::write(master, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size()))
            return 1;
        Clock::time_point at;
        std::size_t count = 0;
        if (!owner.WaitFor(static_cast<std::size_t>(i) + 1, at, count) || count != 37) {
            std::fprintf(stderr, "round %d: no delivery of 37\n", i);
            return 1;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(at - start).count());
    }

    // SendData: write of an 8-byte request and the posted copy; the other side drains.
    std::vector<std::uint8_t> request(8, 0x11), sink(4096);
    const int sends = 2000;
    const auto sendStart = Clock::now();
    for (int i = 0; i < sends; ++i) {
        worker->SendData(request.data(), 8);
        if (::read(master, sink.data(), sink.size()) < 0)
            return 1;
    }
    const double perSend =
        std::chrono::duration<double, std::micro>(Clock::now() - sendStart).count() / sends;

    worker->ClosePort();
    worker->EndThread(std::chrono::seconds(1));
    std::printf("serial reply to owner, median\t%.1f us\t37-byte reply on a pty, %d rounds\n",
                Percentile(micros, 0.5), rounds);
    std::printf("serial reply to owner, p99\t%.1f us\t37-byte reply on a pty, %d rounds\n",
                Percentile(micros, 0.99), rounds);
    std::printf("serial SendData, 8 bytes\t%.1f us\twrite and posted copy, other side reading\n",
                perSend);
    ::close(master);
    ::close(slave);
    return 0;
}
