#pragma once
// The module's factory line settings, as the worker takes them, and what a read of the
// 16 input registers waits for.

#include "CThreadCom.h"

#include <chrono>
#include <cstdint>

inline DCB EvenParity9600()
{
    DCB dcb;
    dcb.BaudRate = 9600;
    dcb.ByteSize = 8;
    dcb.Parity = EVENPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fParity = 1;
    return dcb;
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
