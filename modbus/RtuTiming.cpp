/*
 * Derives line timings from byte counts and the baud rate, rounding fractions of a microsecond up.
 * Both deadlines build on WireTime, which gives zero for a baud rate of 0 and so leaves just
 * turnaround and margin.
 */
#include "modbus/RtuTiming.h"

RtuTiming::Micros RtuTiming::WireTime(std::uint32_t bytes, std::uint32_t baud)
{
    if (baud == 0)
        return Micros{0};
    // 8 bytes at 9600 baud are 88 bits, 9166.7 microseconds, returned as 9167.
    const std::uint64_t bits = std::uint64_t{bytes} * kBitsPerCharacter * 1000000u;
    return Micros{static_cast<Micros::rep>((bits + baud - 1) / baud)};
}

RtuTiming::Micros RtuTiming::FrameGap(std::uint32_t baud)
{
    if (baud == 0 || baud > kFixedGapAbove)
        return kFixedGap;
    // 3.5 characters = 7 half characters, rounded up.
    const std::uint64_t halfBits = 7ull * kBitsPerCharacter * 1000000u;
    // At 9600 baud 77000000 / 19200 gives 4010.4, returned as 4011.
    return Micros{static_cast<Micros::rep>((halfBits + 2ull * baud - 1) / (2ull * baud))};
}

RtuTiming::Micros RtuTiming::FirstByteDeadline(std::uint32_t baud, std::uint32_t requestBytes,
                                               Micros turnaround)
{
    return WireTime(requestBytes, baud) + turnaround + kAdapterMargin;
}

RtuTiming::Micros RtuTiming::ReplyDeadline(std::uint32_t baud, std::uint32_t requestBytes,
                                           std::uint32_t replyBytes, Micros turnaround)
{
    return WireTime(requestBytes + replyBytes, baud) + turnaround + kAdapterMargin;
}
