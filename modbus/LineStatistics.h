#pragma once
// What became of the requests sent on one line: the counts a technician reads an
// error rate from, and the last round trip. Pure counting.

#include "modbus/Phrase.h"

#include <chrono>
#include <cstdint>
#include <string>

class LineStatistics {
public:
    std::uint64_t requests = 0;
    std::uint64_t good = 0;
    std::uint64_t noReply = 0;
    std::uint64_t late = 0; // replies that came after their deadline, booked to their own module
    std::uint64_t crcErrors = 0;
    std::uint64_t wrongAddress = 0;
    std::uint64_t exceptions = 0;
    std::uint64_t otherBad = 0;
    std::chrono::microseconds lastRoundTrip{-1}; // negative: none yet

    void Reset() { *this = LineStatistics{}; }
    void RecordRequest() { ++requests; }
    void RecordNoReply() { ++noReply; }
    void RecordLate() { ++late; }
    // A reply and the read check's result for it.
    void RecordReply(std::int32_t result, std::chrono::microseconds roundTrip);
    // The counts and the last round trip as the windows show them (UTF-8):
    // "请求120 正常117 无应答1 迟到1 CRC错1 地址错0 异常码0 其他0 往返54.3ms", "往返-" before any reply.
    std::string Summary() const;
    // The same as a phrase, for the window to show in its language.
    Phrase SummaryPhrase() const;
};
