#pragma once
// The blocking poll loop of the programs without an event loop (the shell's poll, the
// bridge): the modules in turn at the schedule's period, each read with its first-byte
// and reply deadline, and the line kept quiet after a read that went wrong, so that a
// late reply is booked to its own module and never read as its neighbour's (LineQuiet).
// The monitor window keeps the same rules on its own event-driven path.

#include "line/LineSession.h"
#include "modbus/LineStatistics.h"
#include "module/LineQuiet.h"
#include "module/PollSchedule.h"
#include "module/ReadOutcome.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class PollLoop {
public:
    using Micros = std::chrono::microseconds;

    struct Events {
        // A read of `address` ended (`asked`), or a late reply of it came while another
        // module was asked.
        std::function<void(std::uint8_t address, const ReadOutcome& outcome, bool asked)> read;
        // Asked before each step: false ends the run.
        std::function<bool()> goOn;
    };
    enum class End { Stopped, Interrupted, Gone, WriteFailed };

    // The line is open (and reopened by the caller between runs) at `baud`.
    PollLoop(LineSession& line, std::uint32_t baud);

    void SetMinPeriod(Micros period) { m_schedule.SetMinPeriod(period); }
    void SetModules(const std::vector<std::uint8_t>& addresses) { m_schedule.SetAddresses(addresses); }
    // A module that is regularly late may wait longer for its reply than the baud rate's deadline.
    void SetOwnDeadline(std::uint8_t address, std::optional<Micros> deadline);

    // Polls from a new round until `end` (since this loop was made), `goOn` says no, the
    // stop request comes or the line fails.
    End Run(const Events& events, Micros end = Micros::max());

    const LineStatistics& LineStats() const { return m_stats; }
    LineStatistics ModuleStats(std::uint8_t address) const;
    const PollSchedule& Schedule() const { return m_schedule; }

private:
    Micros Now() const;
    LineQuiet::Deadlines DeadlinesOf(std::uint8_t address) const;
    // One read, asked again once when its reply was another module's late one; false
    // when the run must end (`end` says why).
    bool Read(std::uint8_t address, const Events& events, End& end);
    void Count(std::uint8_t address, const ReadOutcome& outcome, Micros roundTrip);

    LineSession& m_line;
    std::uint32_t m_baud;
    PollSchedule m_schedule;
    LineQuiet m_quiet;
    std::map<std::uint8_t, Micros> m_own;
    LineStatistics m_stats;
    std::map<std::uint8_t, LineStatistics> m_modules;
    std::chrono::steady_clock::time_point m_origin = std::chrono::steady_clock::now();
};
