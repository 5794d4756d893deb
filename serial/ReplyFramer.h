#pragma once
// Cuts the bytes that arrive on a port into what the owner is told: the reply to
// the request in flight, bytes that belong to no request (stray), or the news that
// no reply came. Pure: bytes and times in, deliveries out; the worker owns the
// clock, the port and the thread.
//
// A request's reply ends when
// - `length` bytes have arrived (at once: the fast path adds no wait); when they begin
//   with `header`, any bytes behind them are stray,
// - the line has been silent for `gap` after a shorter frame, unless that frame
//   is still a prefix of the expected reply's `header` (a reply split by a USB
//   adapter's latency timer is waited for until the deadline),
// - or at the deadline, with whatever has arrived (nothing: no reply).
// Bytes outside a request are stray: delivered at a silence of `gap` or once
// `largest` of them have gathered. Bytes waiting when a request starts are handed
// back as stray so they can never become part of its reply.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class ReplyFramer {
public:
    using Micros = std::chrono::microseconds; // since any origin the caller keeps fixed

    struct Expectation {
        std::size_t length = 0;            // a complete reply
        std::vector<std::uint8_t> header;  // how a complete reply begins
        Micros firstByte{0};               // no byte by then: no reply (0: use deadline)
        Micros deadline{0};                // from the start of the request
    };

    enum class Kind { None, Reply, Stray, NoReply };
    struct Delivery {
        Kind kind = Kind::None;
        std::vector<std::uint8_t> bytes;   // Reply and Stray
        Micros roundTrip{0};               // Reply: from the start of the request
    };

    ReplyFramer(std::size_t capacity, std::size_t largest);

    // The silence that ends a frame on this line, and one character's time on it
    // (0: not known).
    void SetLine(Micros gap, Micros character)
    {
        m_gap = gap;
        m_character = character;
    }
    // Starts a request at `now`; returns the bytes that were waiting (stray).
    std::vector<std::uint8_t> Begin(const Expectation& expectation, Micros now);
    // The request was not sent after all.
    void Cancel();
    // Forgets everything (the port closed or changed).
    void Reset();
    // Outside a request: the bytes queued and not yet delivered, at once (they are stray).
    // Nothing while a reply is awaited.
    std::vector<std::uint8_t> TakeQueued();

    bool Awaiting() const { return m_awaiting; }
    std::size_t Room() const { return m_capacity - m_queue.size(); }
    // Takes at most Room() bytes that arrived at `now`.
    void Arrive(const std::uint8_t* data, std::size_t count, Micros now);
    // The next delivery due at `now`, if any; call until it gives Kind::None.
    Delivery Take(Micros now);
    // When Take may have something to do without new bytes; nothing while idle.
    std::optional<Micros> NextDeadline() const;
    // While a reply that begins with the expected header is still coming in: when the
    // rest of it will be here at the line's pace (the deadline, if that is sooner).
    // Until then Take can only wait for it, so the worker may let the bytes gather
    // rather than wake for each one. Nothing otherwise.
    std::optional<Micros> RestDue() const;

private:
    bool HeaderPrefix() const;
    Delivery Cut(Kind kind, std::size_t count, Micros now);

    std::size_t m_capacity;
    std::size_t m_largest;
    std::vector<std::uint8_t> m_queue;
    Micros m_gap{0};
    Micros m_character{0};
    Micros m_lastByte{0};
    bool m_awaiting = false;
    Expectation m_expect;
    Micros m_started{0};
};
