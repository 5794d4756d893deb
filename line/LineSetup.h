#pragma once
// A KTQ module's line as the windows and the command-line program offer it: the line
// settings of a setting code, the reply a read of the inputs expects and how long it may take.
// Pure.

#include "serial/LineSettings.h"
#include "serial/ReplyFramer.h"

#include <cstdint>
#include <optional>

class LineSetup {
public:
    // By the module's setting codes (the windows' lists are in their order): the eight
    // rates, and the parities "Node" (none, two stop bits), "Even" and "Odd"; nothing for
    // a code outside them.
    static std::optional<LineSettings> Settings(int baudIndex, int parityIndex);

    // The reply to a read of the inputs at `address`, due within the deadline for
    // `baud`. The first byte has no deadline of its own; a caller sets one to find
    // silence sooner.
    static ReplyFramer::Expectation ReadReply(std::uint8_t address, std::uint32_t baud);
};
