#pragma once
// What became of the requests sent on one line: the counts a technician reads an
// error rate from, and the last round trip. Pure counting.

#include <chrono>
#include <cstdint>

class LineStatistics {
public:
    std::uint64_t requests = 0;
    std::uint64_t good = 0;
    std::uint64_t noReply = 0;
    std::uint64_t crcErrors = 0;
    std::uint64_t wrongAddress = 0;
    std::uint64_t exceptions = 0;
    std::uint64_t otherBad = 0;
    std::chrono::microseconds lastRoundTrip{-1}; // negative: none yet

    void Reset() { *this = LineStatistics{}; }
    void RecordRequest() { ++requests; }
    void RecordNoReply() { ++noReply; }
    // A reply and the read check's result for it.
    void RecordReply(std::int32_t result, std::chrono::microseconds roundTrip);
};
