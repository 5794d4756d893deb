// The line statistics: each check result counted where a technician looks for it, and the
// summary the windows show.

#include "modbus/LineStatistics.h"
#include "modbus/modbusRTU.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(LineStatistics, ResultsAreCountedByKindAndSummed)
{
    LineStatistics s;
    EXPECT_EQ(s.Summary(), "请求0 正常0 无应答0 迟到0 CRC错0 地址错0 异常码0 其他0 往返-");
    for (int k = 0; k < 8; ++k)
        s.RecordRequest();
    s.RecordNoReply();
    s.RecordLate();
    const std::int32_t results[] = {modbusRTU::Ok,         modbusRTU::Ok,         modbusRTU::CrcMismatch,
                                    modbusRTU::WrongSlave, modbusRTU::ExceptionBase + 2,
                                    modbusRTU::UnknownException, modbusRTU::TooShort};
    for (std::int32_t r : results)
        s.RecordReply(r, 54'349us);
    EXPECT_EQ(s.Summary(), "请求8 正常2 无应答1 迟到1 CRC错1 地址错1 异常码2 其他1 往返54.3ms");
    s.Reset();
    EXPECT_EQ(s.Summary(), "请求0 正常0 无应答0 迟到0 CRC错0 地址错0 异常码0 其他0 往返-");
}
