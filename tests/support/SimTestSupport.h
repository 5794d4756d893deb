/*
 * Tests use these helpers to play the peer on a serial line. A frame is built here and completed
 * by WithCrc, sent with WriteAll on a descriptor from OpenRaw, and its answer gathered by ReadUpTo
 * and checked with CrcValid. The functions keep no state between calls, and whoever opened a
 * descriptor must close it.
 */
#pragma once
// Helpers shared by the simulator and interop tests: an independent bitwise CRC, frame
// builders, raw line access, a running ktq-sim process with its pseudo-terminal, and
// a temporary folder.

#include "BitwiseCrc.h"
#include "SimProcess.h"
#include "TempDir.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace simtest {

using Bytes = std::vector<std::uint8_t>;

inline bool CrcValid(const Bytes& frame)
{
    // Room for at least one content byte before the two CRC bytes; it also keeps size() - 2 from
    // wrapping below zero.
    if (frame.size() < 3)
        return false;
    const std::uint16_t crc = BitwiseCrc(frame.data(), frame.size() - 2);
    // The CRC travels low byte first, unlike the other words: 0x1234 must end the frame as 34 12.
    return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == crc >> 8;
}

inline Bytes ReadRequest(std::uint8_t slave, std::uint16_t first, std::uint16_t count,
                         std::uint8_t function = 0x04)
{
    // Words go high byte first: slave 1, first 0x0102 and count 8 give 01 04 01 02 00 08 before
    // the CRC.
    return WithCrc({slave, function, static_cast<std::uint8_t>(first >> 8),
                    static_cast<std::uint8_t>(first & 0xFF), static_cast<std::uint8_t>(count >> 8),
                    static_cast<std::uint8_t>(count & 0xFF)});
}

inline Bytes ConfigFrame(const std::uint16_t (&words)[7])
{
    Bytes frame{0xFF, 0xFE};
    for (std::uint16_t w : words) {
        frame.push_back(static_cast<std::uint8_t>(w >> 8));
        frame.push_back(static_cast<std::uint8_t>(w & 0xFF));
    }
    // The header and seven words fill 16 bytes; 12 zeros follow, and must be in place before
    // WithCrc takes the frame.
    frame.resize(28, 0x00);
    return WithCrc(frame);
}

inline std::uint32_t FloatBits(float value)
{
    std::uint32_t bits;
    // Copying the bytes avoids the undefined behaviour of reading a float through an integer
    // pointer; 4.0f gives 0x40800000.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline std::string Hex(const Bytes& bytes)
{
    std::string text;
    char b[4];
    for (std::uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02X ", v);
        text += b;
    }
    return text;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Opens a pseudo-terminal slave the way a peer would: raw, 8 data bits.
inline int OpenRaw(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

// Reads until `wanted` bytes came or the line stayed quiet for `quietMs`.
inline Bytes ReadUpTo(int fd, std::size_t wanted, int quietMs = 1000)
{
    Bytes got;
    std::uint8_t buffer[512];
    while (got.size() < wanted) {
        // The quiet time starts anew for each chunk, so a slow trickle can take longer than
        // quietMs in total.
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, quietMs) <= 0)
            break;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        // A chunk is kept whole, so the result may hold more than `wanted` bytes.
        got.insert(got.end(), buffer, buffer + n);
    }
    return got;
}

inline bool WriteAll(int fd, const Bytes& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        // A signal came before anything was written; the same offset is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace simtest
