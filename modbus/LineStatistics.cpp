#include "LineStatistics.h"

#include "modbusRTU.h"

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
