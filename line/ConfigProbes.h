#pragma once
// Where a module is looked for after its configuration frame: the new address at the
// new settings of M1, then of M2 (the PC is wired to one of them; M2 is not read again
// at the settings M1 was just read at, and that read then stands for both), leaving out
// a port in ASCII mode, which speaks no RTU. Pure.

#include "module/ModuleSearch.h"

#include <cstdint>
#include <string>
#include <vector>

class ConfigProbes {
public:
    // A module port's set-up as the lists give it (mode 0 ASCII, 1 RTU).
    struct PortSetup {
        int mode = 1;
        int baud = ModuleSearch::kFactoryBaud;
        int parity = ModuleSearch::kFactoryParity;
    };
    struct Step {
        ModuleSearch::Probe probe;
        int side = kM1; // the ports a reply at `probe` may come from
    };
    static constexpr int kM1 = 1, kM2 = 2, kBoth = kM1 | kM2;

    static std::vector<Step> NewSettings(std::uint8_t newAddress, const PortSetup& m1, const PortSetup& m2);
    // Of `steps`, those at this setting: behind a gateway the line keeps its settings,
    // and only a port that kept them can be read through it.
    static std::vector<Step> AtSetting(const std::vector<Step>& steps, int baud, int parity);
    // The side whose settings `at` is (0 when none of `steps`).
    static int SideOf(const std::vector<Step>& steps, const ModuleSearch::Probe& at);
    // The one port set to ASCII (0 for none, or both).
    static int AsciiSide(const PortSetup& m1, const PortSetup& m2);
    // "M1", "M2", or "M1/M2" when one read cannot tell them apart.
    static std::string SideName(int side);
};
