#pragma once
// The recent reads of each watched module, for its trend: time, and the eight
// values or a gap. Bounded per module. Pure.

#include "module/ReadOutcome.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>

class ReadingHistory {
public:
    struct Sample {
        std::int64_t timeMs = 0;
        bool good = false; // false: a read without values, drawn as a gap
        std::array<double, 8> values{};
    };
    // An hour at one read a second.
    static constexpr std::size_t kKept = 3600;

    void Add(std::uint8_t address, std::int64_t timeMs, const ReadOutcome& outcome);
    // Empty for a module without reads.
    const std::deque<Sample>& Of(std::uint8_t address) const;
    void Forget(std::uint8_t address) { m_samples.erase(address); }
    void Clear() { m_samples.clear(); }

private:
    std::map<std::uint8_t, std::deque<Sample>> m_samples;
};
