#include "LineStatistics.h"

#include "modbusRTU.h"

#include <cstdio>

void LineStatistics::RecordReply(std::int32_t result, std::chrono::microseconds roundTrip)
{
    lastRoundTrip = roundTrip;
    if (result == modbusRTU::Ok)
        ++good;
    else if (result == modbusRTU::CrcMismatch)
        ++crcErrors;
    else if (result == modbusRTU::WrongSlave)
        ++wrongAddress;
    else if (modbusRTU::IsException(result))
        ++exceptions;
    else
        ++otherBad;
}

std::string LineStatistics::Summary() const
{
    char roundTrip[32] = "-";
    if (lastRoundTrip.count() >= 0)
        std::snprintf(roundTrip, sizeof roundTrip, "%.1fms",
                      static_cast<double>(lastRoundTrip.count()) / 1000.0);
    char text[256];
    std::snprintf(text, sizeof text, "请求%llu 正常%llu 无应答%llu CRC错%llu 地址错%llu 异常码%llu 其他%llu 往返%s",
                  static_cast<unsigned long long>(requests), static_cast<unsigned long long>(good),
                  static_cast<unsigned long long>(noReply), static_cast<unsigned long long>(crcErrors),
                  static_cast<unsigned long long>(wrongAddress),
                  static_cast<unsigned long long>(exceptions), static_cast<unsigned long long>(otherBad),
                  roundTrip);
    return text;
}
