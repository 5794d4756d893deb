/*
 * Checks who hears the line before a configuration frame is sent, and words what happens when new
 * port settings differ from a gateway's. Sweep gives the options for a search over the addresses
 * at one setting; once the caller has run it, Judge reads its results and compares them with the
 * address the user named. The three gateway methods share Leaving, so the test and both texts
 * agree on which ports count.
 */
#include "line/LineCheck.h"

#include <algorithm>

namespace {

// The parity names the windows use, under their own context.
const char* const kParityNames[ModuleSearch::kParityCount] = {
    QT_TRANSLATE_NOOP("ModuleLine", "Node"), QT_TRANSLATE_NOOP("ModuleLine", "Even"),
    QT_TRANSLATE_NOOP("ModuleLine", "Odd")};

// The new settings of the RTU ports that leave the gateway's: "19200 Odd (M1)", joined.
std::vector<Phrase> Leaving(const ConfigProbes::PortSetup& m1, const ConfigProbes::PortSetup& m2, int baud,
                            int parity)
{
    std::vector<Phrase> out;
    const ConfigProbes::PortSetup* ports[] = {&m1, &m2};
    for (int k = 0; k < 2; ++k) {
        const ConfigProbes::PortSetup& p = *ports[k];
        // A port in ASCII mode is passed over whatever its baud and parity. With the gateway at
        // baud 3, parity 1, M1 RTU at 3/1 and M2 RTU at 4/1, only M2 is listed.
        if (p.mode != 1 || (p.baud == baud && p.parity == parity))
            continue;
        out.push_back(Phrase(LineCheck::kContext, QT_TRANSLATE_NOOP("LineCheck", "%1 (%2)"),
                             {LineCheck::Setting(p.baud, p.parity), ConfigProbes::SideName(k + 1)}));
    }
    return out;
}

Phrase Joined(const std::vector<Phrase>& parts)
{
    // Takes one or two parts, the most Leaving can give; callers return early on an empty list,
    // which would make parts[0] invalid.
    if (parts.size() == 1)
        return parts.front();
    return Phrase(LineCheck::kContext, QT_TRANSLATE_NOOP("LineCheck", "%1 或 %2"), {parts[0], parts[1]});
}

} // namespace

ModuleSearch::Options LineCheck::Sweep(int baud, int parity, std::uint8_t named)
{
    ModuleSearch::Options o;
    o.firstAddress = 1;
    o.lastAddress = ModuleSearch::kHighestAddress;
    // Every baud and parity is switched off first, so that just the line's own setting is
    // searched. An index out of range switches nothing on, and the checks below keep it from
    // writing outside the arrays.
    o.bauds.fill(false);
    o.parities.fill(false);
    if (baud >= 0 && baud < ModuleSearch::kBaudCount)
        o.bauds[static_cast<std::size_t>(baud)] = true;
    if (parity >= 0 && parity < ModuleSearch::kParityCount)
        o.parities[static_cast<std::size_t>(parity)] = true;
    o.currentBaud = baud;
    o.currentParity = parity;
    o.currentAddress = named;
    o.pace = ModuleSearch::Pace::Fast;
    // The module the user means is given as long as a read would give it.
    o.leadPace = ModuleSearch::Pace::Read;
    return o;
}

std::string LineCheck::AddressList(const std::vector<std::uint8_t>& addresses)
{
    std::string text;
    for (std::uint8_t a : addresses)
        text += (text.empty() ? "" : ", ") + std::to_string(a);
    return text;
}

Phrase LineCheck::Setting(int baud, int parity)
{
    // A parity outside the table gives an empty name instead of a read past its end; the baud
    // index goes to BaudRate as it is.
    const bool known = parity >= 0 && parity < ModuleSearch::kParityCount;
    return Phrase(kContext, QT_TRANSLATE_NOOP("LineCheck", "%1 %2"),
                  {std::to_string(ModuleSearch::BaudRate(baud)),
                   known ? Phrase("ModuleLine", kParityNames[parity]) : Phrase(std::string())});
}

LineCheck::Verdict LineCheck::Judge(const ModuleSearch& sweep, int baud, int parity, std::uint8_t named)
{
    Verdict v;
    // A module whose replies the line spoils is there all the same, and hears the frame.
    for (const ModuleSearch::Found& f : sweep.Results())
        v.answered.push_back(f.at.address);
    // A damaged reply counts as an answer. With a good reply from 5 and a damaged one from 9, the
    // list is 5, 9 and the verdict is Several; dropping the damaged one would give Alone for a
    // named 5.
    for (const ModuleSearch::Probe& p : sweep.Damaged())
        v.answered.push_back(p.address);
    std::sort(v.answered.begin(), v.answered.end());
    // An address can be in both lists, and unique removes only neighbours that are equal, so the
    // sort has to come first. Without this, 5 and 5 would count as two modules. The sorted order
    // is also the order shown in the text.
    v.answered.erase(std::unique(v.answered.begin(), v.answered.end()), v.answered.end());

    // Tested before the named address is looked at: even if the named module answered, a second
    // address makes the verdict Several.
    if (v.answered.size() >= 2) {
        v.kind = Kind::Several;
        v.text = Phrase(kContext,
                        QT_TRANSLATE_NOOP("LineCheck",
                                          "线路上有%1个模块应答 (地址 %2)。配置帧会被所有模块接收。请只连接要配置的模块。"),
                        {std::to_string(v.answered.size()), AddressList(v.answered)});
    } else if (v.answered.size() == 1 && v.answered.front() == named) {
        // The one verdict that leaves text empty, as there is nothing to warn about.
        v.kind = Kind::Alone;
    } else if (v.answered.size() == 1) {
        v.kind = Kind::Elsewhere;
        v.text = Phrase(kContext,
                        QT_TRANSLATE_NOOP("LineCheck",
                                          "模块地址 %1 无应答, 线路上应答的是地址 %2 (%3)。配置帧会被该模块接收: 请核对模块地址。"),
                        {std::to_string(named), std::to_string(v.answered.front()), Setting(baud, parity)});
    } else {
        v.kind = Kind::None;
        v.text = Phrase(kContext,
                        QT_TRANSLATE_NOOP("LineCheck",
                                          "线路上没有模块应答 (%1, 地址 1–255)。配置帧仍会被听到它的模块接收: 请检查接线和串口设置, 或先搜索模块。"),
                        {Setting(baud, parity)});
    }
    return v;
}

bool LineCheck::LeavesGateway(const ConfigProbes::PortSetup& m1, const ConfigProbes::PortSetup& m2, int baud,
                              int parity)
{
    // True as soon as one RTU port differs, even if the other stays readable through the gateway.
    // With both ports in ASCII it is false, since neither is listed.
    return !Leaving(m1, m2, baud, parity).empty();
}

Phrase LineCheck::GatewayWarning(const ConfigProbes::PortSetup& m1, const ConfigProbes::PortSetup& m2, int baud,
                                 int parity)
{
    const std::vector<Phrase> leaving = Leaving(m1, m2, baud, parity);
    // With no port leaving there is nothing to warn about, and the empty phrase keeps Joined from
    // being called without parts.
    if (leaving.empty())
        return {};
    return Phrase(kContext,
                  QT_TRANSLATE_NOOP("LineCheck",
                                    "网关串口需同步改为 %1: 网关串口仍为 %2 时, 配置后将无法经网关读到模块。"),
                  {Joined(leaving), Setting(baud, parity)});
}

Phrase LineCheck::BeyondGateway(const ConfigProbes::PortSetup& m1, const ConfigProbes::PortSetup& m2, int baud,
                                int parity)
{
    // The same list as in GatewayWarning, worded for after the frame has gone out.
    const std::vector<Phrase> leaving = Leaving(m1, m2, baud, parity);
    if (leaving.empty())
        return {};
    return Phrase(kContext,
                  QT_TRANSLATE_NOOP("LineCheck",
                                    "配置帧已发送: 模块已改为 %1, 网关串口仍为 %2, 经网关读不到模块; 请把网关串口改为新设置后再读取"),
                  {Joined(leaving), Setting(baud, parity)});
}
