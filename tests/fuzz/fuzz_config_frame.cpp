// Any bytes as a configuration frame reaching the simulator: the reader must stay
// inside the frame and accept it only when it is well formed and asks for settings
// the module knows; an accepted frame's record is exactly its seven words.

#include "BitwiseCrc.h"
#include "sim/ConfigFrameParser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

bool KnownMode(std::uint16_t c) { return c == 0 || c == 1; }
bool KnownParity(std::uint16_t c) { return c == 0x0000 || c == 0x0400 || c == 0x0600; }
bool KnownBaud(std::uint16_t c)
{
    // Rate / 10, except 57600 whose code is 5670.
    for (std::uint16_t k : {120, 240, 480, 960, 1920, 3840, 5670, 11520})
        if (c == k)
            return true;
    return false;
}

std::uint16_t Word(const std::uint8_t* f, int k) // word k of 1..7
{
    return static_cast<std::uint16_t>(f[2 * k] << 8 | f[2 * k + 1]);
}

[[noreturn]] void Fail(const char* what, const std::string& text)
{
    std::fprintf(stderr, "config frame: %s (%s)\n", what, text.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[size]);
    if (size)
        std::memcpy(copy.get(), data, size);
    const std::uint8_t* f = copy.get();
    const auto result = ConfigFrameParser::Parse(f, size);

    bool wellFormed = size == 30 && f[0] == 0xFF && f[1] == 0xFE;
    if (wellFormed) {
        const std::uint16_t crc = BitwiseCrc(f, 28);
        wellFormed = f[28] == (crc & 0xFF) && f[29] == crc >> 8;
    }
    const bool known = wellFormed && Word(f, 1) >= 1 && Word(f, 1) <= 255 &&
                       KnownMode(Word(f, 2)) && KnownParity(Word(f, 3)) && KnownBaud(Word(f, 4)) &&
                       KnownMode(Word(f, 5)) && KnownParity(Word(f, 6)) && KnownBaud(Word(f, 7));

    if (result.accepted != known)
        Fail(known ? "good frame refused" : "bad frame accepted", result.text);
    if (result.text.empty())
        Fail("verdict without words", result.text);
    if (!result.accepted) {
        if (result.text.rfind("ignored: ", 0) != 0)
            Fail("refusal not marked as ignored", result.text);
        return 0;
    }
    const auto& r = result.record;
    const std::uint16_t words[] = {r.localAddress, r.m1Mode, r.modbus1_check, r.modbus1_rate,
                                   r.m2Mode, r.modbus2_check, r.modbus2_rate};
    for (int k = 1; k <= 7; ++k)
        if (words[k - 1] != Word(f, k))
            Fail("record differs from the frame's words", result.text);
    if (result.text.rfind("address " + std::to_string(r.localAddress), 0) != 0)
        Fail("words do not start with the address", result.text);
    return 0;
}
