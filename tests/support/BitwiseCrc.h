#pragma once
// CRC-16/MODBUS bit by bit (reflected polynomial 0xA001, start 0xFFFF): a
// reference that shares nothing with the codec's tables.

#include <cstddef>
#include <cstdint>
#include <vector>

inline std::uint16_t BitwiseCrc(const std::uint8_t* data, std::size_t length)
{
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

// The frame with its CRC appended, low byte first.
inline std::vector<std::uint8_t> WithCrc(std::vector<std::uint8_t> frame)
{
    const std::uint16_t crc = BitwiseCrc(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

// A read reply of `address` whose eight channels hold the IEEE 754 singles `bits`,
// `bits` + 1, ... `bits` + 7.
inline std::vector<std::uint8_t> ReadReplyOfSingles(std::uint8_t address, std::uint32_t bits)
{
    std::vector<std::uint8_t> r = {address, 0x04, 0x20};
    for (int k = 0; k < 8; ++k)
        for (int shift = 24; shift >= 0; shift -= 8)
            r.push_back(static_cast<std::uint8_t>((bits + static_cast<std::uint32_t>(k)) >> shift));
    return WithCrc(r);
}
