/*
 * Works out how long characters take on a serial line, and turns its settings into text and back.
 * Module() ties stop bits to parity, and CharactersTime() builds on BitsPerCharacter().
 */
#include "sim/SimLine.h"

SimLine SimLine::Module(std::uint32_t baud, Parity parity)
{
    return SimLine{baud, parity, parity == Parity::None ? 2 : 1};
}

bool SimLine::SupportedBaud(std::uint32_t baud)
{
    for (std::uint32_t rate : {1200u, 2400u, 4800u, 9600u, 19200u, 38400u, 57600u, 115200u})
        if (baud == rate)
            return true;
    return false;
}

const char* SimLine::ParityName(Parity parity)
{
    switch (parity) {
    case Parity::None: return "none";
    case Parity::Even: return "even";
    case Parity::Odd: return "odd";
    }
    return "?";
}

bool SimLine::ParseParity(const std::string& text, Parity& parity)
{
    // Compares with ParityName()'s own words, so the two cannot drift apart; `parity` stays
    // untouched when nothing matches.
    for (Parity p : {Parity::None, Parity::Even, Parity::Odd})
        if (text == ParityName(p)) {
            parity = p;
            return true;
        }
    return false;
}

int SimLine::BitsPerCharacter() const
{
    return 1 + 8 + (parity == Parity::None ? 0 : 1) + stopBits;
}

std::chrono::microseconds SimLine::CharactersTime(std::size_t characters) const
{
    if (baud == 0)
        return std::chrono::microseconds{0};
    // One character at 9600 with even parity is 11 bits: 1145.83 us, given as 1146. Adding baud -
    // 1 before dividing does the rounding up.
    const std::uint64_t bits = std::uint64_t{characters} * static_cast<std::uint64_t>(BitsPerCharacter());
    return std::chrono::microseconds{static_cast<std::int64_t>((bits * 1000000 + baud - 1) / baud)};
}

std::string SimLine::Text() const
{
    const char p = parity == Parity::None ? 'N' : parity == Parity::Even ? 'E' : 'O';
    return std::to_string(baud) + " 8" + p + std::to_string(stopBits);
}
