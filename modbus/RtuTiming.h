#pragma once
// Time on a Modbus RTU line: how long frames take on the wire, the silence that
// ends a frame, and how long to wait for a reply. Pure arithmetic on the baud rate.

#include <chrono>
#include <cstdint>

class RtuTiming {
public:
    using Micros = std::chrono::microseconds;

    // Start bit, 8 data bits, parity or a second stop bit, stop bit.
    static constexpr std::uint32_t kBitsPerCharacter = 11;
    // Above 19200 baud the frame-end silence is fixed instead of shrinking with the
    // character time, which a PC's timers could not resolve.
    static constexpr std::uint32_t kFixedGapAbove = 19200;
    static constexpr Micros kFixedGap{1750};
    // A USB adapter's latency timer may hold a short packet for up to 16 ms before
    // it reaches the PC; a little more covers the host's own scheduling.
    static constexpr Micros kAdapterMargin{20000};

    // Wire time of `bytes` characters, rounded up to whole microseconds.
    static Micros WireTime(std::uint32_t bytes, std::uint32_t baud);
    // 3.5 character times of silence: the end of an RTU frame.
    static Micros FrameGap(std::uint32_t baud);
    // When the first byte of a reply is overdue: the request on the wire, the
    // module's turnaround and the adapter margin.
    static Micros FirstByteDeadline(std::uint32_t baud, std::uint32_t requestBytes,
                                    Micros turnaround);
    // When the whole reply is overdue: request and reply on the wire, the module's
    // turnaround and the adapter margin.
    static Micros ReplyDeadline(std::uint32_t baud, std::uint32_t requestBytes,
                                std::uint32_t replyBytes, Micros turnaround);
};
