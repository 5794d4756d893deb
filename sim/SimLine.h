#pragma once
// The framing of one end of a serial line: speed, parity and stop bits, always 8 data bits.
// Plain data and the few rules the simulator needs about it.

#include <chrono>
#include <cstdint>
#include <string>

class SimLine {
public:
    enum class Parity { None, Even, Odd };

    std::uint32_t baud = 9600; // 0: a speed none of the modules can have
    Parity parity = Parity::Even;
    int stopBits = 1;

    // A module's port: no parity goes with two stop bits, even and odd with one.
    static SimLine Module(std::uint32_t baud, Parity parity);
    // The eight rates a module's port can have.
    static bool SupportedBaud(std::uint32_t baud);
    static const char* ParityName(Parity parity); // "none", "even", "odd"
    static bool ParseParity(const std::string& text, Parity& parity);

    // Start bit, eight data bits, the parity bit if any, the stop bits.
    int BitsPerCharacter() const;
    // When the k-th character (from 1) of a burst has fully arrived, counted from the start of
    // the burst; rounded up to whole microseconds, and no time at all at an unknown speed.
    std::chrono::microseconds CharactersTime(std::size_t characters) const;
    // "19200 8O1"
    std::string Text() const;

    bool operator==(const SimLine&) const = default;
};
