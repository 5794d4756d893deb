#include "ConfigProbes.h"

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
        if (s.mode == 1 && !same)
            steps.push_back({p, k + 1});
    }
    return steps;
}

int ConfigProbes::SideOf(const std::vector<Step>& steps, const ModuleSearch::Probe& at)
{
    int side = 0;
    for (const Step& s : steps)
        if (s.probe.baud == at.baud && s.probe.parity == at.parity)
            side = s.side;
    return side;
}
