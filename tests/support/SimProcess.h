#pragma once
// ktq-sim running on a pseudo-terminal of its own, its standard error kept in a
// file; stopped (SIGTERM) with the object.

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

class SimProcess {
public:
    // `runtimeDir`: where it publishes its port (XDG_RUNTIME_DIR); empty keeps ours.
    SimProcess(const std::string& binary, const std::vector<std::string>& args,
               const std::string& runtimeDir = {})
    {
        std::string pattern = (runtimeDir.empty() ? std::string("/tmp") : runtimeDir) +
                              "/ktq-sim-stderr-XXXXXX";
        const int err = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (err < 0)
            return;
        m_stderrPath = pattern;

        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (runtimeDir.empty() || std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0)
                env.emplace_back(*e);
        if (!runtimeDir.empty())
            env.push_back("XDG_RUNTIME_DIR=" + runtimeDir);
        std::vector<std::string> argv{binary};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv, cenv;
        for (auto& a : argv)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);
        for (auto& e : env)
            cenv.push_back(e.data());
        cenv.push_back(nullptr);

        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(err);
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], 1);
            ::dup2(err, 2);
            ::execve(cargv[0], cargv.data(), cenv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err);
        m_stdout = out[0];
        // The first line is the port's path.
        char c;
        pollfd p{m_stdout, POLLIN, 0};
        while (::poll(&p, 1, 5000) > 0 && ::read(m_stdout, &c, 1) == 1 && c != '\n')
            m_path += c;
    }
    ~SimProcess()
    {
        Stop();
        if (m_stdout >= 0)
            ::close(m_stdout);
        if (!m_stderrPath.empty())
            ::unlink(m_stderrPath.c_str());
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    const std::string& Path() const { return m_path; }
    // The next line it printed (a network side's endpoint, after the path); empty when
    // none came within 5 s.
    std::string NextLine()
    {
        std::string line;
        char c;
        pollfd p{m_stdout, POLLIN, 0};
        while (::poll(&p, 1, 5000) > 0 && ::read(m_stdout, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    std::string Stderr() const
    {
        std::ifstream in(m_stderrPath);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Lines of its standard error that start with `prefix` ("ktq-sim: in:" for
    // each frame it read with --verbose).
    int StderrLines(const std::string& prefix) const
    {
        std::istringstream in(Stderr());
        std::string line;
        int n = 0;
        while (std::getline(in, line))
            n += line.rfind(prefix, 0) == 0;
        return n;
    }

    // SIGTERM, then the exit status (or -1).
    int Stop()
    {
        if (m_pid <= 0)
            return m_status;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 500; ++i) {
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = 0;
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return m_status;
            }
            ::usleep(10000);
        }
        Kill(SIGKILL);
        return m_status = -1;
    }
    // A signal that does not end it (SIGSTOP, SIGCONT: a line that stalls a while).
    void Signal(int signal)
    {
        if (m_pid > 0)
            ::kill(m_pid, signal);
    }
    // Ends it without a goodbye (SIGKILL leaves its port behind as a dead line).
    void Kill(int signal)
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, signal);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = 0;
        m_status = -1;
    }
    // Waits for an exit without being asked (for runs that should fail at once).
    int Wait()
    {
        if (m_pid <= 0)
            return m_status;
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = 0;
        return m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_stdout = -1;
    int m_status = -1;
    std::string m_path;
    std::string m_stderrPath;
};
