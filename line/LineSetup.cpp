#include "LineSetup.h"

#include "KtqModule.h"
#include "ModuleSearch.h"
#include "RtuTiming.h"

std::optional<DCB> LineSetup::Settings(int baudIndex, int parityIndex)
{
    const std::uint32_t baud = ModuleSearch::BaudRate(baudIndex);
    if (baud == 0 || parityIndex < 0 || parityIndex >= ModuleSearch::kParityCount)
        return std::nullopt;
    DCB dcb{};
    dcb.ByteSize = 8;
    dcb.BaudRate = baud;
    dcb.Parity = parityIndex == 1 ? EVENPARITY : parityIndex == 2 ? ODDPARITY : NOPARITY;
    dcb.StopBits = parityIndex == 0 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fParity = parityIndex == 0 ? 0 : 1;
    return dcb;
}

ReplyFramer::Expectation LineSetup::ReadReply(std::uint8_t address, std::uint32_t baud)
{
    ReplyFramer::Expectation e;
    e.length = KtqModule::kReadReplyLength;
    e.header = {address, KtqModule::kReadFunction, 2 * KtqModule::kRegisterCount};
    e.deadline = RtuTiming::ReplyDeadline(baud, KtqModule::kReadRequestLength, KtqModule::kReadReplyLength,
                                          KtqModule::kTurnaround);
    return e;
}
