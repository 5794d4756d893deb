#pragma once
// The discipline every poller keeps on a half-duplex line: each read has a first-byte
// deadline and a reply deadline (the module's own, when it was given one); after a read
// that did not end in a good reply of its own, the line is listened to until it is quiet
// before the next request goes out. A reply that comes meanwhile is recognised by the
// address it carries and booked to its own module as late, never as the reading of the
// module asked next. Pure: bytes and times in, outcomes out; times since any origin the
// caller keeps fixed.
//
// Quiet means: after a damaged reply or one from another address, a frame gap with no
// byte; after no reply, until the module's late reply has come, or until its late bound
// has passed: the longest late reply waited for is one that begins within twice the
// module's deadline (only the reply deadline for a module whose last read heard nothing).
// A reply cut short is waited for as a late one: the rest may still come.

#include "module/LateReplyReader.h"
#include "module/ReadOutcome.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

class LineQuiet {
public:
    using Micros = std::chrono::microseconds;

    struct Deadlines {
        Micros firstByte{0}; // no byte by then: no reply
        Micros reply{0};     // no whole reply by then: no reply
        Micros late{0};      // a late reply is listened for until then
    };
    // A read of a module at `baud`; `own`: its own reply deadline, when it has one;
    // `allowance`: what a gateway's link adds to every wait.
    static Deadlines For(std::uint32_t baud, std::optional<Micros> own, Micros allowance = Micros{0});

    explicit LineQuiet(std::uint32_t baud);

    // A read of `address` went out at `sent`.
    void Sent(std::uint8_t address, Micros sent, const Deadlines& deadlines);
    // It ended at `now` with `reply` (empty: no reply by its deadline).
    void Ended(const std::vector<std::uint8_t>& reply, Micros now);
    // Bytes that answered no read, delivered at `now` (after a gap's silence).
    void Heard(const std::uint8_t* data, std::size_t length, Micros now);
    // When the line is quiet enough for the next request.
    Micros QuietAt() const { return m_quietAt; }
    // The quiet spell is over at `now`: the read's outcome (a no-reply whose own late
    // reply came is Late), and the read is forgotten.
    ReadOutcome Close(Micros now);
    // The reply the read got was another module's late reply: the module asked has not
    // answered yet and may be asked again.
    bool AskAgain() const { return m_askAgain; }

    struct Late {
        std::uint8_t address = 0;
        Micros after{0}; // from its request to its reply
    };
    // Late replies of other modules than the one asked (heard since the last call).
    std::vector<Late> TakeLate();

private:
    struct Missed {
        Micros sent{0};
        Micros until{0}; // its late bound
    };
    // A whole reply recognised at `now`: booked to its module; true when it was the
    // current read's own.
    bool Book(const LateReplyReader::Reply& r, Micros now);

    std::uint32_t m_baud;
    LateReplyReader m_reader;
    std::map<std::uint8_t, Missed> m_missed; // modules whose reply is overdue
    // Modules whose last read heard nothing at all, late reply or noise: a line with an
    // absent module is not held up by the late bound every round, only by the deadline.
    std::map<std::uint8_t, bool> m_silent;
    bool m_heard = false;     // bytes came during the quiet spell
    bool m_partial = false;   // the reply was the beginning of the asked module's, cut short
    std::uint8_t m_address = 0;
    Micros m_sent{0};
    Deadlines m_deadlines;
    ReadOutcome m_outcome;
    std::optional<Micros> m_late; // the current read's own late reply came after this
    bool m_askAgain = false;
    Micros m_quietAt{0};
    std::vector<Late> m_others;
};
