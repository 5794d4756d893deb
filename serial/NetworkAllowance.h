#pragma once
// What a gateway adds to every reply's wait, measured: until the first reply through it
// has been timed, what any gateway may need; then a margin over the network's part of the
// slowest recent round trip, never below a floor that a slow gateway's own handling needs.
// A gateway that turns slow is waited for again: a slower round trip, or a reply that came
// after its deadline, raises the allowance from the next request on. Pure: times in.

#include <chrono>
#include <cstddef>
#include <deque>

class NetworkAllowance {
public:
    using Micros = std::chrono::microseconds;

    // Before any reply was timed.
    static constexpr Micros kUnmeasured{200000};
    // Never less: a device server's packing interval and its own scheduling.
    static constexpr Micros kFloor{30000};
    // Never more: beyond it a gateway is not slow but broken.
    static constexpr Micros kCeiling{2000000};
    // The round trips remembered: one slow spell is not forgotten at the next fast reply.
    static constexpr std::size_t kRemembered = 16;

    // The allowance for the next request.
    Micros Current() const;
    bool Measured() const { return !m_network.empty(); }
    // A reply came `roundTrip` after its request started, of which `line` was the line's
    // own time (the bytes on the wire).
    void Replied(Micros roundTrip, Micros line);
    // Forgets what was measured (a new connection).
    void Reset() { m_network.clear(); }

private:
    std::deque<Micros> m_network;
};
