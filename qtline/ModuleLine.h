#pragma once
// Talking to a KTQ module through a serial worker, as the main window, the search and
// the monitor all do: the line settings their lists offer, what the reply to a read
// looks like and how long it may take.

#include "serial/LineSettings.h"
#include "serial/ReplyFramer.h"

#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <optional>

class ModuleLine {
    Q_DECLARE_TR_FUNCTIONS(ModuleLine)
public:
    // By list index: the eight rates, and the parities "Node" (none, two stop bits),
    // "Even" and "Odd"; nothing for an index outside the lists.
    static std::optional<LineSettings> Settings(int baudIndex, int parityIndex);
    // A parity by list index as the windows name it ("Node" is the main window's
    // Chinese spelling of "None"), in the window's language.
    static QString ParityName(int parityIndex);

    // The reply to a read of the inputs at `address`, due within the deadline for
    // `baud`. The first byte has no deadline of its own; a caller sets one to find
    // silence sooner.
    static ReplyFramer::Expectation ReadReply(std::uint8_t address, std::uint32_t baud);
};
