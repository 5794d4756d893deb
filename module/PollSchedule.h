#pragma once
// Polling several modules on one line in turn: which module is read next, when,
// and how long a round of reads takes at the line's baud rate. Pure: the caller
// sends each read, tells when it ended, and asks again; times are since any
// origin the caller keeps fixed.
//
// A round reads every module once, one after another: the next request goes out
// a frame gap after the previous read ended (with its reply, or at its deadline),
// so requests never overlap and a silent module costs only its own deadline. The
// next round starts one period after this one started, or at once when the reads
// took longer: the period is at least kMinPeriod and grows by itself with what
// the line needs. Round starts keep to that grid when the caller comes late.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

class PollSchedule {
public:
    using Micros = std::chrono::microseconds;

    static constexpr Micros kMinPeriod{1000000};

    // One read on the wire: request and reply, with the frame gap before each.
    static Micros ReadFloor(std::uint32_t baud);
    // One read of a module that uses its whole turnaround, and the gap after it.
    static Micros ReadNominal(std::uint32_t baud);
    // One read that runs to its reply deadline, and the gap after it.
    static Micros ReadWorst(std::uint32_t baud);
    // When a read is given up without a first byte, and without a whole reply.
    static Micros FirstByteDeadline(std::uint32_t baud);
    static Micros ReplyDeadline(std::uint32_t baud);

    explicit PollSchedule(std::uint32_t baud);

    std::uint32_t Baud() const { return m_baud; }
    // The shortest time between two round starts (kMinPeriod unless set; a program
    // asked to read more or less often sets its own).
    void SetMinPeriod(Micros period) { m_minPeriod = period; }

    // The modules to read, in order. A round under way reads the newcomers too
    // and skips those that left; what was learnt of a module that stays is kept.
    void SetAddresses(const std::vector<std::uint8_t>& addresses);
    const std::vector<std::uint8_t>& Addresses() const { return m_addresses; }

    struct Step {
        enum Kind {
            Read, // send the read to `address` now
            Wait, // nothing to do before `at`
            Busy, // a read is out: wait for its end
            Idle, // no modules: nothing to do until some come
        };
        Kind kind = Idle;
        std::uint8_t address = 0;
        Micros at{0};
    };
    // What to do at `now`. A Read counts as sent at `now`.
    Step Next(Micros now);
    // The read out ended at `now`, with a reply or without. Its time is what this
    // module is taken to need from now on: never less than the wire allows, never
    // more than its deadline, or `longest` when the read also waited for the line to
    // be quiet after it.
    void Ended(Micros now, Micros longest = Micros{0});
    // Forgets the rounds (not what was learnt): the next Next starts a round.
    void Restart();

    // What a round of every module takes: learnt from each module's last read,
    // and for a module not read yet, ReadNominal.
    Micros Need() const;
    // The time between two round starts: Need(), at least the shortest period.
    Micros Period() const;
    // Rounds started so far, and the time between the last two starts (zero
    // before the second).
    std::uint64_t Rounds() const { return m_rounds; }
    Micros LastPeriod() const { return m_lastPeriod; }
    // A read is out to this address.
    std::optional<std::uint8_t> Reading() const;

private:
    struct Module {
        std::uint8_t address = 0;
        bool done = false;                // read in this round
        std::optional<Micros> cost;       // its last read with the gap after it
    };
    Module* Find(std::uint8_t address);
    Micros CostOf(const Module& m) const;

    std::uint32_t m_baud;
    Micros m_minPeriod = kMinPeriod;
    std::vector<std::uint8_t> m_addresses;
    std::vector<Module> m_modules;
    bool m_inRound = false;
    Micros m_roundStart{0};
    std::uint64_t m_rounds = 0;
    Micros m_lastPeriod{0};
    std::optional<std::uint8_t> m_reading;
    Micros m_sentAt{0};
    Micros m_notBefore{0};
};
