/*
 * Builds Modbus RTU frames and exchanges them with a child process over the terminal that process
 * names. A request gets its checksum from WithCrc and goes out through WriteAll; the reply comes
 * back through ReadUpTo and can be checked with CrcValid. The SimProcess constructor returns once
 * it has the path or has given up, so OpenRaw can follow directly. Stop and Wait share the process
 * id and status: whichever reaps the child stores the result for later calls. A TempDir used as
 * the runtime folder must outlive the SimProcess that keeps its stderr file there.
 */
#pragma once
// Helpers shared by the simulator and interop tests: an independent bitwise CRC, frame
// builders, and a running ktq-sim process with its pseudo-terminal.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace simtest {

using Bytes = std::vector<std::uint8_t>;

// CRC-16/MODBUS bit by bit: reflected polynomial 0xA001, start 0xFFFF.
inline std::uint16_t BitwiseCrc(const std::uint8_t* data, std::size_t length)
{
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < length; ++i) {
        // Bits leave at the low end, so the byte enters there. For a first byte of 0x00, the first
        // step turns 0xFFFF into 0x7FFF and then 0xDFFE.
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

// The frame with its CRC appended, low byte first.
inline Bytes WithCrc(Bytes frame)
{
    const std::uint16_t crc = BitwiseCrc(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

inline bool CrcValid(const Bytes& frame)
{
    // Below two bytes the unsigned size() - 2 would wrap; exactly two would be a CRC without data.
    if (frame.size() < 3)
        return false;
    const std::uint16_t crc = BitwiseCrc(frame.data(), frame.size() - 2);
    return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == crc >> 8;
}

inline Bytes ReadRequest(std::uint8_t slave, std::uint16_t first, std::uint16_t count,
                         std::uint8_t function = 0x04)
{
    // Register fields go high byte first, the opposite of the CRC: count 16 is sent as 00 10.
    return WithCrc({slave, function, static_cast<std::uint8_t>(first >> 8),
                    static_cast<std::uint8_t>(first & 0xFF), static_cast<std::uint8_t>(count >> 8),
                    static_cast<std::uint8_t>(count & 0xFF)});
}

inline Bytes ConfigFrame(const std::uint16_t (&words)[7])
{
    Bytes frame{0xFF, 0xFE};
    for (std::uint16_t w : words) {
        frame.push_back(static_cast<std::uint8_t>(w >> 8));
        frame.push_back(static_cast<std::uint8_t>(w & 0xFF));
    }
    // Two header bytes and seven words make 16; zeros fill up to 28, and the CRC makes 30.
    frame.resize(28, 0x00);
    return WithCrc(frame);
}

// Comparing bits tells apart what == cannot, such as NaN payloads; 1.0f gives 0x3F800000.
inline std::uint32_t FloatBits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline std::string Hex(const Bytes& bytes)
{
    std::string text;
    // Two digits, a blank and the terminator; the text therefore ends in a blank, as in "FE ".
    char b[4];
    for (std::uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02X ", v);
        text += b;
    }
    return text;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Opens a pseudo-terminal slave the way a peer would: raw, 8 data bits.
inline int OpenRaw(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    termios tio{};
    tcgetattr(fd, &tio);
    // Turns off echo and newline translation, which would alter binary frames.
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

// Reads until `wanted` bytes came or the line stayed quiet for `quietMs`.
inline Bytes ReadUpTo(int fd, std::size_t wanted, int quietMs = 1000)
{
    Bytes got;
    std::uint8_t buffer[512];
    while (got.size() < wanted) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, quietMs) <= 0)
            break;
        // One read may bring more than is still wanted, so the result can be longer than `wanted`.
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.insert(got.end(), buffer, buffer + n);
    }
    return got;
}

inline bool WriteAll(int fd, const Bytes& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A temporary folder, removed with its content at the end.
class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/ktq-sim-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        // An empty path marks failure and keeps the destructor from running its removal.
        m_path = made ? made : "";
    }
    ~TempDir()
    {
        if (!m_path.empty())
            std::system(("rm -rf '" + m_path + "'").c_str());
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// ktq-sim running on its own pseudo-terminal, stderr kept in a file.
class SimProcess {
public:
    SimProcess(const std::string& binary, const std::vector<std::string>& args,
               const std::string& runtimeDir)
        : m_stderrPath(runtimeDir + "/sim-stderr.txt")
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0)
                env.emplace_back(*e);
        env.push_back("XDG_RUNTIME_DIR=" + runtimeDir);
        std::vector<std::string> argv{binary};
        argv.insert(argv.end(), args.begin(), args.end());
        // These point into argv and env, which must stay unchanged until execve.
        std::vector<char*> cargv, cenv;
        for (auto& a : argv)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);
        for (auto& e : env)
            cenv.push_back(e.data());
        cenv.push_back(nullptr);

        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        const int err = open(m_stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        m_pid = fork();
        if (m_pid == 0) {
            // The duplicates lose close-on-exec, so they survive execve while the originals close.
            dup2(out[1], 1);
            dup2(err, 2);
            execve(cargv[0], cargv.data(), cenv.data());
            _exit(127);
        }
        // With the parent's write end closed, a child that exits early gives end of file instead
        // of a timeout.
        close(out[1]);
        close(err);
        m_stdout = out[0];
        // The first line is the port's path.
        char c;
        pollfd p{m_stdout, POLLIN, 0};
        // The 5 seconds apply to each byte, not to the whole line.
        while (poll(&p, 1, 5000) > 0 && read(m_stdout, &c, 1) == 1 && c != '\n')
            m_path += c;
    }
    ~SimProcess()
    {
        Stop();
        if (m_stdout >= 0)
            close(m_stdout);
    }

    const std::string& Path() const { return m_path; }
    std::string Stderr() const { return ReadFile(m_stderrPath); }

    // SIGTERM, then the exit status (or -1).
    int Stop()
    {
        // A reaped child has id 0, and kill(0) would signal the caller's own process group.
        if (m_pid <= 0)
            return m_status;
        kill(m_pid, SIGTERM);
        int status = 0;
        // 500 rounds of 10 ms allow about 5 seconds before SIGKILL.
        for (int i = 0; i < 500; ++i) {
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = 0;
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return m_status;
            }
            usleep(10000);
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
        m_pid = 0;
        return m_status = -1;
    }
    // Waits for an exit without being asked (for runs that should fail at once).
    int Wait()
    {
        if (m_pid <= 0)
            return m_status;
        int status = 0;
        // Blocks without a limit, so use it only for runs that end by themselves.
        waitpid(m_pid, &status, 0);
        m_pid = 0;
        return m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    // -1 before a child exists, 0 once it is reaped.
    pid_t m_pid = -1;
    int m_stdout = -1;
    int m_status = -1;
    std::string m_path;
    std::string m_stderrPath;
};

} // namespace simtest
