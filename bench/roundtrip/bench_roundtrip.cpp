// Round trip of the module query (read input registers 0..15 of slave 1) against
// ktq-sim on a pseudo-terminal: our worker and codec, and libmodbus on a second
// simulator, round for round. Prints a summary on stderr and the bench rows on stdout, the ratio
// line last.
//
//   bench_roundtrip [--rounds N] [--warmup N]

#include "CThreadCom.h"
#include "LineSettings.h"
#include "RecordingOwner.h"
#include "modbusRTU.h"

#include <modbus.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

// One simulator process; its first stdout line is the pty path.
class Simulator {
public:
    bool Start()
    {
        int out[2];
        if (pipe(out) != 0)
            return false;
        m_pid = fork();
        if (m_pid < 0)
            return false;
        if (m_pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execl(KTQ_SIM_PATH, KTQ_SIM_PATH, "--no-publish", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            m_path += c;
        close(out[0]); // ktq-sim prints nothing more to stdout
        return !m_path.empty();
    }
    ~Simulator()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& Path() const { return m_path; }

private:
    pid_t m_pid = -1;
    std::string m_path;
};

struct Stats {
    double median = 0, p99 = 0;
    int failures = 0;
};

Stats Summarise(std::vector<double> ms, int failures)
{
    Stats s;
    s.failures = failures;
    if (ms.empty())
        return s;
    std::sort(ms.begin(), ms.end());
    const std::size_t n = ms.size();
    s.median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    // Nearest rank.
    const std::size_t rank = (99 * n + 99) / 100;
    s.p99 = ms[std::min(n, std::max<std::size_t>(rank, 1)) - 1];
    return s;
}

// Our side: the worker on its own thread delivers to the measuring thread.
class Ours {
public:
    bool Open(const std::string& path)
    {
        m_worker = CThreadCom::BeginThread();
        if (!m_worker)
            return false;
        const DCB dcb = EvenParity9600();
        m_worker->SetPortName(path);
        return m_worker->OpenPort(path, dcb, &m_owner, WM_SERIAL_SENT, WM_SERIAL_RECEIVED);
    }
    ~Ours()
    {
        if (m_worker) {
            m_worker->ClosePort();
            m_worker->EndThread(std::chrono::milliseconds(2000));
            delete m_worker;
        }
    }
    bool Round()
    {
        std::uint8_t frame[8];
        std::uint8_t length = 0;
        m_codec.packReadInputRegisters(frame, length, 1, 0, 16);
        m_worker->SendRequest(frame, length, ReadReplyExpectation(1, std::chrono::milliseconds(1000)));
        std::uint32_t values[8];
        return m_owner.Take(m_reply, std::chrono::milliseconds(1000)) &&
               m_codec.checkReadReply(m_reply.data(), static_cast<std::uint32_t>(m_reply.size()), 1,
                                      0x04, values) == 0;
    }

private:
    RecordingOwner m_owner; // hands each reply to the measuring thread
    CThreadCom* m_worker = nullptr;
    const modbusRTU m_codec;
    std::vector<std::uint8_t> m_reply;
};

class Theirs {
public:
    bool Open(const std::string& path)
    {
        m_ctx = modbus_new_rtu(path.c_str(), 9600, 'E', 8, 1);
        if (!m_ctx)
            return false;
        modbus_set_slave(m_ctx, 1);
        modbus_set_response_timeout(m_ctx, 1, 0);
        if (modbus_connect(m_ctx) != 0) {
            std::fprintf(stderr, "bench_roundtrip: libmodbus: %s\n", modbus_strerror(errno));
            return false;
        }
        m_connected = true;
        return true;
    }
    ~Theirs()
    {
        if (m_connected)
            modbus_close(m_ctx);
        if (m_ctx)
            modbus_free(m_ctx);
    }
    bool Round()
    {
        std::uint16_t regs[16];
        return modbus_read_input_registers(m_ctx, 0, 16, regs) == 16;
    }

private:
    modbus_t* m_ctx = nullptr;
    bool m_connected = false;
};

template <class Client> void Time(Client& client, bool keep, std::vector<double>& times, int& failures)
{
    const auto t0 = Clock::now();
    const bool ok = client.Round();
    const auto t1 = Clock::now();
    if (!keep)
        return;
    if (ok)
        times.push_back(Ms(t1 - t0).count());
    else
        ++failures;
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 300, warmup = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--warmup") == 0)
            warmup = std::max(0, std::atoi(argv[i + 1]));
    }

    // Two simulators, so neither client finds the other's leftovers on its line.
    Simulator simOurs, simTheirs;
    if (!simOurs.Start() || !simTheirs.Start()) {
        std::fprintf(stderr, "bench_roundtrip: cannot start %s\n", KTQ_SIM_PATH);
        return 1;
    }
    Ours ours_;
    Theirs theirs_;
    if (!ours_.Open(simOurs.Path()) || !theirs_.Open(simTheirs.Path())) {
        std::fprintf(stderr, "bench_roundtrip: cannot open the simulators' lines\n");
        return 1;
    }
    // Rounds alternate, so both clients see the same load on the machine.
    std::vector<double> oursMs, theirsMs;
    int oursFailed = 0, theirsFailed = 0;
    for (int i = 0; i < warmup + rounds; ++i) {
        Time(ours_, i >= warmup, oursMs, oursFailed);
        Time(theirs_, i >= warmup, theirsMs, theirsFailed);
    }
    if (oursMs.empty() || theirsMs.empty()) {
        std::fprintf(stderr, "bench_roundtrip: no round trip succeeded\n");
        return 1;
    }
    const Stats ours = Summarise(oursMs, oursFailed);
    const Stats theirs = Summarise(theirsMs, theirsFailed);
    const double ratio = ours.median / theirs.median;

    std::fprintf(stderr, "ours:      median %.3f ms, p99 %.3f ms, %d failed of %d\n", ours.median,
                 ours.p99, ours.failures, rounds);
    std::fprintf(stderr, "libmodbus: median %.3f ms, p99 %.3f ms, %d failed of %d\n", theirs.median,
                 theirs.p99, theirs.failures, rounds);
    std::fprintf(stderr, "ratio of medians: %.2f\n", ratio);

    std::printf("round trip ours\t%.3f ms median, %.3f ms p99\t%d rounds (%d failed): read of 16 "
                "input registers, CThreadCom + modbusRTU, ktq-sim on a pseudo-terminal\n",
                ours.median, ours.p99, rounds, ours.failures);
    std::printf("round trip libmodbus\t%.3f ms median, %.3f ms p99\t%d rounds (%d failed): "
                "modbus_read_input_registers, ktq-sim on a pseudo-terminal\n",
                theirs.median, theirs.p99, rounds, theirs.failures);
    std::printf("wire time at 9600 8E1 (reference)\t59.6 ms\trequest 9.2 + reply 42.4 + two "
                "3.5-char gaps 4.0 each\n");
    std::printf("our overhead above the wire\t%.3f ms median\ta pseudo-terminal has no wire and no "
                "baud rate, so the whole pty round trip is software overhead (ours + simulator); "
                "on a 9600 line expect about %.1f ms\n",
                ours.median, 59.6 + ours.median);
    std::printf("round trip vs libmodbus: ours %.3f ms, libmodbus %.3f ms, ratio %.2f\n", ours.median,
                theirs.median, ratio);
    return 0;
}
