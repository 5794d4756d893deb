// Any bytes as a reply to any request: the three reply checks must stay inside
// the reply, give only their known result codes, write the values only on
// success, and agree with a reference decision written from the frame layouts.
//
// Input: slave, function, register (2 bytes), value (2), count (1), then the reply.

#include "BitwiseCrc.h"
#include "modbus/modbusRTU.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

bool Known(std::int32_t r)
{
    switch (r) {
    case 0: case 3: case 4: case 5: case 6: case 7: case 9: case 10:
    case 129: case 130: case 131: case 132: case 133: case 134: case 255:
        return true;
    default:
        return false;
    }
}

[[noreturn]] void Fail(const char* what, std::int32_t got, std::int32_t want)
{
    std::fprintf(stderr, "reply check: %s (got %d, expected %d)\n", what, got, want);
    std::abort();
}

void Expect(bool ok, const char* what, std::int32_t got, std::int32_t want = -1)
{
    if (!ok)
        Fail(what, got, want);
}

// The text, when given, must be a readable constant: touching every byte lets
// ASan see a bad pointer.
void CheckText(std::int32_t r, const char* text, bool textOnSuccess)
{
    if (r == 0 && !textOnSuccess) {
        Expect(text == nullptr, "read success with a text", r);
        return;
    }
    Expect(text != nullptr, "no text for the result", r);
    Expect(std::strlen(text) > 0, "empty text", r);
}

std::uint16_t Be(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

std::int32_t ReadOracle(const std::uint8_t* b, std::size_t n, std::uint8_t slave, std::uint8_t fn)
{
    if (n < 3)
        return 9;
    if (b[0] != slave)
        return 4;
    if (n < 37) {
        // An exception reply carries its CRC right after its code.
        if (n >= 5 && b[1] == (fn | 0x80)) {
            const std::uint16_t crc = BitwiseCrc(b, 3);
            if (b[3] != (crc & 0xFF) || b[4] != crc >> 8)
                return 3;
            return b[2] >= 1 && b[2] <= 6 ? 128 + b[2] : 255;
        }
        return 9; // too short for the values and the fixed CRC place
    }
    // The CRC covers all but the last two bytes, but is read from the fixed place.
    const std::uint16_t crc = BitwiseCrc(b, n - 2);
    if (b[35] != (crc & 0xFF) || b[36] != crc >> 8)
        return 3;
    if (b[1] != fn)
        return 6;
    return 0;
}

std::int32_t WriteOracle(const std::uint8_t* b, std::size_t n, std::uint8_t slave,
                         std::uint8_t fn, std::uint16_t reg, std::uint16_t echoed)
{
    if (n < 3)
        return 9;
    if (b[0] != slave)
        return 4;
    const std::uint16_t crc = BitwiseCrc(b, n - 2);
    if (b[n - 2] != (crc & 0xFF) || b[n - 1] != crc >> 8)
        return 3;
    if (b[1] == fn) {
        if (n < 8)
            return 9;
        if (Be(b + 2) != reg)
            return 5;
        if (Be(b + 4) != echoed)
            return 10;
        return 0;
    }
    if (b[1] == (fn | 0x80))
        return b[2] >= 1 && b[2] <= 6 ? 128 + b[2] : 255;
    return 6;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 7)
        return 0;
    const std::uint8_t slave = data[0];
    const std::uint8_t function = data[1];
    const std::uint16_t reg = Be(data + 2);
    const std::uint16_t value = Be(data + 4);
    const std::uint8_t count = data[6];
    const std::size_t n = size - 7;

    // Exactly the reply's length on the heap, so any read past its end is caught.
    std::unique_ptr<std::uint8_t[]> reply(new std::uint8_t[n]);
    if (n)
        std::memcpy(reply.get(), data + 7, n);
    const std::uint8_t* b = reply.get();
    const auto length = static_cast<std::uint32_t>(n);
    const modbusRTU codec;

    {
        std::uint32_t values[8];
        for (auto& v : values)
            v = 0xDEADBEEF;
        const char* text = nullptr;
        const std::int32_t r = codec.checkReadReply(b, length, slave, function, values, &text);
        Expect(Known(r), "read check gave an unknown code", r);
        CheckText(r, text, false);
        const std::int32_t want = ReadOracle(b, n, slave, function);
        Expect(r == want, "read check disagrees with the reference", r, want);
        if (r == 0) {
            for (int k = 0; k < 8; ++k) {
                const std::uint8_t* p = b + 3 + 4 * k;
                const std::uint32_t v = std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 |
                                        std::uint32_t(p[2]) << 8 | p[3];
                Expect(values[k] == v, "value not taken most significant byte first", k);
            }
        } else {
            for (auto v : values)
                Expect(v == 0xDEADBEEF, "values written on a failed check", r);
        }
        // Without a place for the text the result is the same.
        Expect(codec.checkReadReply(b, length, slave, function, values) == r,
               "read result depends on the text place", r);
    }
    {
        const char* text = nullptr;
        const std::int32_t r = codec.checkWriteSingleReply(b, length, slave, reg, value, &text);
        Expect(Known(r), "write-single check gave an unknown code", r);
        CheckText(r, text, true);
        const std::int32_t want = WriteOracle(b, n, slave, 0x06, reg, value);
        Expect(r == want, "write-single check disagrees with the reference", r, want);
    }
    {
        const char* text = nullptr;
        const std::int32_t r = codec.checkWriteMultipleReply(b, length, slave, reg, count, &text);
        Expect(Known(r), "write-multiple check gave an unknown code", r);
        CheckText(r, text, true);
        const std::int32_t want = WriteOracle(b, n, slave, 0x10, reg, count);
        Expect(r == want, "write-multiple check disagrees with the reference", r, want);
    }
    return 0;
}
