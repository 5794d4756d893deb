#pragma once
// What a configuration frame did, judged the same way by the window's check and the
// shell's: where the module is looked for afterwards (its new settings first, then the old
// ones), and the verdict with its words once the looks are over. Pure: the caller runs the
// looks and hands in what they found.

#include "line/ConfigProbes.h"
#include "modbus/Phrase.h"
#include "module/ModuleSearch.h"

#include <cstdint>
#include <optional>
#include <vector>

class ConfigVerdict {
public:
    // The words' catalogue context (the check's, where they have always been).
    static constexpr const char* kContext = "ConfigCheck";

    // What was sent, and where the module was before.
    struct Request {
        std::uint8_t newAddress = 1;
        ConfigProbes::PortSetup m1, m2;
        int oldBaud = ModuleSearch::kFactoryBaud;
        int oldParity = ModuleSearch::kFactoryParity;
        std::uint8_t oldAddress = 1;
        bool gateway = false; // through an RTU over TCP gateway, whose serial side keeps the old settings
    };

    // The reads at the new settings; empty when none can be read in RTU (both ports ASCII).
    static std::vector<ConfigProbes::Step> NewLooks(const Request& request);
    // False when neither port can be read in RTU (both set to ASCII): nothing to look for.
    static bool Verifiable(const Request& request);
    // The read at the old settings, when the new ones were silent.
    static ModuleSearch::Probe OldLook(const Request& request);

    enum class Kind {
        Moved,         // it answers at its new settings
        StayedOld,     // only at the old ones
        Quiet,         // nowhere
        AsciiChosen,   // nowhere RTU can read, and one port was set to ASCII
        BeyondGateway, // nowhere, and it was moved off the gateway's settings
        NotVerifiable, // both ports ASCII: nothing to read in RTU
    };
    struct Verdict {
        Kind kind = Kind::Quiet;
        std::optional<ModuleSearch::Probe> at; // Moved, StayedOld
        int side = 0;                          // Moved: ConfigProbes::kM1, kM2 or kBoth
        Phrase text;
        const char* word = "quiet";            // the shell's JSON word
    };
    // `movedTo`: where a new-settings read was answered; `stayedAt`: where the old one was.
    static Verdict Judge(const Request& request, std::optional<ModuleSearch::Probe> movedTo,
                         std::optional<ModuleSearch::Probe> stayedAt);
    // A setting as the verdicts name it: "9600, Even".
    static Phrase Setting(int baud, int parity);
};
