// Round trip of the module query (read input registers 0..15 of slave 1) against
// ktq-sim on a pseudo-terminal: our worker and codec, and libmodbus on a second
// simulator, round for round. Prints a summary on stderr and the bench rows on stdout, the ratio
// line last. With --modbus-tcp, the same through the simulators' Modbus TCP side over
// loopback, as through a gateway, and the time from connecting to the first values.
//
//   bench_roundtrip [--rounds N] [--warmup N] [--modbus-tcp]

#include "FactoryLine.h"
#include "modbus/modbusRTU.h"
#include "RecordingOwner.h"
#include "serial/CThreadCom.h"
#include "WorkerOpen.h"

#include <modbus.h>

#include <algorithm>
#include <optional>
#include <type_traits>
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
    // Forks the simulator and blocks until its opening lines have arrived. If the exec fails, the
    // child's exit closes the pipe, the path stays empty and the result is false.
    bool Start(bool modbusTcp)
    {
        int out[2];
        if (pipe(out) != 0)
            return false;
        m_pid = fork();
        if (m_pid < 0)
            return false;
        if (m_pid == 0) {
            // Once stdout is the pipe, both original descriptors go, leaving stdout as the child's
            // one write end.
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            if (modbusTcp)
                execl(KTQ_SIM_PATH, KTQ_SIM_PATH, "--no-publish", "--modbus-tcp", "0", static_cast<char*>(nullptr));
            else
                execl(KTQ_SIM_PATH, KTQ_SIM_PATH, "--no-publish", static_cast<char*>(nullptr));
            // _exit skips the exit handlers and stdio buffers copied from the parent, which exit
            // would run and flush a second time.
            _exit(127);
        }
        // With the parent's copy of the write end left open, the reads below would never see end
        // of file if the child died early.
        close(out[1]);
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            m_path += c;
        // Then the network side's endpoint.
        while (modbusTcp && read(out[0], &c, 1) == 1 && c != '\n')
            m_endpoint += c;
        close(out[0]); // ktq-sim prints nothing more to stdout
        return !m_path.empty() && (!modbusTcp || !m_endpoint.empty());
    }
    // The test on m_pid matters: kill with -1 would signal every process this user may signal. The
    // wait reaps the child and blocks until it has ended.
    ~Simulator()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& Path() const { return m_path; }
    // modbus-tcp://127.0.0.1:PORT
    const std::string& Endpoint() const { return m_endpoint; }
    int TcpPort() const { return std::atoi(m_endpoint.c_str() + m_endpoint.rfind(':') + 1); }

private:
    pid_t m_pid = -1;
    std::string m_path, m_endpoint;
};

struct Stats {
    double median = 0, p99 = 0;
    int failures = 0;
};

// An even count averages the middle two: for 300 values, indexes 149 and 150. The 99th
// percentile's rank is (29700 + 99) / 100 = 297, index 296. An empty list leaves both at 0 and
// keeps the failure count.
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
        m_worker->SetPortName(path);
        return OpenOn(*m_worker, At(path), EvenParity9600(), m_owner.Sink());
    }
    // Runs before the members are destroyed, so m_owner still exists while the worker closes the
    // port and ends its thread. The worker is deleted last.
    ~Ours()
    {
        if (m_worker) {
            m_worker->ClosePort();
            m_worker->EndThread(std::chrono::milliseconds(2000));
            delete m_worker;
        }
    }
    // One request and its checked reply. Sixteen registers of two bytes make the eight 32-bit
    // values.
    bool Round()
    {
        std::uint8_t frame[8];
        std::uint8_t length = 0;
        m_codec.packReadInputRegisters(frame, length, 1, 0, 16);
        m_worker->SendRequest(frame, length, ReadReplyExpectation(1, std::chrono::milliseconds(1000)));
        std::uint32_t values[8];
        // When no reply comes within the second, the && stops here, so what m_reply holds from an
        // earlier round is not checked as if it were new.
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
    // A port above 0 chooses TCP and leaves `path` unused; otherwise it is RTU at 9600 8E1. On
    // failure the context stays in m_ctx for the destructor to free.
    bool Open(const std::string& path, int tcpPort)
    {
        m_ctx = tcpPort > 0 ? modbus_new_tcp("127.0.0.1", tcpPort) : modbus_new_rtu(path.c_str(), 9600, 'E', 8, 1);
        if (!m_ctx)
            return false;
        modbus_set_slave(m_ctx, 1);
        // One second, the same limit as our side's, so a lost reply costs both clients alike.
        modbus_set_response_timeout(m_ctx, 1, 0);
        if (modbus_connect(m_ctx) != 0) {
            std::fprintf(stderr, "bench_roundtrip: libmodbus: %s\n", modbus_strerror(errno));
            return false;
        }
        m_connected = true;
        return true;
    }
    // modbus_free releases the context without closing the connection, so the close comes first,
    // and just when the connect succeeded.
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
        // libmodbus returns the number of registers read, or -1 on an error, so anything but 16 is
        // a failed round.
        return modbus_read_input_registers(m_ctx, 0, 16, regs) == 16;
    }

private:
    modbus_t* m_ctx = nullptr;
    bool m_connected = false;
};

// Warm-up rounds run in full but leave no trace, failures included. A failed round is counted, not
// timed, so a one-second timeout does not stretch the percentiles.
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

// From asking for the connection to the first values in hand, `rounds` times; the
// median in ms.
template <class Client> double ConnectToValues(const Simulator& sim, int rounds)
{
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        // A new client each pass, destroyed at the end of it after the time is taken: closing is
        // not measured, and the simulator is free for the next connection.
        Client client;
        const auto t0 = Clock::now();
        bool ok;
        // The two Open signatures differ, so the choice must be made at compile time; an ordinary
        // if would have to compile both calls for each client.
        if constexpr (std::is_same_v<Client, Ours>)
            ok = client.Open(sim.Endpoint()) && client.Round();
        else
            ok = client.Open(sim.Path(), sim.TcpPort()) && client.Round();
        if (ok)
            ms.push_back(Ms(Clock::now() - t0).count());
    }
    return Summarise(ms, 0).median;
}

} // namespace

int main(int argc, char** argv)
{
    // The defaults. A count that is not a number reads as 0, which becomes 1 round or 0 warm-up
    // rounds, and an option with no value after it is ignored.
    int rounds = 300, warmup = 20;
    bool modbusTcp = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--modbus-tcp") == 0)
            modbusTcp = true;
        else if (i + 1 < argc && std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (i + 1 < argc && std::strcmp(argv[i], "--warmup") == 0)
            warmup = std::max(0, std::atoi(argv[++i]));
    }

    // Two simulators, so neither client finds the other's leftovers on its line.
    Simulator simOurs, simTheirs;
    if (!simOurs.Start(modbusTcp) || !simTheirs.Start(modbusTcp)) {
        std::fprintf(stderr, "bench_roundtrip: cannot start %s\n", KTQ_SIM_PATH);
        return 1;
    }
    std::optional<double> connectOurs, connectTheirs;
    {
        Ours ours_;
        Theirs theirs_;
        // Our worker takes the endpoint through the same Open as a pty path, while libmodbus needs
        // the port number, with 0 meaning the pty.
        if (!ours_.Open(modbusTcp ? simOurs.Endpoint() : simOurs.Path()) ||
            !theirs_.Open(simTheirs.Path(), modbusTcp ? simTheirs.TcpPort() : 0)) {
            std::fprintf(stderr, "bench_roundtrip: cannot open the simulators' lines\n");
            return 1;
        }
        // Rounds alternate, so both clients see the same load on the machine.
        std::vector<double> oursMs, theirsMs;
        int oursFailed = 0, theirsFailed = 0;
        // With the defaults this is 320 passes, of which those from i = 20 on are kept.
        for (int i = 0; i < warmup + rounds; ++i) {
            Time(ours_, i >= warmup, oursMs, oursFailed);
            Time(theirs_, i >= warmup, theirsMs, theirsFailed);
        }
        // Past this point both medians come from real rounds, so the ratio has something to divide
        // by.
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
        if (modbusTcp) {
            std::printf("Modbus TCP round trip ours\t%.3f ms median, %.3f ms p99\t%d rounds (%d failed): read of "
                        "16 input registers through ktq-sim's Modbus TCP side over loopback\n",
                        ours.median, ours.p99, rounds, ours.failures);
            std::printf("Modbus TCP round trip libmodbus\t%.3f ms median, %.3f ms p99\t%d rounds (%d failed): "
                        "modbus_new_tcp, the same server kind\n",
                        theirs.median, theirs.p99, rounds, theirs.failures);
            std::printf("Modbus TCP round trip vs libmodbus\tratio %.2f\tgoal <= 1.0\n", ratio);
        } else {
            std::printf("round trip ours\t%.3f ms median, %.3f ms p99\t%d rounds (%d failed): read of 16 "
                        "input registers, CThreadCom + modbusRTU, ktq-sim on a pseudo-terminal\n",
                        ours.median, ours.p99, rounds, ours.failures);
            std::printf("round trip libmodbus\t%.3f ms median, %.3f ms p99\t%d rounds (%d failed): "
                        "modbus_read_input_registers, ktq-sim on a pseudo-terminal\n",
                        theirs.median, theirs.p99, rounds, theirs.failures);
            // At 9600 baud an 8E1 character is 11 bits, 1.146 ms: 8 request bytes take 9.2 ms, 37
            // reply bytes 42.4 ms and 3.5 characters 4.0 ms, and 9.2 + 42.4 + 2 * 4.0 = 59.6.
            std::printf("wire time at 9600 8E1 (reference)\t59.6 ms\trequest 9.2 + reply 42.4 + two "
                        "3.5-char gaps 4.0 each\n");
            std::printf("our overhead above the wire\t%.3f ms median\ta pseudo-terminal has no wire and no "
                        "baud rate, so the whole pty round trip is software overhead (ours + simulator); "
                        "on a 9600 line expect about %.1f ms\n",
                        ours.median, 59.6 + ours.median);
            std::printf("round trip vs libmodbus: ours %.3f ms, libmodbus %.3f ms, ratio %.2f\n", ours.median,
                        theirs.median, ratio);
            // The pty run ends here; connect times are measured over Modbus TCP alone.
            return 0;
        }
    }
    // Both connections above are closed: the simulators take one client at a time.
    connectOurs = ConnectToValues<Ours>(simOurs, 20);
    connectTheirs = ConnectToValues<Theirs>(simTheirs, 20);
    std::printf("Modbus TCP connect to first values\tours %.3f ms, libmodbus %.3f ms (median)\tconnect "
                "(name lookup and connect off the caller's thread for ours) and one read, 20 times\n",
                *connectOurs, *connectTheirs);
    return 0;
}
