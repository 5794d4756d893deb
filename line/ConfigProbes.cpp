/*
 * Turns the set-up sent to a module into the reads that can find it afterwards, and maps an answer
 * back to the port it came from. NewSettings builds the steps, AtSetting narrows them, and SideOf
 * and SideName turn the setting that answered into a port name.
 */
#include "line/ConfigProbes.h"

std::vector<ConfigProbes::Step> ConfigProbes::NewSettings(std::uint8_t newAddress, const PortSetup& m1,
                                                          const PortSetup& m2)
{
    std::vector<Step> steps;
    const PortSetup* setups[] = {&m1, &m2};
    for (int k = 0; k < 2; ++k) {
        const PortSetup& s = *setups[k];
        const ModuleSearch::Probe p{s.baud, s.parity, newAddress};
        const bool same = !steps.empty() && steps.back().probe.baud == p.baud &&
                          steps.back().probe.parity == p.parity;
        if (s.mode != 1)
            continue;
        // k + 1 is the port's side bit. With M1 and M2 both RTU at baud 3, parity 1, the second
        // pass makes side 1 | 2 = 3 (kBoth) instead of adding a second read.
        if (same)
            steps.back().side |= k + 1;
        else
            steps.push_back({p, k + 1});
    }
    return steps;
}

std::vector<ConfigProbes::Step> ConfigProbes::AtSetting(const std::vector<Step>& steps, int baud, int parity)
{
    std::vector<Step> kept;
    for (const Step& s : steps)
        if (s.probe.baud == baud && s.probe.parity == parity)
            kept.push_back(s);
    return kept;
}

int ConfigProbes::SideOf(const std::vector<Step>& steps, const ModuleSearch::Probe& at)
{
    // The address is not compared; NewSettings gives each setting one step.
    int side = 0;
    for (const Step& s : steps)
        if (s.probe.baud == at.baud && s.probe.parity == at.parity)
            side = s.side;
    return side;
}

int ConfigProbes::AsciiSide(const PortSetup& m1, const PortSetup& m2)
{
    if ((m1.mode == 1) == (m2.mode == 1))
        return 0;
    return m1.mode == 1 ? kM2 : kM1;
}

std::string ConfigProbes::SideName(int side)
{
    switch (side) {
    case kM1: return "M1";
    case kM2: return "M2";
    case kBoth: return "M1/M2";
    default: return {};
    }
}
