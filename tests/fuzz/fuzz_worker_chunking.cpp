// The real worker under random arrival patterns: bytes are written in chunks and
// pauses taken from the input into one side of a pseudo-terminal, the real
// CThreadCom reads the other side, and requests are started (SendRequest) at
// points the input chooses, the chunks after them playing the device's answer.
//
// When the kernel hands the bytes over, and so where frames end and whether a
// reply beats its deadline, depends on the machine's timing; the exact rules are
// checked on a virtual clock by fuzz_reply_framer. Here only what holds whatever
// the timing is checked, so a failure is never the scheduler's doing:
// - nothing duplicated or reordered, and nothing lost but a flood's middle: the
//   delivered bytes, joined, are the written ones (the worker reads no more than its
//   queue has room for, and a pseudo-terminal holds back the writer rather than
//   drop, so this holds even when a slow window makes the worker fall behind),
//   except that stray bytes may skip ahead while a flood's worth (more than any
//   reply) was waiting; the last byte written is always told;
// - every delivery holds 1 to 100 bytes; no reply without bytes;
// - a reply or missing reply only after a request started and at most one per
//   request; a missing reply not before the request's first-byte time or
//   deadline, and never once bytes written after the request have been
//   delivered (those are read after it starts, so they would be its reply);
// - the last request is answered, and every request was reported as sent;
// - no message the worker does not send (the device never vanishes here).
//
// Input: pairs of bytes, one chunk each: (size and content, pause and request
// options); at most 48 chunks and about a quarter second of pauses and waits.

#include "FactoryLine.h"
#include "Pty.h"
#include "serial/CThreadCom.h"
#include "WorkerOpen.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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

constexpr std::size_t kLargest = 100;       // the largest delivery
constexpr std::size_t kFloodRead = 1024;    // waiting at once outside a request: a flood, dropped in bulk
constexpr std::size_t kMaxChunks = 48;
constexpr auto kBudget = 250ms;             // planned pauses and waits per input
const std::vector<std::uint8_t> kHeader = {0x01, 0x04, 0x20};
constexpr std::size_t kReplyLength = 37;
const std::vector<std::uint8_t> kRequest = {0x01, 0x04, 0x00, 0x00, 0x00, 0x10, 0xF1, 0xC6};

struct Request {
    Clock::time_point called;  // just before SendRequest
    std::size_t writtenBefore; // bytes written before it
    Clock::duration earliestNoReply;
};

// Records every delivery and judges it at once, against what the harness has
// written and requested so far.
class Owner : public LineEvents {
public:
    bool Deliver(LineEvent event) override
    {
        if (const auto* sent = std::get_if<LineSent>(&event)) {
            std::lock_guard lock(m_mutex);
            if (sent->wire != kRequest)
                Fail("a sent frame without the request's bytes");
            ++m_sent;
            return true;
        }
        if (std::holds_alternative<LineGone>(event)) {
            std::lock_guard lock(m_mutex);
            Fail("the line's end while the device is still there");
            return true;
        }
        const auto now = Clock::now();
        {
            std::lock_guard lock(m_mutex);
            if (const auto* reply = std::get_if<LineReply>(&event))
                Judge(Told::Reply, reply->bytes, now);
            else if (const auto* stray = std::get_if<LineStray>(&event))
                Judge(Told::Stray, stray->bytes, now);
            else
                Judge(Told::NoReply, {}, now);
            ++m_version;
        }
        m_changed.notify_all();
        const auto delay = std::chrono::microseconds(m_delayUs.load());
        if (delay.count() > 0)
            std::this_thread::sleep_for(delay); // a busy window
        return true;
    }

    void Start(const std::vector<std::uint8_t>* stream)
    {
        std::lock_guard lock(m_mutex);
        m_stream = stream;
        m_written = m_delivered = m_answered = m_answeredAfterLast = m_sent = 0;
        m_requests.clear();
        m_log.clear();
        m_why.clear();
        m_delayUs = 0;
    }
    void Wrote(std::size_t count)
    {
        std::lock_guard lock(m_mutex);
        m_written += count;
    }
    void Requesting(Clock::duration earliestNoReply)
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back({Clock::now(), m_written, earliestNoReply});
        m_answeredAfterLast = 0;
        m_log += " [request]";
    }
    void SetDelay(std::chrono::microseconds d) { m_delayUs = d.count(); }

    // Until the last request is answered or `until` passes.
    void WaitForAnswer(Clock::time_point until)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_until(lock, until, [&] { return m_answeredAfterLast > 0; });
    }
    // Until everything written is delivered and the last request answered.
    void WaitForAll(Clock::time_point until)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_until(lock, until, [&] { return Complete(); });
    }
    std::uint64_t Version()
    {
        std::lock_guard lock(m_mutex);
        return m_version;
    }
    // The first broken rule, empty when none; and what happened.
    std::string Verdict(std::string& log)
    {
        std::lock_guard lock(m_mutex);
        log = m_log;
        if (m_why.empty() && !Complete())
            return m_delivered != m_written
                       ? "delivered " + std::to_string(m_delivered) + " of " + std::to_string(m_written) + " bytes"
                       : "the last request was never answered";
        if (m_why.empty() && m_sent != m_requests.size())
            return std::to_string(m_sent) + " requests reported sent of " + std::to_string(m_requests.size());
        return m_why;
    }

private:
    bool Complete() const
    {
        return m_delivered == m_written && (m_requests.empty() || m_answeredAfterLast > 0);
    }
    void Fail(const std::string& why)
    {
        if (m_why.empty())
            m_why = why;
    }

    enum class Told { Reply, Stray, NoReply };

    void Judge(Told told, const std::vector<std::uint8_t>& bytes, Clock::time_point now)
    {
        const std::uint8_t* p = bytes.data();
        const auto count = static_cast<long>(bytes.size());
        if (told == Told::NoReply) {
            m_log += " none";
            Answer("no reply");
            if (m_requests.empty())
                return;
            // Its request is one not yet answered; the earliest of them bounds its time.
            Clock::time_point earliest = Clock::time_point::max();
            for (std::size_t j = m_answered - 1; j < m_requests.size(); ++j)
                earliest = std::min(earliest, m_requests[j].called + m_requests[j].earliestNoReply);
            if (now < earliest)
                Fail("no reply before the first-byte time or deadline");
            // Bytes written after the newest request are read after it started.
            if (m_delivered > m_requests.back().writtenBefore)
                Fail("no reply after bytes of the request's reply were delivered");
            return;
        }
        const bool reply = told == Told::Reply;
        m_log += (reply ? " reply " : " stray ") + std::to_string(count);
        if (count <= 0 || static_cast<std::size_t>(count) > kLargest) {
            Fail("a delivery of " + std::to_string(count) + " bytes");
            if (count <= 0)
                return;
        }
        const auto n = static_cast<std::size_t>(count);
        const auto at = [&](std::size_t pos) { return m_stream->begin() + static_cast<std::ptrdiff_t>(pos); };
        if (m_delivered + n > m_written) {
            Fail("more bytes delivered than written");
        } else if (!std::equal(p, p + n, at(m_delivered))) {
            // A flood's batch: its tail, further on in the stream.
            std::size_t skipTo = m_written;
            if (!reply && m_written - m_delivered >= kFloodRead)
                for (std::size_t q = m_delivered + 1; q + n <= m_written; ++q)
                    if (std::equal(p, p + n, at(q))) {
                        skipTo = q;
                        break;
                    }
            if (skipTo == m_written)
                Fail("delivered bytes differ from the written ones after " + std::to_string(m_delivered));
            else
                m_delivered = skipTo;
        }
        m_delivered += n;
        if (reply)
            Answer("a reply");
    }

    void Answer(const char* what)
    {
        ++m_answered;
        ++m_answeredAfterLast;
        if (m_answered > m_requests.size())
            Fail(std::string(what) + " without a request of its own");
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    const std::vector<std::uint8_t>* m_stream = nullptr;
    std::size_t m_written = 0, m_delivered = 0, m_answered = 0, m_answeredAfterLast = 0, m_sent = 0;
    std::vector<Request> m_requests;
    std::string m_log;
    std::string m_why;
    std::uint64_t m_version = 0;
    std::atomic<long> m_delayUs{0};
};

// One pseudo-terminal and one worker for the whole run; the port is opened
// afresh for every input, which starts the worker's queue empty.
struct Rig {
    Pty pty;
    CThreadCom* worker = nullptr;
    Owner owner;

    Rig()
    {
        if (pty.path.empty()) {
            std::perror("worker chunking: openpty");
            std::abort();
        }
        // The requests the worker writes are read off and dropped without waiting.
        fcntl(pty.master, F_SETFL, fcntl(pty.master, F_GETFL) | O_NONBLOCK);
        worker = CThreadCom::BeginThread();
        if (!worker)
            std::abort();
    }
    void DropRequests() const
    {
        std::uint8_t buffer[512];
        while (read(pty.master, buffer, sizeof buffer) > 0) {
        }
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

struct Chunk {
    std::size_t size;
    std::chrono::microseconds pause;
    bool request;         // SendRequest before the chunk is written
    bool waitForAnswer;   // and the chunk only once it is answered (or given up on)
    bool slowOwner;       // the window takes a while over each delivery
    ReplyFramer::Expectation expect;
};

std::string Describe(const std::vector<Chunk>& chunks)
{
    std::string s;
    for (const auto& c : chunks) {
        if (c.request)
            s += " [request " + std::to_string(c.expect.firstByte.count()) + "/" +
                 std::to_string(c.expect.deadline.count()) + "us" + (c.waitForAnswer ? ", answered" : "") + "]";
        s += " " + std::to_string(c.size) + (c.slowOwner ? "s" : "") + "+" + std::to_string(c.pause.count()) + "us";
    }
    return s;
}

void Write(const Rig& rig, const std::uint8_t* data, std::size_t count)
{
    std::size_t done = 0;
    const auto giveUp = Clock::now() + 2s;
    while (done < count) {
        const ssize_t n = write(rig.pty.master, data + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN && Clock::now() < giveUp) {
            std::this_thread::sleep_for(100us); // the line is full until the worker reads
        } else {
            std::perror("worker chunking: write");
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Below and above the frame-end silence at 9600 baud (4 ms).
    static const std::chrono::microseconds kPauses[] = {0us, 100us, 1000us, 6000us};
    static const std::chrono::microseconds kDeadlines[] = {3ms, 10ms, 25ms, 25ms};

    // Decoding: the chunks, their bytes (a reply-like chunk continues the reply
    // the last request expects, header first), and a plan within the budget.
    std::vector<Chunk> chunks;
    std::vector<std::uint8_t> stream;
    std::size_t replyPos = 0;
    std::chrono::microseconds planned{0};
    for (std::size_t i = 0; i + 1 < size && chunks.size() < kMaxChunks; i += 2) {
        const std::uint8_t a = data[i], b = data[i + 1];
        Chunk c;
        c.size = 1 + (a & 0x7F);
        c.pause = kPauses[b & 3];
        c.request = (b & 4) != 0;
        c.waitForAnswer = c.request && (b & 8) != 0;
        c.slowOwner = (b & 0x80) != 0;
        if (c.request) {
            c.expect.length = kReplyLength;
            c.expect.header = kHeader;
            c.expect.deadline = kDeadlines[(b >> 4) & 3];
            c.expect.firstByte = (b & 0x40) ? 2ms : 0ms;
            replyPos = 0;
        }
        planned += c.pause + (c.waitForAnswer ? c.expect.deadline : 0us);
        if (planned > kBudget)
            break;
        for (std::size_t k = 0; k < c.size; ++k, ++replyPos) {
            const std::size_t pos = stream.size();
            stream.push_back((a & 0x80) && replyPos < kHeader.size() ? kHeader[replyPos] : ByteAt(pos));
        }
        chunks.push_back(c);
    }
    if (chunks.empty())
        return 0;

    Rig& rig = TheRig();
    rig.owner.Start(&stream);
    if (!OpenOn(*rig.worker, At(rig.pty.path), EvenParity9600(),
                std::shared_ptr<LineEvents>(&rig.owner, [](LineEvents*) {}))) {
        std::fprintf(stderr, "worker chunking: cannot open %s\n", rig.pty.path.c_str());
        std::abort();
    }

    std::size_t pos = 0;
    Clock::time_point lastDeadline = Clock::now();
    for (const Chunk& c : chunks) {
        rig.owner.SetDelay(c.slowOwner ? 2000us : 0us);
        if (c.request) {
            const auto earliest = c.expect.firstByte > 0us ? std::min(c.expect.firstByte, c.expect.deadline)
                                                           : c.expect.deadline;
            rig.owner.Requesting(earliest);
            if (!rig.worker->SendRequest(kRequest.data(), static_cast<std::uint32_t>(kRequest.size()), c.expect)) {
                std::fprintf(stderr, "worker chunking: SendRequest failed: %s\n", rig.worker->GetError().c_str());
                std::abort();
            }
            lastDeadline = Clock::now() + c.expect.deadline;
            if (c.waitForAnswer)
                rig.owner.WaitForAnswer(lastDeadline + 50ms);
        }
        rig.owner.Wrote(c.size);
        Write(rig, stream.data() + pos, c.size);
        pos += c.size;
        if (c.pause > 0us)
            std::this_thread::sleep_for(c.pause);
        rig.DropRequests();
    }
    rig.owner.SetDelay(0us);

    // Until everything is delivered and the last request answered (a second at
    // most), then a little longer than a frame-end silence for anything extra.
    rig.owner.WaitForAll(std::max(Clock::now(), lastDeadline) + 1s);
    const auto settled = Clock::now() + 1s; // bounded even if deliveries never stop
    for (auto version = rig.owner.Version(); Clock::now() < settled;) {
        std::this_thread::sleep_for(6ms);
        const auto now = rig.owner.Version();
        if (now == version)
            break;
        version = now;
    }
    rig.worker->ClosePort();
    rig.DropRequests();

    std::string log;
    const std::string why = rig.owner.Verdict(log);
    if (!why.empty()) {
        std::fprintf(stderr, "worker chunking: %s\n  written:%s\n  delivered:%s\n", why.c_str(),
                     Describe(chunks).c_str(), log.c_str());
        std::abort();
    }
    return 0;
}
