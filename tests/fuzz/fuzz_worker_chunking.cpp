// The worker's receive rule under random arrival patterns: bytes are written in
// chunks and pauses taken from the input into one side of a pseudo-terminal, the
// real CThreadCom reads the other side, and what it delivered is checked against
// a model of the rule: a delivery once 37 or more bytes are waiting, at most 100
// per delivery, one delivery per arrival, the rest waiting for the next arrival;
// nothing lost, duplicated or reordered.
//
// How the kernel groups the written bytes into arrivals depends on timing, so
// the model asks whether some grouping explains what was delivered:
// - loose: arrivals may split anywhere. Never wrong about a correct worker, and
//   catches sizes, thresholds, losses, duplicates and missing deliveries.
// - strict: arrivals are whole writes or runs of them. A pseudo-terminal hands a
//   small write over in one piece, so this also catches a remainder delivered
//   without a new arrival. A rare split under load could fail it, so a strict
//   failure counts only when it repeats on every try.
//
// Input: pairs of bytes, (chunk size, pause); at most 48 chunks and 800 bytes.

#include "CThreadCom.h"
#include "LineSettings.h"

#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kThreshold = 37;
constexpr std::size_t kLargest = 100;
constexpr std::size_t kMaxChunks = 48;
constexpr std::size_t kMaxBytes = 800; // well below the worker's 2048-byte queue

class Recorder : public CSerialOwner {
public:
    LRESULT SendMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override
    {
        const auto* p = reinterpret_cast<const std::uint8_t*>(wParam);
        std::lock_guard lock(m_mutex);
        if (msg != WM_SERIAL_RECEIVED || p == nullptr || lParam <= 0)
            m_odd = true;
        else
            m_chunks.emplace_back(p, p + lParam);
        ++m_version;
        return 0;
    }
    bool PostMessage(unsigned, WPARAM wParam, LPARAM) override
    {
        delete[] reinterpret_cast<std::uint8_t*>(wParam);
        return true;
    }
    void MessageBox(const std::string& text) override
    {
        std::fprintf(stderr, "worker chunking: box \"%s\"\n", text.c_str());
        std::abort();
    }

    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_chunks.clear();
        m_odd = false;
        ++m_version;
    }
    std::uint64_t Version()
    {
        std::lock_guard lock(m_mutex);
        return m_version;
    }
    std::vector<std::vector<std::uint8_t>> Chunks(bool& odd)
    {
        std::lock_guard lock(m_mutex);
        odd = m_odd;
        return m_chunks;
    }

private:
    std::mutex m_mutex;
    std::vector<std::vector<std::uint8_t>> m_chunks;
    bool m_odd = false;
    std::uint64_t m_version = 0;
};

// One pseudo-terminal and one worker for the whole run; the port is opened
// afresh for every input, which starts the worker's queue empty.
struct Rig {
    int master = -1, slave = -1;
    std::string path;
    CThreadCom* worker = nullptr;
    Recorder owner;

    Rig()
    {
        char name[128];
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
            std::perror("openpty");
            std::abort();
        }
        path = name;
        worker = CThreadCom::BeginThread();
        if (!worker)
            std::abort();
    }
};

Rig& TheRig()
{
    static Rig* rig = new Rig; // lives for the whole process, like the fuzzer
    return *rig;
}

std::uint8_t ByteAt(std::size_t pos)
{
    // Not periodic over the lengths used, so a shifted or repeated run shows.
    return static_cast<std::uint8_t>((pos * 2654435761u) >> 13);
}

// Can some grouping of the bytes into arrivals produce the deliveries? Cuts
// between arrivals may fall at the positions in `cuts` (sorted, ending at total).
bool Explains(const std::vector<std::size_t>& cuts, const std::vector<std::size_t>& sizes)
{
    const std::size_t n = cuts.size(), k = sizes.size();
    std::vector<std::size_t> delivered(k + 1, 0);
    for (std::size_t j = 0; j < k; ++j)
        delivered[j + 1] = delivered[j] + sizes[j];
    // reach[c][j]: the first c cut positions have arrived (c = 0: none) and j deliveries made.
    std::vector<std::vector<char>> reach(n + 1, std::vector<char>(k + 1, 0));
    reach[0][0] = 1;
    for (std::size_t c = 0; c < n; ++c) {
        const std::size_t from = c == 0 ? 0 : cuts[c - 1];
        for (std::size_t j = 0; j <= k; ++j) {
            if (!reach[c][j] || from < delivered[j])
                continue;
            // The next arrival ends at cut c2.
            for (std::size_t c2 = c; c2 < n; ++c2) {
                const std::size_t queued = cuts[c2] - delivered[j];
                if (queued < kThreshold) {
                    reach[c2 + 1][j] = 1;
                } else {
                    if (j < k && sizes[j] == std::min(queued, kLargest))
                        reach[c2 + 1][j + 1] = 1;
                    if (queued >= kLargest && (j >= k || sizes[j] != kLargest))
                        break; // larger arrivals cannot be explained either
                }
            }
        }
    }
    return reach[n][k] != 0;
}

struct Outcome {
    bool loose = false, strict = false;
    std::string why;
};

Outcome Judge(const std::vector<std::uint8_t>& stream, const std::vector<std::size_t>& writes,
              const std::vector<std::vector<std::uint8_t>>& chunks, bool odd)
{
    Outcome o;
    if (odd) {
        o.why = "a delivery with another message, no bytes or no buffer";
        return o;
    }
    std::vector<std::size_t> sizes;
    std::size_t pos = 0;
    for (const auto& c : chunks) {
        if (c.size() < kThreshold || c.size() > kLargest) {
            o.why = "a delivery of " + std::to_string(c.size()) + " bytes";
            return o;
        }
        if (pos + c.size() > stream.size()) {
            o.why = "more bytes delivered than written";
            return o;
        }
        for (std::size_t i = 0; i < c.size(); ++i)
            if (c[i] != stream[pos + i]) {
                o.why = "delivered bytes differ from the written ones at " + std::to_string(pos + i);
                return o;
            }
        pos += c.size();
        sizes.push_back(c.size());
    }
    std::vector<std::size_t> every(stream.size());
    for (std::size_t i = 0; i < every.size(); ++i)
        every[i] = i + 1;
    std::vector<std::size_t> whole;
    std::size_t end = 0;
    for (auto w : writes)
        whole.push_back(end += w);
    o.loose = Explains(every, sizes);
    o.strict = o.loose && Explains(whole, sizes);
    if (!o.loose)
        o.why = "no grouping of the arrivals explains the deliveries";
    else if (!o.strict)
        o.why = "only arrivals split inside a write explain the deliveries";
    return o;
}

std::string Describe(const std::vector<std::size_t>& writes,
                     const std::vector<std::vector<std::uint8_t>>& chunks)
{
    std::string s = "written:";
    for (auto w : writes)
        s += " " + std::to_string(w);
    s += "; delivered:";
    for (const auto& c : chunks)
        s += " " + std::to_string(c.size());
    return s;
}

Outcome RunOnce(Rig& rig, const std::vector<std::size_t>& writes,
                const std::vector<int>& pausesUs, const std::vector<std::uint8_t>& stream,
                std::vector<std::vector<std::uint8_t>>& chunks)
{
    const DCB dcb = EvenParity9600();
    rig.owner.Clear();
    if (!rig.worker->OpenPort(rig.path, dcb, &rig.owner, WM_SERIAL_SENT, WM_SERIAL_RECEIVED)) {
        std::fprintf(stderr, "worker chunking: cannot open %s\n", rig.path.c_str());
        std::abort();
    }

    std::size_t pos = 0;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        std::size_t done = 0;
        while (done < writes[i]) {
            const ssize_t n = write(rig.master, stream.data() + pos + done, writes[i] - done);
            if (n <= 0) {
                std::perror("worker chunking: write");
                std::abort();
            }
            done += static_cast<std::size_t>(n);
        }
        pos += writes[i];
        if (pausesUs[i] > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(pausesUs[i]));
    }

    // Quiet: the line's queue is empty and no delivery has come for a while. A
    // worker that owes a delivery gets up to a second before the model decides.
    Outcome outcome;
    bool odd = false;
    const auto deadline = Clock::now() + 1s;
    auto lastVersion = rig.owner.Version();
    auto lastChange = Clock::now();
    for (;;) {
        std::this_thread::sleep_for(500us);
        int waiting = 0;
        ioctl(rig.slave, FIONREAD, &waiting);
        const auto version = rig.owner.Version();
        if (version != lastVersion || waiting > 0) {
            lastVersion = version;
            lastChange = Clock::now();
            continue;
        }
        if (Clock::now() - lastChange < 3ms)
            continue;
        chunks = rig.owner.Chunks(odd);
        outcome = Judge(stream, writes, chunks, odd);
        if (outcome.loose || Clock::now() > deadline)
            break;
    }
    rig.worker->ClosePort();
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const int kPauses[] = {0, 50, 300, 2000}; // microseconds
    std::vector<std::size_t> writes;
    std::vector<int> pauses;
    std::size_t total = 0;
    for (std::size_t i = 0; i + 1 < size && writes.size() < kMaxChunks; i += 2) {
        const std::size_t chunk = 1 + data[i] % 160;
        if (total + chunk > kMaxBytes)
            break;
        writes.push_back(chunk);
        pauses.push_back(kPauses[data[i + 1] % 4]);
        total += chunk;
    }
    if (writes.empty())
        return 0;
    std::vector<std::uint8_t> stream(total);
    for (std::size_t i = 0; i < total; ++i)
        stream[i] = ByteAt(i);

    Rig& rig = TheRig();
    std::vector<std::vector<std::uint8_t>> chunks;
    Outcome outcome;
    for (int attempt = 0; attempt < 3; ++attempt) {
        outcome = RunOnce(rig, writes, pauses, stream, chunks);
        if (!outcome.loose) {
            std::fprintf(stderr, "worker chunking: %s\n  %s\n", outcome.why.c_str(),
                         Describe(writes, chunks).c_str());
            std::abort();
        }
        if (outcome.strict)
            return 0;
    }
    std::fprintf(stderr, "worker chunking: %s, on every try\n  %s\n", outcome.why.c_str(),
                 Describe(writes, chunks).c_str());
    std::abort();
}
