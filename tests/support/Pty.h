#pragma once
// A pseudo-terminal pair that plays the device: the code under test opens the
// slave side by path, the test reads and writes on the master side.

#include <algorithm>
#include <cstdint>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

struct Pty {
    int master = -1;
    int slave = -1; // held open so the line stays up while the port is reopened
    std::string path;

    // Raw: the slave starts without echo or line editing, for a peer that opens it
    // only later and would otherwise find every byte written meanwhile echoed back.
    // AsOpened leaves it as the system makes it, so that a test sees what the code
    // under test sets.
    enum Mode { AsOpened, Raw };

    explicit Pty(Mode mode = AsOpened)
    {
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return;
        path = name;
        termios tio{};
        if (mode == Raw && ::tcgetattr(slave, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(slave, TCSANOW, &tio);
        }
    }
    ~Pty()
    {
        CloseMaster();
        if (slave >= 0)
            ::close(slave);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // The device vanishes for whoever has the slave open.
    void CloseMaster()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    bool Write(const std::vector<std::uint8_t>& bytes) const
    {
        return ::write(master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // What the other side wrote, until `count` bytes or `ms` of silence (a ceiling a
    // loaded machine cannot reach while the other side is writing).
    std::vector<std::uint8_t> Read(std::size_t count, int ms = 5000) const
    {
        std::vector<std::uint8_t> got;
        while (got.size() < count) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, ms) <= 0 || !(p.revents & POLLIN))
                break;
            std::uint8_t buffer[256];
            const ssize_t n = ::read(master, buffer, std::min(sizeof buffer, count - got.size()));
            if (n <= 0)
                break;
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }
    // Bytes written on the master that have reached the slave's input queue and
    // wait there to be read (the pair hands them over asynchronously).
    std::size_t Queued() const
    {
        int n = 0;
        return ::ioctl(slave, FIONREAD, &n) == 0 && n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    // Until at least `count` bytes wait on the slave side, or `ms` have passed.
    bool WaitQueued(std::size_t count, int ms = 5000) const
    {
        for (int waited = 0; Queued() < count; ++waited) {
            if (waited >= ms)
                return false;
            ::usleep(1000);
        }
        return true;
    }
    // Discards whatever arrives until the line has been quiet for 20 ms.
    void Drain() const
    {
        while (!Read(4096, 20).empty()) {
        }
    }
};

// `count` bytes counting up from `first`, wrapping at 256.
inline std::vector<std::uint8_t> Sequence(std::size_t count, std::uint8_t first = 0)
{
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}
