#pragma once
// What a serial worker tells its owner, as values: each event owns its bytes, so an
// owner keeps what it likes and no event points into the worker. The sink is held by
// the worker too, so a worker thread left to end on its own never reaches a freed one.

#include <chrono>
#include <cstdint>
#include <variant>
#include <vector>

// A frame went out, as it went over the link (with its MBAP header over Modbus TCP).
struct LineSent {
    std::vector<std::uint8_t> wire;
};
// The reply to the request out: its bytes as the codec reads them (an RTU frame), as
// they came over the link, and the time from the request's start to its last byte.
struct LineReply {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> wire;
    std::chrono::microseconds roundTrip{0};
};
// Bytes that answer no request.
struct LineStray {
    std::vector<std::uint8_t> bytes;
};
// The request's deadline passed without its reply.
struct LineNoReply {};
// The device vanished or the connection closed; the worker reads it no more.
struct LineGone {};

using LineEvent = std::variant<LineSent, LineReply, LineStray, LineNoReply, LineGone>;

class LineEvents {
public:
    virtual ~LineEvents() = default;
    // LineSent comes on the writer's thread, the rest on the worker's. False when the
    // owner no longer takes events (it is going): a frame is then not told as sent.
    virtual bool Deliver(LineEvent event) = 0;
};
