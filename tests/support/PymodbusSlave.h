#pragma once
// A standard Modbus RTU slave (pymodbus, Debian's python3-pymodbus) serving the
// eight channel floats on a serial path; stopped with the object.

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

class PymodbusSlave {
public:
    static bool Available()
    {
        return std::system("/usr/bin/python3 -c 'import pymodbus.server, serial' >/dev/null 2>&1") == 0;
    }

    // `script`: the slave program; `values`: "v0,...,v7".
    PymodbusSlave(const std::string& script, const std::string& path, std::uint8_t unit,
                  const std::string& values)
    {
        int out[2];
        if (::pipe(out) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            ::execl("/usr/bin/python3", "python3", script.c_str(), path.c_str(),
                    std::to_string(unit).c_str(), values.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        std::string line;
        char c;
        pollfd p{out[0], POLLIN, 0};
        while (::poll(&p, 1, 10000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        m_ready = line == "ready";
        ::close(out[0]);
    }
    ~PymodbusSlave()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    PymodbusSlave(const PymodbusSlave&) = delete;
    PymodbusSlave& operator=(const PymodbusSlave&) = delete;

    // It has set up its registers; it may still be opening the line.
    bool Ready() const { return m_ready; }

private:
    pid_t m_pid = -1;
    bool m_ready = false;
};
