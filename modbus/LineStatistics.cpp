/*
 * Sorts each checked reply into one counter and renders the counters as one line of text.
 * SummaryPhrase keeps pattern and values apart so that a window can translate the pattern; Summary
 * fills in the source pattern.
 */
#include "modbus/LineStatistics.h"

#include "modbus/modbusRTU.h"

#include <cstdio>

void LineStatistics::RecordReply(std::int32_t result, std::chrono::microseconds roundTrip)
{
    // Set before the result is looked at, so a reply with a bad CRC also updates the round trip.
    lastRoundTrip = roundTrip;
    if (result == modbusRTU::Ok)
        ++good;
    else if (result == modbusRTU::CrcMismatch)
        ++crcErrors;
    else if (result == modbusRTU::WrongSlave)
        ++wrongAddress;
    else if (modbusRTU::IsGatewayNoTarget(result))
        ++noReply; // the gateway's word for silence behind it
    else if (modbusRTU::IsException(result))
        ++exceptions;
    else
        ++otherBad;
}

std::string LineStatistics::Summary() const
{
    return SummaryPhrase().Text();
}

Phrase LineStatistics::SummaryPhrase() const
{
    // 54300 microseconds become "54.3ms"; the initial -1 leaves the dash.
    char roundTrip[32] = "-";
    if (lastRoundTrip.count() >= 0)
        std::snprintf(roundTrip, sizeof roundTrip, "%.1fms",
                      static_cast<double>(lastRoundTrip.count()) / 1000.0);
    return Phrase("LineStatistics",
                  QT_TRANSLATE_NOOP("LineStatistics", "请求%1 正常%2 无应答%3 迟到%4 CRC错%5 地址错%6 异常码%7 其他%8 往返%9"),
                  {std::to_string(requests), std::to_string(good), std::to_string(noReply), std::to_string(late),
                   std::to_string(crcErrors), std::to_string(wrongAddress), std::to_string(exceptions),
                   std::to_string(otherBad), roundTrip});
}
