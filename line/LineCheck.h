#pragma once
// Before a configuration frame goes out. The frame carries no address: every module
// that hears it at the PC's line settings takes it. So the line is asked first, every
// address at those settings at the search's sweep pace, and the frame is sent as it is
// only to a module that answers alone, at the address the user named. Behind an RTU
// over TCP gateway the line's settings are the gateway's: a port moved off them can no
// longer be read through it. Pure.

#include "line/ConfigProbes.h"
#include "modbus/Phrase.h"
#include "module/ModuleSearch.h"

#include <cstdint>
#include <string>
#include <vector>

class LineCheck {
public:
    static constexpr const char* kContext = "LineCheck";

    // Every address 1–255 at the PC's settings, the named one asked first, carefully.
    static ModuleSearch::Options Sweep(int baud, int parity, std::uint8_t named);

    enum class Kind {
        Alone,     // only the named address answers: send
        Several,   // two or more answer: all of them would take the frame
        None,      // nothing answers: the frame would reach modules nobody can see
        Elsewhere, // one module answers, at another address
    };
    struct Verdict {
        Kind kind = Kind::None;
        std::vector<std::uint8_t> answered; // ascending; damaged replies count
        Phrase text;                        // empty for Alone
    };
    static Verdict Judge(const ModuleSearch& sweep, int baud, int parity, std::uint8_t named);

    // "1, 2, 3".
    static std::string AddressList(const std::vector<std::uint8_t>& addresses);
    // "9600 Even", the parity in the catalogue's words.
    static Phrase Setting(int baud, int parity);

    // Behind an RTU over TCP gateway whose serial side is at `baud`/`parity`: the
    // warning to give before sending when an RTU port of the module would move off
    // them; empty when none would.
    static Phrase GatewayWarning(const ConfigProbes::PortSetup& m1, const ConfigProbes::PortSetup& m2, int baud,
                                 int parity);
    // The verdict when nothing answers through the gateway and the module was moved off
    // its settings: not the wiring's fault.
    static Phrase BeyondGateway(const ConfigProbes::PortSetup& m1, const ConfigProbes::PortSetup& m2, int baud,
                                int parity);
    // Whether any RTU port moves off the gateway's settings.
    static bool LeavesGateway(const ConfigProbes::PortSetup& m1, const ConfigProbes::PortSetup& m2, int baud,
                              int parity);
};
