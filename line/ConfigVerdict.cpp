/*
 * Works out where to read a module after its configuration frame and turns the answers into one
 * verdict. The caller runs the reads of NewLooks, then the one of OldLook if they stay silent, and
 * hands both outcomes to Judge. Judge goes from the firmest evidence to the weakest: an answer at
 * the new settings, one at the old, then the reasons the chosen set-up itself gives for silence,
 * and last plain silence.
 */
#include "line/ConfigVerdict.h"

#include "line/LineCheck.h"
#include "modbus/TranslateNoop.h"
#include "module/KtqModule.h"

#include <string>

std::vector<ConfigProbes::Step> ConfigVerdict::NewLooks(const Request& request)
{
    auto steps = ConfigProbes::NewSettings(request.newAddress, request.m1, request.m2);
    // The gateway's serial side keeps the old settings: only a port that kept them can be
    // read through it.
    if (request.gateway)
        steps = ConfigProbes::AtSetting(steps, request.oldBaud, request.oldParity);
    return steps;
}

bool ConfigVerdict::Verifiable(const Request& request)
{
    // The gateway filter is not applied here. Behind a gateway NewLooks can be empty while this is
    // true, and Judge then reaches the gateway verdict instead of NotVerifiable.
    return !ConfigProbes::NewSettings(request.newAddress, request.m1, request.m2).empty();
}

ModuleSearch::Probe ConfigVerdict::OldLook(const Request& request)
{
    return {request.oldBaud, request.oldParity, request.oldAddress};
}

Phrase ConfigVerdict::Setting(int baud, int parity)
{
    return Phrase(kContext, "%1, %2",
                  {Phrase(std::to_string(ModuleSearch::BaudRate(baud))), KtqModule::ParityName(parity)});
}

namespace {

// The side read first: through a gateway, the first that could be read at all.
int FirstSide(const ConfigVerdict::Request& request)
{
    const auto looks = ConfigVerdict::NewLooks(request);
    // front() needs at least one RTU port; Judge has returned through Verifiable before it gets
    // here with both ports in ASCII.
    return looks.empty() ? ConfigProbes::NewSettings(request.newAddress, request.m1, request.m2).front().side
                         : looks.front().side;
}

} // namespace

ConfigVerdict::Verdict ConfigVerdict::Judge(const Request& request, std::optional<ModuleSearch::Probe> movedTo,
                                            std::optional<ModuleSearch::Probe> stayedAt)
{
    Verdict v;
    if (!Verifiable(request)) {
        v.kind = Kind::NotVerifiable;
        v.word = "not-verified";
        v.text = Phrase(kContext, QT_TRANSLATE_NOOP("ConfigCheck", "配置帧已发送; M1和M2均为ASCII模式,无法用RTU验证"));
        return v;
    }
    // Tested before stayedAt, so an answer at the new settings wins if both are given.
    if (movedTo) {
        v.kind = Kind::Moved;
        v.word = "moved";
        v.at = movedTo;
        // When M1 and M2 share a setting the side is kBoth and the text names "M1/M2", as one read
        // cannot tell them apart.
        v.side = ConfigProbes::SideOf(NewLooks(request), *movedTo);
        v.text = Phrase(kContext, QT_TRANSLATE_NOOP("ConfigCheck", "配置成功: 模块在地址 %1 应答 (%2, %3)"),
                        {Phrase(std::to_string(movedTo->address)), Setting(movedTo->baud, movedTo->parity),
                         Phrase(ConfigProbes::SideName(v.side))});
        return v;
    }
    if (stayedAt) {
        v.kind = Kind::StayedOld;
        v.word = "stayed";
        v.at = stayedAt;
        v.text = Phrase(kContext,
                        QT_TRANSLATE_NOOP("ConfigCheck",
                                          "配置帧已发送, 但模块未在新设置下应答: 模块仍在原设置下应答 (地址 %1, %2)"),
                        {Phrase(std::to_string(stayedAt->address)), Setting(stayedAt->baud, stayedAt->parity)});
        return v;
    }
    // One RTU port off the gateway's settings is enough, even if the other kept them. This comes
    // before the ASCII case, so a set-up that fits both is reported as beyond the gateway.
    if (request.gateway && LineCheck::LeavesGateway(request.m1, request.m2, request.oldBaud, request.oldParity)) {
        v.kind = Kind::BeyondGateway;
        v.word = "beyond-gateway";
        v.text = LineCheck::BeyondGateway(request.m1, request.m2, request.oldBaud, request.oldParity);
        return v;
    }
    if (const int ascii = ConfigProbes::AsciiSide(request.m1, request.m2)) {
        // As chosen: the port the PC is on most likely speaks ASCII now, which RTU cannot
        // read; the wiring is not to blame.
        v.kind = Kind::AsciiChosen;
        v.word = "ascii";
        v.text = Phrase(kContext,
                        QT_TRANSLATE_NOOP("ConfigCheck",
                                          "配置帧已发送: %1已按所选设为ASCII模式, 该端口不再以RTU应答; %2的新设置下无应答"),
                        {Phrase(ConfigProbes::SideName(ascii)), Phrase(ConfigProbes::SideName(FirstSide(request)))});
        return v;
    }
    // kind and word keep their defaults, Quiet and "quiet".
    v.text = Phrase(kContext, QT_TRANSLATE_NOOP("ConfigCheck",
                                                "配置帧已发送, 但模块未在新设置下应答: 模块在原设置下也无应答,请检查接线或搜索模块"));
    return v;
}
