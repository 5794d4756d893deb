/*
 * Builds the lines for what a search met besides modules, as Phrases with nested Phrases for their
 * parts, so the wording can still be translated when it is shown.
 */
#include "module/SearchReport.h"

#include "module/KtqModule.h"

#include <string>

Phrase SearchReport::Setting(int baud, int parity)
{
    // Both arguments are list indexes, not a rate: baud 3 is 9600.
    return Phrase(kContext, "%1 %2", {Phrase(std::to_string(ModuleSearch::BaudRate(baud))), KtqModule::ParityName(parity)});
}

std::vector<Phrase> SearchReport::Notices(const ModuleSearch& search)
{
    std::vector<Phrase> lines;
    for (const ModuleSearch::Probe& p : search.Damaged())
        lines.emplace_back(kContext,
                           QT_TRANSLATE_NOOP("SearchReport", "地址 %1 (%2): 模块存在, 链路受损, 请检查接线和终端电阻"),
                           std::vector<Phrase>{Phrase(std::to_string(p.address)), Setting(p.baud, p.parity)});
    // These probes carry address 0, so the line names the setting alone.
    for (const ModuleSearch::Probe& p : search.Unreadable())
        lines.emplace_back(kContext,
                           QT_TRANSLATE_NOOP("SearchReport", "%1: 有设备应答但无法识别, 请检查接线和设备的通信设置"),
                           std::vector<Phrase>{Setting(p.baud, p.parity)});
    return lines;
}
