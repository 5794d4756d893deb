#include "module/SearchReport.h"

#include <string>

Phrase SearchReport::Setting(int baud, int parity)
{
    // "Node" is the windows' Chinese spelling of "None"; each language names it its way.
    static const char* const names[ModuleSearch::kParityCount] = {QT_TRANSLATE_NOOP("ModuleLine", "Node"),
                                                                   QT_TRANSLATE_NOOP("ModuleLine", "Even"),
                                                                   QT_TRANSLATE_NOOP("ModuleLine", "Odd")};
    const Phrase name = parity >= 0 && parity < ModuleSearch::kParityCount ? Phrase("ModuleLine", names[parity])
                                                                            : Phrase(std::string());
    return Phrase(kContext, "%1 %2", {Phrase(std::to_string(ModuleSearch::BaudRate(baud))), name});
}

std::vector<Phrase> SearchReport::Notices(const ModuleSearch& search)
{
    std::vector<Phrase> lines;
    for (const ModuleSearch::Probe& p : search.Damaged())
        lines.emplace_back(kContext,
                           QT_TRANSLATE_NOOP("SearchReport", "地址 %1 (%2): 模块存在, 链路受损, 请检查接线和终端电阻"),
                           std::vector<Phrase>{Phrase(std::to_string(p.address)), Setting(p.baud, p.parity)});
    for (const ModuleSearch::Probe& p : search.Unreadable())
        lines.emplace_back(kContext,
                           QT_TRANSLATE_NOOP("SearchReport", "%1: 有设备应答但无法识别, 请检查接线和设备的通信设置"),
                           std::vector<Phrase>{Setting(p.baud, p.parity)});
    return lines;
}
