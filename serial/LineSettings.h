#pragma once
// A serial line's settings, the one form every layer below the windows takes: a window's
// lists and its settings record are turned into this at its edge, the shell's options too.

#include <cstdint>

enum class Parity : std::uint8_t { None, Odd, Even };

struct LineSettings {
    std::uint32_t baudRate = 9600;
    Parity parity = Parity::None;
    bool twoStopBits = false;
    std::uint8_t dataBits = 8;

    bool operator==(const LineSettings&) const = default;
};
