#pragma once
// Why a configuration frame must not go out as asked, decided once for the window, the
// shell and commissioning: a Modbus TCP gateway passes no such frame; a port set to ASCII
// no longer answers RTU, so a PC wired to it loses the module; behind an RTU over TCP
// gateway the line stays at the gateway's settings. Each caller words its own question
// or refusal around the phrase given here. Pure.

#include "line/ConfigProbes.h"
#include "modbus/Phrase.h"
#include "serial/Endpoint.h"

#include <optional>

class ConfigRefusal {
public:
    enum class Kind { ModbusTcp, Ascii, Gateway };
    // What the user already accepted (asked in the window, --yes in the shell); the Modbus
    // TCP refusal cannot be accepted.
    struct Accepted {
        bool ascii = false;
        bool gateway = false;
    };

    Kind kind = Kind::ModbusTcp;
    // Modbus TCP: the whole refusal; ASCII: the ports ("M1", "M2", "M1和M2"); gateway:
    // the settings that leave the gateway's.
    Phrase text;

    // The first refusal for sending `m1`/`m2` over `link`, whose line runs at
    // `baud`/`parity` (list indices); none when the frame may go.
    static std::optional<ConfigRefusal> Check(Endpoint::Kind link, const ConfigProbes::PortSetup& m1,
                                              const ConfigProbes::PortSetup& m2, int baud, int parity,
                                              Accepted accepted);
};
