/*
 * Passes the windows' list indexes and the reply expectation on to the rules in LineSetup and
 * KtqModule, adding only the translation of a parity's name.
 */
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
    return Translated::Of(KtqModule::ParityName(parityIndex));
}

ReplyFramer::Expectation ModuleLine::ReadReply(std::uint8_t address, std::uint32_t baud)
{
    return LineSetup::ReadReply(address, baud);
}
