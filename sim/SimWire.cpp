/*
 * Works out which bytes a receiver reads when several senders start at tick 0, each with its own
 * speed and framing. Receive turns each usable transmission into a Driver, a list of bit levels,
 * joins them so that one low driver pulls the line low, and samples the result as a UART would.
 * Times are whole kTickRate ticks, which holds because WholeHalfBits turns other rates away.
 */
#include "sim/SimWire.h"

#include <algorithm>
#include <bit>

namespace {

using Tick = std::uint64_t;

// At 9600 baud, 460800 / 19200 gives a half bit of 24 ticks. Zero is ruled out before the
// division.
bool WholeHalfBits(std::uint32_t baud)
{
    return baud != 0 && SimWire::kTickRate % (2 * baud) == 0;
}

// Byte 0x07 has three ones, so even parity sends 1 and odd sends 0. Callers handle None
// themselves; here it would count as odd.
bool ParityBit(std::uint8_t byte, SimLine::Parity parity)
{
    const bool odd = std::popcount(byte) % 2 != 0;
    return parity == SimLine::Parity::Even ? odd : !odd;
}

// One sender's levels, bit by bit (1 is the idle line).
struct Driver {
    std::vector<bool> bits;
    Tick ticksPerBit = 1;

    explicit Driver(const SimWire::Transmission& t) : ticksPerBit(SimWire::kTickRate / t.line.baud)
    {
        // Characters follow without a gap, lowest data bit first; with parity and one stop bit
        // each takes 11 levels.
        for (std::uint8_t byte : t.bytes) {
            bits.push_back(false);
            for (int k = 0; k < 8; ++k)
                bits.push_back((byte >> k) & 1);
            if (t.line.parity != SimLine::Parity::None)
                bits.push_back(ParityBit(byte, t.line.parity));
            for (int k = 0; k < t.line.stopBits; ++k)
                bits.push_back(true);
        }
    }
    Tick End() const { return bits.size() * ticksPerBit; }
    bool Level(Tick t) const { return t >= End() || bits[t / ticksPerBit]; }
    // The first bit boundary after t.
    Tick NextEdge(Tick t) const { return (t / ticksPerBit + 1) * ticksPerBit; }
};

} // namespace

std::vector<std::uint8_t> SimWire::Receive(const std::vector<Transmission>& sent,
                                           const SimLine& receiver)
{
    std::vector<std::uint8_t> read;
    if (!WholeHalfBits(receiver.baud))
        return read;
    std::vector<Driver> drivers;
    Tick end = 0;
    for (const Transmission& t : sent)
        if (WholeHalfBits(t.line.baud) && !t.bytes.empty()) {
            drivers.emplace_back(t);
            end = std::max(end, drivers.back().End());
        }
    auto level = [&drivers](Tick t) {
        return std::all_of(drivers.begin(), drivers.end(), [t](const Driver& d) { return d.Level(t); });
    };
    auto nextEdge = [&drivers](Tick t) {
        Tick next = ~Tick{0};
        for (const Driver& d : drivers)
            next = std::min(next, d.NextEdge(t));
        return next;
    };

    const Tick bit = kTickRate / receiver.baud;
    const Tick half = bit / 2;
    const bool hasParity = receiver.parity != SimLine::Parity::None;
    Tick t = 0;
    while (t < end) {
        // The line is only ever low where some driver's bit is: wait for that.
        Tick start = t;
        // Levels change only at bit edges, so jumping from edge to edge misses no low.
        while (start < end && level(start))
            start = nextEdge(start);
        if (start >= end)
            break;
        // A 9600 baud receiver looks again after 24 ticks, so a lone 12-tick low from a 38400 baud
        // sender is passed over.
        if (level(start + half)) { // a glitch, not a start bit
            t = start + half;
            continue;
        }
        std::uint8_t byte = 0;
        for (int k = 0; k < 8; ++k)
            if (level(start + (1 + k) * bit + half))
                byte = static_cast<std::uint8_t>(byte | 1u << k);
        bool good = true;
        // With 48-tick bits, data is sampled from start + 72 to start + 408; start + 456 is then
        // the parity bit, or the stop bit without parity.
        Tick stop = start + 9 * bit + half;
        if (hasParity) {
            good = level(stop) == ParityBit(byte, receiver.parity);
            stop += bit;
        }
        // Only the first stop bit is checked; the next start bit is looked for after it.
        good = good && level(stop);
        read.push_back(good ? byte : 0x00);
        t = stop + 1;
    }
    return read;
}
