#pragma once
// Helpers of the window tests: a pseudo-terminal that plays the module, waiting
// while the window takes its events, hex texts, and the simulator as a process.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Runs the event loop until `done` holds or `ms` have passed; the result of `done`.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 3000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// "01 04 0A" -> bytes; "00*12" repeats a byte.
inline std::vector<std::uint8_t> Bytes(const std::string& text)
{
    std::vector<std::uint8_t> out;
    std::istringstream in(text);
    std::string item;
    while (in >> item) {
        const auto star = item.find('*');
        const auto value = static_cast<std::uint8_t>(std::stoul(item.substr(0, star), nullptr, 16));
        const int times = star == std::string::npos ? 1 : std::stoi(item.substr(star + 1));
        out.insert(out.end(), static_cast<std::size_t>(times), value);
    }
    return out;
}

struct Pty {
    int master = -1;
    int slave = -1; // held open so the line stays up while the window opens and closes it
    std::string path;

    Pty()
    {
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0)
            path = name;
    }
    ~Pty()
    {
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool Write(const std::vector<std::uint8_t>& bytes) const
    {
        return ::write(master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // What the window wrote, until `count` bytes or `ms` of silence.
    std::vector<std::uint8_t> Read(std::size_t count, int ms = 1000) const
    {
        std::vector<std::uint8_t> got;
        while (got.size() < count) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, ms) <= 0)
                break;
            std::uint8_t buffer[256];
            const ssize_t n = ::read(master, buffer, std::min(sizeof buffer, count - got.size()));
            if (n <= 0)
                break;
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }
    // As Read, while the window takes its events (its timers run meanwhile).
    std::vector<std::uint8_t> Collect(std::size_t count, int ms) const
    {
        std::vector<std::uint8_t> got;
        WaitUntil(
            [&] {
                const std::vector<std::uint8_t> more = Read(count - got.size(), 0);
                got.insert(got.end(), more.begin(), more.end());
                return got.size() >= count;
            },
            ms);
        return got;
    }
    // Discards whatever is waiting.
    void Drain() const
    {
        while (!Read(256, 20).empty()) {
        }
    }
};

// The module simulator on a pseudo-terminal of its own; stopped with the object.
struct SimProcess {
    pid_t pid = -1;
    std::string path; // the first line it prints
    FILE* out = nullptr;

    explicit SimProcess(const std::string& args)
    {
#ifdef KTQ_SIM_PATH
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            ::close(fds[1]);
            const std::string command = std::string("exec '") + KTQ_SIM_PATH + "' " + args;
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        out = ::fdopen(fds[0], "r");
        char line[512] = {};
        if (out && std::fgets(line, sizeof line, out)) {
            path = line;
            while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
                path.pop_back();
        }
#else
        (void)args;
#endif
    }
    ~SimProcess()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        if (out)
            std::fclose(out);
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
};
