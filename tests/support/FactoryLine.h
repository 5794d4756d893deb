#pragma once
// The module's factory line settings, as the worker takes them, and what a read of the
// 16 input registers waits for.

#include "serial/Endpoint.h"
#include "serial/LineSettings.h"
#include "serial/ReplyFramer.h"

#include <chrono>
#include <cstdint>
#include <string>

inline LineSettings EvenParity9600()
{
    LineSettings line;
    line.baudRate = 9600;
    line.parity = Parity::Even;
    return line;
}

// A test's port path or endpoint text, which it knows to be good.
inline Endpoint At(const std::string& text)
{
    return *Endpoint::Parse(text).endpoint;
}

// The 37-byte reply of module `slave`, waited for until `deadline`.
inline ReplyFramer::Expectation ReadReplyExpectation(std::uint8_t slave,
                                                     std::chrono::milliseconds deadline)
{
    ReplyFramer::Expectation e;
    e.length = 37;
    e.header = {slave, 0x04, 0x20};
    e.deadline = deadline;
    return e;
}
