#pragma once
// The bits on the wire between the module and the PC: what a receiver reads when senders
// with other settings, or several at once, drive the line. This is how a mismatched line
// turns a reply into garbage and how two modules answering together spoil each other.

#include <cstdint>
#include <vector>

#include "sim/SimLine.h"

class SimWire {
public:
    struct Transmission {
        SimLine line;
        std::vector<std::uint8_t> bytes;
    };

    // Time base: every rate up to 230400 that divides it has whole ticks for a half bit.
    static constexpr std::uint32_t kTickRate = 460800;

    // What a receiver with `receiver` settings reads when every transmission starts at the same
    // moment. Where two drivers disagree the 0 wins. The receiver samples the middle of each
    // bit, looks for a start bit after the first stop bit, and reads a character whose parity
    // or stop bit is wrong as 00, as a UART that checks them does. A speed without whole
    // ticks sends or reads nothing.
    static std::vector<std::uint8_t> Receive(const std::vector<Transmission>& sent,
                                             const SimLine& receiver);
};
