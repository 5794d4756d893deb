// Polling in turn without a port: the read times at a line's baud rate, the order
// of the reads, the gap between them, and a period that grows with what the line
// needs and never shrinks below a second.

#include "module/PollSchedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Micros = std::chrono::microseconds;
using Step = PollSchedule::Step;

// Worked by hand from 11 bits a character: request 8 and reply 37 characters,
// 3.5 characters of frame gap (1750 us above 19200 baud), 50 ms turnaround and
// 20 ms adapter margin.
struct Timing {
    std::uint32_t baud;
    long floor, nominal, worst, firstByte;
};
const Timing kTimings[] = {
    // wire 45 chars, gap:   1200: 412500 + 32084   9600: 51563 + 4011   115200: 4297 + 1750
    {1200, 412500 + 2 * 32084, 412500 + 50000 + 32084, 412500 + 70000 + 32084, 73334 + 70000},
    {9600, 51563 + 2 * 4011, 51563 + 50000 + 4011, 51563 + 70000 + 4011, 9167 + 70000},
    {115200, 4297 + 2 * 1750, 4297 + 50000 + 1750, 4297 + 70000 + 1750, 764 + 70000},
};

TEST(PollSchedule, ReadTimesFollowTheBaudRate)
{
    for (const Timing& t : kTimings) {
        SCOPED_TRACE(t.baud);
        EXPECT_EQ(PollSchedule::ReadFloor(t.baud).count(), t.floor);
        EXPECT_EQ(PollSchedule::ReadNominal(t.baud).count(), t.nominal);
        EXPECT_EQ(PollSchedule::ReadWorst(t.baud).count(), t.worst);
        EXPECT_EQ(PollSchedule::FirstByteDeadline(t.baud).count(), t.firstByte);
    }
}

std::vector<std::uint8_t> Addresses(int count)
{
    std::vector<std::uint8_t> a;
    for (int i = 1; i <= count; ++i)
        a.push_back(static_cast<std::uint8_t>(i));
    return a;
}

TEST(PollSchedule, NeedBeforeAnyReadIsTheNominalReadTimesAndThePeriodAtLeastASecond)
{
    struct Case {
        std::uint32_t baud;
        int modules;
        long need;
        long period;
    };
    const Case cases[] = {
        {9600, 1, 105574, 1000000},
        {9600, 9, 9 * 105574, 1000000},    // 0.95 s still fits
        {9600, 12, 12 * 105574, 12 * 105574}, // 1.27 s: the period grows
        {115200, 17, 17 * 56047, 1000000},
        {115200, 32, 32 * 56047, 32 * 56047},
        {1200, 3, 3 * 494584, 3 * 494584},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.baud) + " bps, " + std::to_string(c.modules) + " modules");
        PollSchedule s(c.baud);
        s.SetAddresses(Addresses(c.modules));
        EXPECT_EQ(s.Need().count(), c.need);
        EXPECT_EQ(s.Period().count(), c.period);
    }
    PollSchedule none(9600);
    EXPECT_EQ(none.Need().count(), 0);
    EXPECT_EQ(none.Period(), PollSchedule::kMinPeriod);
}

// Drives the schedule like the session: every read takes `took(address)`.
struct Line {
    PollSchedule schedule;
    Micros now{0};
    std::vector<std::pair<std::uint8_t, Micros>> sent; // address, when

    explicit Line(std::uint32_t baud) : schedule(baud) {}

    // Runs until `reads` reads were sent.
    template <class Took>
    void Run(std::size_t reads, Took took)
    {
        while (sent.size() < reads) {
            const Step step = schedule.Next(now);
            ASSERT_NE(step.kind, Step::Idle);
            ASSERT_NE(step.kind, Step::Busy);
            if (step.kind == Step::Wait) {
                ASSERT_GT(step.at, now) << "a wait into the past would spin";
                now = step.at;
                continue;
            }
            sent.push_back({step.address, now});
            ASSERT_EQ(schedule.Next(now).kind, Step::Busy) << "two reads out at once";
            now += took(step.address);
            schedule.Ended(now);
        }
    }
};

TEST(PollSchedule, ReadsGoInTurnAFrameGapApartAndRoundsASecondApart)
{
    Line line(9600);
    line.schedule.SetAddresses({5, 2, 9});
    const Micros read{60000};
    line.Run(7, [&](std::uint8_t) { return read; });

    const Micros gap{4011};
    const std::vector<std::uint8_t> order = {5, 2, 9, 5, 2, 9, 5};
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(line.sent[i].first, order[i]) << "read " << i;
    EXPECT_EQ(line.sent[1].second, read + gap);
    EXPECT_EQ(line.sent[2].second, 2 * (read + gap));
    // Three reads take 0.19 s: the next round waits for the second to be full.
    EXPECT_EQ(line.sent[3].second, Micros{1000000});
    EXPECT_EQ(line.sent[6].second, Micros{2000000});
    EXPECT_EQ(line.schedule.Rounds(), 3u);
    EXPECT_EQ(line.schedule.LastPeriod(), Micros{1000000});
}

// A caller woken a few ms after each deadline (a timer's rounding, a busy machine): the
// rounds keep to the grid of whole seconds instead of drifting by the lateness each round;
// a round that overran by more than a period starts a new grid.
TEST(PollSchedule, RoundsKeepToTheirDeadlinesWhenTheCallerWakesLate)
{
    PollSchedule schedule(115200);
    schedule.SetAddresses({1, 2});
    const Micros late{3000}, read{5000};
    Micros now{0};
    std::vector<Micros> waits; // the deadline waited for before each new round
    Micros waited{0};
    while (schedule.Rounds() < 100) {
        const std::uint64_t rounds = schedule.Rounds();
        const Step step = schedule.Next(now);
        if (step.kind == Step::Wait) {
            waited = step.at;
            now = step.at + late;
            continue;
        }
        if (rounds > 0 && schedule.Rounds() > rounds)
            waits.push_back(waited);
        now += read;
        schedule.Ended(now);
    }
    ASSERT_EQ(waits.size(), 99u);
    for (std::size_t k = 0; k < waits.size(); ++k)
        ASSERT_EQ(waits[k], Micros{1000000} * static_cast<long>(k + 1)) << "round " << k + 2;
    EXPECT_EQ(schedule.LastPeriod(), Micros{1000000});

    // Round 100 read whole, then asleep 2.5 s past the next deadline: that round at once,
    // and the grid from there.
    const Micros deadline = waits.back() + Micros{1000000};
    Step step = schedule.Next(now);
    for (; step.kind != Step::Wait || step.at != deadline; step = schedule.Next(now)) {
        now = step.kind == Step::Wait ? step.at : now + read;
        if (step.kind == Step::Read)
            schedule.Ended(now);
    }
    const Micros restart = deadline + Micros{2500000};
    now = restart;
    for (step = schedule.Next(now); step.kind != Step::Wait || step.at < restart + Micros{500000};
         step = schedule.Next(now)) {
        now = step.kind == Step::Wait ? step.at : now + read;
        if (step.kind == Step::Read)
            schedule.Ended(now);
    }
    EXPECT_EQ(step.at, restart + Micros{1000000});
}

TEST(PollSchedule, ASlowLineStartsTheNextRoundAsSoonAsTheLastReadIsDone)
{
    // 32 modules at 9600 cannot be read in a second: each round follows the last
    // with nothing but the frame gap between, and the need is what the reads took.
    Line line(9600);
    line.schedule.SetAddresses(Addresses(32));
    const Micros floor = PollSchedule::ReadFloor(9600), gap{4011};
    line.Run(3 * 32 + 1, [&](std::uint8_t) { return floor - gap; });
    const Micros round = 32 * floor;
    EXPECT_EQ(line.sent[32].second, round);
    EXPECT_EQ(line.sent[64].second, 2 * round);
    EXPECT_EQ(line.schedule.LastPeriod(), round);
    EXPECT_EQ(line.schedule.Need(), round);
    EXPECT_EQ(line.schedule.Period(), round);
}

TEST(PollSchedule, ASilentModuleCostsItsOwnDeadlineOnly)
{
    Line line(9600);
    line.schedule.SetAddresses({1, 2, 3});
    const Micros gap{4011}, good{56000}, silent = PollSchedule::FirstByteDeadline(9600);
    line.Run(3, [&](std::uint8_t a) { return a == 2 ? silent : good; });
    EXPECT_EQ(line.sent[2].second, good + gap + silent + gap) << "module 3 waits only for 2's deadline";
    line.Run(4, [&](std::uint8_t a) { return a == 2 ? silent : good; });
    EXPECT_EQ(line.schedule.Need(), 2 * (good + gap) + silent + gap);
}

TEST(PollSchedule, WhatAReadTookIsHeldBetweenTheWireFloorAndTheDeadline)
{
    struct Case {
        const char* what;
        Micros took;
        Micros cost;
    };
    const Micros gap{4011};
    const Case cases[] = {
        {"a pseudo-terminal answers faster than a wire could", Micros{800}, PollSchedule::ReadFloor(9600)},
        {"a read in between counts as it was", Micros{90000}, Micros{90000} + gap},
        {"a window held up for seconds counts as the deadline", Micros{5000000}, PollSchedule::ReadWorst(9600)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Line line(9600);
        line.schedule.SetAddresses({7});
        line.Run(1, [&](std::uint8_t) { return c.took; });
        EXPECT_EQ(line.schedule.Need(), c.cost);
    }
}

TEST(PollSchedule, ModulesAddedOrRemovedDuringARoundAreTakenInOrLeftOut)
{
    PollSchedule s(115200);
    EXPECT_EQ(s.Next(Micros{0}).kind, Step::Idle);
    s.SetAddresses({1, 2, 3});
    Micros now{0};
    auto read = [&](std::uint8_t expected) {
        Step step = s.Next(now);
        if (step.kind == Step::Wait) {
            now = step.at;
            step = s.Next(now);
        }
        EXPECT_EQ(step.kind, Step::Read);
        EXPECT_EQ(step.address, expected);
        now += Micros{10000};
        s.Ended(now);
    };
    read(1);
    s.SetAddresses({1, 3, 4}); // 2 leaves, 4 comes
    read(3);
    read(4);
    EXPECT_EQ(s.Next(now).kind, Step::Wait) << "round over: 1 was read already";

    // The module whose read is out leaves: its read still ends cleanly.
    const Step next = s.Next(Micros{1000000});
    ASSERT_EQ(next.kind, Step::Read);
    EXPECT_EQ(next.address, 1);
    s.SetAddresses({3, 4});
    s.Ended(Micros{1010000});
    now = Micros{1010000};
    read(3);
    read(4);
    s.SetAddresses({});
    EXPECT_EQ(s.Next(Micros{9000000}).kind, Step::Idle);
}

TEST(PollSchedule, RestartBeginsANewRoundAtOnceAndKeepsWhatWasLearnt)
{
    Line line(9600);
    line.schedule.SetAddresses({1, 2});
    line.Run(2, [](std::uint8_t) { return Micros{70000}; });
    const Micros need = line.schedule.Need();
    line.schedule.Restart();
    EXPECT_EQ(line.schedule.Rounds(), 0u);
    EXPECT_FALSE(line.schedule.Reading());
    const Step step = line.schedule.Next(line.now);
    EXPECT_EQ(step.kind, Step::Read);
    EXPECT_EQ(step.address, 1);
    EXPECT_EQ(line.schedule.Need(), need);
}

} // namespace
