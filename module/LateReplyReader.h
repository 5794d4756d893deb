#pragma once
// Reads whole module replies out of bytes heard outside their own probe's wait (a reply
// that came after the next probe went out, or in pieces on both sides of it): each read
// or exception reply with the address it carries, and whether anything else was among
// the bytes (noise, a reply cut short or garbled by a collision). Pure: bytes in, in the
// order they arrived.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class LateReplyReader {
public:
    struct Reply {
        std::uint8_t address = 0;
        bool exception = false;                // an exception reply
        std::uint8_t code = 0;                 // its exception code
        std::array<std::uint32_t, 8> raw{};    // a read reply's eight channel values
    };

    // Whole replies completed by these bytes; a beginning that may still become one
    // waits for the rest.
    std::vector<Reply> Add(const std::uint8_t* data, std::size_t length);
    // Nothing more is coming for now: a beginning still waiting was cut off (what
    // follows it is read again on its own).
    std::vector<Reply> Settle();
    // Something other than whole replies came since the last call.
    bool TakeNoise();
    void Clear();
    bool Waiting() const { return !m_bytes.empty(); }

private:
    std::vector<std::uint8_t> m_bytes;
    bool m_noise = false;
};
