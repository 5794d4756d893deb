/*
 * Starts a program in a child process with pipes on its standard output and error, and gathers
 * what it writes in one result. The constructor forks and returns without waiting. The waiting
 * methods and Finish then pump both pipes together, since a program blocked on a full error pipe
 * would never get to write the output waited for. Nothing is read between those calls. Finish also
 * reaps the child and fills in the status; without it, the destructor kills whatever still runs.
 */
#pragma once
// dalvex-cli run as a process: its arguments, a private runtime folder (where simulators
// publish their ports) and configuration folder, the locale; standard output and error
// collected, signals sent while it runs.

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

class CliProcess {
public:
    struct Result {
        int status = -1; // exit status; -1 when it did not end by itself
        std::string out, err;
    };

    // `program`: a copy of the shell elsewhere, for what it finds beside itself.
    CliProcess(const std::vector<std::string>& args, const std::string& runtimeDir, const std::string& lang = "C",
               const std::string& program = DALVEX_CLI_PATH)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string var = *e;
            const std::string name = var.substr(0, var.find('='));
            // Left out here because they are set anew below or would override LANG: LC_ALL,
            // LC_MESSAGES and LANGUAGE all take precedence over it when messages are chosen.
            if (name != "XDG_RUNTIME_DIR" && name != "XDG_CONFIG_HOME" && name != "LANG" && name != "LANGUAGE" &&
                name != "LC_ALL" && name != "LC_MESSAGES")
                env.push_back(var);
        }
        env.push_back("XDG_RUNTIME_DIR=" + runtimeDir);
        env.push_back("XDG_CONFIG_HOME=" + runtimeDir + "/config"); // no kept language choice
        env.push_back("LANG=" + lang);
        // The program is also its own argv[0]. execve does not search PATH, so it must be a path.
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        // These hold pointers into argv and env, so neither may change from here to execve.
        // Building them before the fork leaves the child nothing to allocate.
        std::vector<char*> cargv, cenv;
        for (auto& a : argv)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);
        for (auto& e : env)
            cenv.push_back(e.data());
        cenv.push_back(nullptr);

        // Close-on-exec removes the pipes' original descriptors from the new program; the copies
        // dup2 makes on 1 and 2 do not inherit the flag and stay.
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            ::execve(cargv[0], cargv.data(), cenv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        // The parent's write ends are closed by now; if one stayed open, its pipe would never
        // report its end.
        m_out = out[0];
        m_err = err[0];
    }
    ~CliProcess()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            ::close(m_out);
        if (m_err >= 0)
            ::close(m_err);
    }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // Waits until its standard output holds `text`; false after `ms`.
    bool WaitForOut(const std::string& text, int ms = 10000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (m_result.out.find(text) == std::string::npos) {
            // Each pump gets just the time left, so output trickling in cannot stretch the wait
            // beyond `ms`.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !Pump(static_cast<int>(left.count())))
                return m_result.out.find(text) != std::string::npos;
        }
        return true;
    }
    // The same for its standard error.
    bool WaitForErr(const std::string& text, int ms = 10000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (m_result.err.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !Pump(static_cast<int>(left.count())))
                return m_result.err.find(text) != std::string::npos;
        }
        return true;
    }
    void Signal(int signal)
    {
        // kill with -1 would signal every process it may reach, hence the check for a child that
        // never started or is already reaped.
        if (m_pid > 0)
            ::kill(m_pid, signal);
    }
    // Everything it writes until it exits (killed after `ms`).
    Result Finish(int ms = 30000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (m_out >= 0 || m_err >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !Pump(static_cast<int>(left.count())))
                break;
        }
        if (m_pid > 0) {
            int status = 0;
            // A pipe still open means time ran out or polling failed. A child that has exited by
            // then keeps its own status, as the signal no longer affects it.
            if (m_out >= 0 || m_err >= 0)
                ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            // Once reaped, the number may go to another process; -1 keeps Signal and the
            // destructor away from it.
            m_pid = -1;
            m_result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return m_result;
    }
    const std::string& OutSoFar() const { return m_result.out; }

private:
    // Reads what is there; false when nothing came within `ms` or both pipes ended.
    bool Pump(int ms)
    {
        // poll skips a negative descriptor and leaves its revents at 0, so one ended pipe does not
        // disturb the other.
        pollfd p[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
        if (m_out < 0 && m_err < 0)
            return false;
        if (::poll(p, 2, ms) <= 0)
            return false;
        Drain(p[0], m_out, m_result.out);
        Drain(p[1], m_err, m_result.err);
        return true;
    }
    static void Drain(const pollfd& p, int& fd, std::string& into)
    {
        if (fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR)))
            return;
        char buffer[4096];
        // One read per poll, as a second could block. With 10000 bytes waiting and the writer
        // gone, successive pumps take 4096, 4096 and 1808, and the next reads 0 and closes the
        // pipe.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
        } else {
            ::close(fd);
            fd = -1;
        }
    }

    pid_t m_pid = -1;
    int m_out = -1, m_err = -1;
    Result m_result;
};

// Runs it to its end.
inline CliProcess::Result RunCli(const std::vector<std::string>& args, const std::string& runtimeDir,
                                 const std::string& lang = "C")
{
    CliProcess p(args, runtimeDir, lang);
    return p.Finish();
}
