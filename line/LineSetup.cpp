/*
 * Maps setting codes to line settings, and describes the one reply a read of the inputs may have.
 */
#include "line/LineSetup.h"

#include "modbus/RtuTiming.h"
#include "module/KtqModule.h"
#include "module/ModuleSearch.h"

std::optional<LineSettings> LineSetup::Settings(int baudIndex, int parityIndex)
{
    const std::uint32_t baud = ModuleSearch::BaudRate(baudIndex);
    // Checked before the mapping below, which would otherwise take an unknown parity code for
    // None.
    if (baud == 0 || parityIndex < 0 || parityIndex >= ModuleSearch::kParityCount)
        return std::nullopt;
    LineSettings line;
    line.baudRate = baud;
    line.parity = parityIndex == 1 ? Parity::Even : parityIndex == 2 ? Parity::Odd : Parity::None;
    // Without parity the module sends two stop bits.
    line.twoStopBits = parityIndex == 0;
    return line;
}

ReplyFramer::Expectation LineSetup::ReadReply(std::uint8_t address, std::uint32_t baud)
{
    ReplyFramer::Expectation e;
    e.length = KtqModule::kReadReplyLength;
    // The reply's first three bytes: address, function, and the count of data bytes, two for each
    // 16-bit register.
    e.header = {address, KtqModule::kReadFunction, 2 * KtqModule::kRegisterCount};
    e.deadline = RtuTiming::ReplyDeadline(baud, KtqModule::kReadRequestLength, KtqModule::kReadReplyLength,
                                          KtqModule::kTurnaround);
    return e;
}
