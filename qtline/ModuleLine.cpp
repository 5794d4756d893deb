#include "qtline/ModuleLine.h"

#include "lang/Translated.h"
#include "line/LineSetup.h"
#include "module/KtqModule.h"
#include "module/ModuleSearch.h"

std::optional<LineSettings> ModuleLine::Settings(int baudIndex, int parityIndex)
{
    return LineSetup::Settings(baudIndex, parityIndex);
}

QString ModuleLine::ParityName(int parityIndex)
{
    static const char* const names[ModuleSearch::kParityCount] = {QT_TR_NOOP("Node"), QT_TR_NOOP("Even"),
                                                                   QT_TR_NOOP("Odd")};
    if (parityIndex < 0 || parityIndex >= ModuleSearch::kParityCount)
        return {};
    return tr(names[parityIndex]);
}

ReplyFramer::Expectation ModuleLine::ReadReply(std::uint8_t address, std::uint32_t baud)
{
    return LineSetup::ReadReply(address, baud);
}
