// The reply framer on a virtual clock: a script of requests, arrivals and time
// steps decoded from the input, played the way the worker plays it (a Take after
// every change, and at every time NextDeadline names). Time is exact here, so the
// rules are checked exactly, against the harness's own account of what is waiting:
// - every byte taken in comes out once, in order (Begin's hand-over included);
//   a Reset drops what was waiting, nothing else does;
// - a delivery takes the whole queue, at most `largest` bytes (a whole reply that
//   begins with the header and has bytes behind it: the reply alone), and only when it is
//   due: a reply once `length` bytes are there, at a silence after a frame that is
//   no prefix of the header, or at the deadline; no reply only with nothing
//   waiting, at the deadline or the first-byte time; stray bytes at a silence or
//   once `largest` have gathered; a reply's round trip counts from its request;
// - after the Takes at a time nothing due is left behind (so a complete reply is
//   handed over at the moment its last byte arrives);
// - NextDeadline lies after that time, nothing falls due before it, and it is
//   empty exactly when nothing is waiting and no request is open: a worker
//   sleeping until then neither spins nor misses a delivery.
//
// Input: capacity, largest and gap, then operations (arrive, wait, request,
// cancel, reset) with their arguments; missing bytes read as zero.

#include "serial/ReplyFramer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace {

using Micros = ReplyFramer::Micros;
using Kind = ReplyFramer::Kind;

constexpr std::size_t kMaxOps = 400;
constexpr Micros kForever{1000000000000}; // beyond any time a script reaches

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_pos < m_size; }
    std::uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    std::uint16_t Word()
    {
        const std::uint8_t high = Byte();
        return static_cast<std::uint16_t>(high << 8 | Byte());
    }
    // 0..63 µs, ×16, ×256 or ×4096: single microseconds up to a quarter second.
    Micros Step()
    {
        const std::uint8_t b = Byte();
        return Micros{static_cast<Micros::rep>(b & 0x3F) << (4 * (b >> 6))};
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

std::string Name(Kind k)
{
    switch (k) {
    case Kind::None: return "none";
    case Kind::Reply: return "reply";
    case Kind::Stray: return "stray";
    case Kind::NoReply: return "no reply";
    }
    return "kind " + std::to_string(static_cast<int>(k));
}

// The framer beside the harness's account of what must be waiting in it.
class Harness {
public:
    Harness(std::size_t capacity, std::size_t largest, Micros gap)
        : m_framer(capacity, largest), m_capacity(capacity),
          m_largest(std::min(largest, capacity)), m_gap(gap)
    {
        m_framer.SetLine(gap, gap * 2 / 7);
    }

    Micros Now() const { return m_now; }
    std::optional<Micros> Next() const { return m_framer.NextDeadline(); }

    // Bytes read at the current time; with `take`, followed by the Takes, as the
    // loop does. Without, a request starts next, as in the worker's SendRequest.
    void Arrive(const std::vector<std::uint8_t>& bytes, bool take)
    {
        const std::size_t room = m_capacity - m_queue.size();
        Expect(m_framer.Room() == room, "Room() is not the capacity less what waits");
        const std::size_t taken = std::min(bytes.size(), room);
        m_framer.Arrive(bytes.data(), bytes.size(), m_now);
        m_queue.insert(m_queue.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
        if (taken > 0)
            m_lastByte = m_now;
        Expect(m_framer.Room() == room - taken, "Arrive took other than min(count, Room())");
        if (take)
            TakeAll();
    }

    void Begin(const ReplyFramer::Expectation& e)
    {
        const std::vector<std::uint8_t> stale = m_framer.Begin(e, m_now);
        Expect(std::equal(stale.begin(), stale.end(), m_queue.begin(), m_queue.end()),
               "Begin did not hand over exactly what was waiting");
        m_queue.clear();
        m_awaiting = true;
        m_expect = e;
        m_started = m_now;
        TakeAll();
    }

    void Cancel()
    {
        m_framer.Cancel();
        m_awaiting = false;
        TakeAll();
    }

    void Reset(Micros gap)
    {
        m_framer.Reset();
        m_framer.SetLine(gap, gap * 2 / 7);
        m_gap = gap;
        m_queue.clear();
        m_awaiting = false;
        TakeAll();
    }

    // Lets time pass to `until`, waking at every deadline on the way, as the loop does.
    void AdvanceTo(Micros until)
    {
        for (int wakes = 0;; ++wakes) {
            const auto next = m_framer.NextDeadline();
            if (!next || *next > until)
                break;
            Expect(wakes < 100000, "NextDeadline keeps the loop awake without progress");
            m_now = *next;
            TakeAll();
        }
        m_now = std::max(m_now, until);
        TakeAll();
    }

    // What the script left: everything must come out once time has run on.
    void Finish()
    {
        AdvanceTo(m_now + kForever);
        Expect(m_queue.empty() && !m_awaiting, "bytes or a request left over for ever");
    }

private:
    void Expect(bool ok, const std::string& what) const
    {
        if (ok)
            return;
        std::fprintf(stderr, "reply framer: %s\n  at %lld us: %zu waiting, last byte %lld us, %s",
                     what.c_str(), static_cast<long long>(m_now.count()), m_queue.size(),
                     static_cast<long long>(m_lastByte.count()),
                     m_awaiting ? "awaiting" : "idle");
        if (m_awaiting)
            std::fprintf(stderr, " since %lld us (length %zu, header %zu bytes, first byte %lld us, deadline %lld us)",
                         static_cast<long long>(m_started.count()), m_expect.length,
                         m_expect.header.size(), static_cast<long long>(m_expect.firstByte.count()),
                         static_cast<long long>(m_expect.deadline.count()));
        std::fprintf(stderr, "; capacity %zu, largest %zu, gap %lld us\n", m_capacity, m_largest,
                     static_cast<long long>(m_gap.count()));
        std::abort();
    }

    // The waiting bytes could still be the start of the expected reply.
    bool HeaderPrefix() const
    {
        const std::size_t n = std::min(m_queue.size(), m_expect.header.size());
        return n > 0 && std::equal(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(n),
                                   m_expect.header.begin());
    }
    bool Silent(Micros at) const { return at - m_lastByte >= m_gap; }
    bool ReplyDue(Micros at) const
    {
        return m_awaiting && !m_queue.empty() &&
               ((m_expect.length > 0 && m_queue.size() >= m_expect.length) ||
                (Silent(at) && !HeaderPrefix()) || at - m_started >= m_expect.deadline);
    }
    bool NoReplyDue(Micros at) const
    {
        return m_awaiting && m_queue.empty() &&
               (at - m_started >= m_expect.deadline ||
                (m_expect.firstByte > Micros{0} && at - m_started >= m_expect.firstByte));
    }
    bool StrayDue(Micros at) const
    {
        return !m_awaiting && !m_queue.empty() && (m_queue.size() >= m_largest || Silent(at));
    }
    bool AnythingDue(Micros at) const { return ReplyDue(at) || NoReplyDue(at) || StrayDue(at); }

    void TakeAll()
    {
        // Each delivery takes bytes or ends the request.
        const std::size_t most = m_queue.size() + 1;
        for (std::size_t n = 0;; ++n) {
            Expect(n <= most, "Take keeps giving deliveries");
            ReplyFramer::Delivery d = m_framer.Take(m_now);
            if (d.kind == Kind::None)
                break;
            Check(d);
        }
        Expect(!AnythingDue(m_now), "a due delivery was left behind after the Takes");
        Expect(m_framer.Awaiting() == m_awaiting, "Awaiting() disagrees");
        Expect(m_framer.Room() == m_capacity - m_queue.size(), "Room() is not the capacity less what waits");

        // Letting a reply's bytes gather until RestDue never holds back a delivery.
        if (const auto rest = m_framer.RestDue()) {
            Expect(m_awaiting && *rest <= m_started + m_expect.deadline,
                   "RestDue outside a request or past its deadline");
            Expect(*rest <= m_now || !AnythingDue(*rest - Micros{1}),
                   "RestDue " + std::to_string(rest->count()) + " us comes after a due delivery");
        }

        const auto next = m_framer.NextDeadline();
        const bool idle = !m_awaiting && m_queue.empty();
        Expect(next.has_value() != idle, next ? "a deadline while idle" : "no deadline with something pending");
        if (!next)
            return;
        Expect(*next > m_now, "NextDeadline " + std::to_string(next->count()) + " us is not after the Takes");
        Expect(!AnythingDue(*next - Micros{1}),
               "NextDeadline " + std::to_string(next->count()) + " us comes after a due delivery");
    }

    void Check(const ReplyFramer::Delivery& d)
    {
        const std::size_t n = d.bytes.size();
        const std::string what = Name(d.kind) + " of " + std::to_string(n) + " bytes";
        switch (d.kind) {
        case Kind::Reply:
            Expect(ReplyDue(m_now), what + " before it was due");
            break;
        case Kind::NoReply:
            Expect(NoReplyDue(m_now), what + " before it was due");
            break;
        case Kind::Stray:
            Expect(StrayDue(m_now), what + " before it was due");
            break;
        default:
            Expect(false, "unknown " + what);
        }
        if (d.kind != Kind::NoReply) {
            std::size_t whole = std::min(m_queue.size(), m_largest);
            if (d.kind == Kind::Reply && m_expect.length > 0 && m_queue.size() > m_expect.length &&
                !m_expect.header.empty() && HeaderPrefix())
                whole = std::min(m_expect.length, m_largest);
            Expect(n == whole, what + ", not all that waits up to " + std::to_string(m_largest));
        }
        Expect(std::equal(d.bytes.begin(), d.bytes.end(), m_queue.begin()),
               what + " that are not the next bytes taken in");
        m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(n));
        if (d.kind != Kind::Stray) {
            Expect(d.roundTrip == m_now - m_started, what + " with a round trip not from the request");
            m_awaiting = false;
        }
    }

    ReplyFramer m_framer;
    std::size_t m_capacity;
    std::size_t m_largest;
    Micros m_gap;
    Micros m_now{0};
    std::deque<std::uint8_t> m_queue; // taken in, not yet delivered
    Micros m_lastByte{0};
    bool m_awaiting = false;
    ReplyFramer::Expectation m_expect;
    Micros m_started{0};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in(data, size);
    // Zero picks the worker's own sizes; small ones reach a full queue quickly.
    const std::uint8_t c = in.Byte(), l = in.Byte();
    const std::size_t capacity = c == 0 ? 2048 : c;
    const std::size_t largest = l == 0 ? 100 : l;
    auto gapOf = [](std::uint16_t w) { return Micros{1 + w % 8192}; };
    Harness h(capacity, largest, gapOf(in.Word()));

    // Reply bytes follow the header of the request in flight, so that replies (and
    // frames that only begin like one) can be made without spelling them out.
    std::vector<std::uint8_t> header;
    std::size_t replyPos = 0;
    std::uint8_t filler = 0;
    auto bytes = [&](std::uint8_t arg) {
        const std::size_t count = 1 + (arg & 0x3F);
        std::vector<std::uint8_t> b(count);
        for (auto& x : b) {
            if (arg >> 6 == 0) {
                x = in.Byte(); // as given
            } else if (arg >> 6 == 1) {
                x = ++filler; // counting
            } else {
                x = replyPos < header.size() ? header[replyPos] : ++filler; // the reply's next
                ++replyPos;
            }
        }
        return b;
    };

    for (std::size_t op = 0; op < kMaxOps && in.More(); ++op) {
        switch (in.Byte() % 6) {
        case 0: // bytes arrive
            h.Arrive(bytes(in.Byte()), true);
            break;
        case 1: // time passes
            h.AdvanceTo(h.Now() + in.Step());
            break;
        case 2: { // to just around the next deadline, where the rules turn
            const std::uint8_t b = in.Byte();
            const auto next = h.Next();
            h.AdvanceTo(next ? std::max(h.Now(), *next + Micros{b % 5} - Micros{2}) : h.Now());
            break;
        }
        case 3: { // a request, perhaps with bytes read just before it starts
            ReplyFramer::Expectation e;
            // Any length, also none or beyond one delivery: the cuts still hold their limits.
            e.length = in.Byte();
            const std::uint8_t spec = in.Byte();
            e.header.resize(spec & 3);
            for (auto& x : e.header)
                x = in.Byte();
            e.firstByte = (spec & 4) ? in.Step() : Micros{0};
            e.deadline = in.Step();
            if (spec & 8)
                h.Arrive(bytes(in.Byte()), false);
            header = e.header;
            replyPos = 0;
            h.Begin(e);
            break;
        }
        case 4:
            h.Cancel();
            break;
        case 5:
            h.Reset(gapOf(in.Word()));
            break;
        }
    }
    h.Finish();
    return 0;
}
