// The loop check's plan: channels and points in order, a row per point with the channel's
// engineering value, skip and repeat, and what a stopped check leaves on the sheet.

#include <gtest/gtest.h>

#include "line/LoopPlan.h"

namespace {

using Micros = LoopPlan::Micros;
using Verdict = LoopCapture::Verdict;

// Milliseconds to the plan's microseconds: Ms(500) is 500000.
Micros Ms(long ms)
{
    return Micros{ms * 1000};
}

// A channel at address 3 whose signal range maps onto low to high in engineering units.
ChannelEntry Entry(int channel, const char* tag, SignalKind signal, double low, double high)
{
    ChannelEntry e;
    e.address = 3;
    e.channel = channel;
    e.tag = tag;
    e.scale.signal = signal;
    e.scale.low = low;
    e.scale.high = high;
    return e;
}

// The tolerance keeps its default. The short timeout also bounds HoldUntilDone, which has no limit
// of its own.
LoopCapture::Settings Quick()
{
    LoopCapture::Settings s;
    s.settle = Ms(500);
    s.timeout = Ms(5000);
    return s;
}

// Reads `value` on `channel` every 100 ms until the point ends; the time it ended.
long HoldUntilDone(LoopPlan& plan, int channel, double value, long& t)
{
    // The other channels read -1, so a plan that looked at the wrong one would not see the value
    // applied.
    std::array<double, 8> values{};
    values.fill(-1);
    values[static_cast<std::size_t>(channel)] = value;
    for (;; t += 100)
        if (plan.Take(Ms(t), true, values, Ms(t)))
            return t;
}

std::string Source(const Phrase& p)
{
    return p.Text();
}

} // namespace

TEST(LoopPlan, WalksChannelsAndPointsAndKeepsARowEach)
{
    // Two channels of three points make six rows, all points of a channel before the next channel.
    LoopPlan plan(Quick(), {Entry(0, "PT-101", SignalKind::mA4_20, 0, 16), Entry(5, "LT-7", SignalKind::V0_10, 0, 100)},
                  {0, 50, 100}, Ms(0));
    long t = 0;
    for (double v : {4.0, 12.16, 20.0}) {
        EXPECT_EQ(plan.Channel().channel, 0);
        // PointIndex gives 4, 12 and 20 mA; it counts within the channel and starts again at the
        // next one.
        EXPECT_EQ(plan.Capture().ExpectedValue(), 4.0 + 8.0 * static_cast<double>(plan.PointIndex()));
        HoldUntilDone(plan, 0, v, t);
    }
    EXPECT_EQ(Source(LoopPlan::Prompt(plan.Channel(), 50, 5.0)), "AI5 LT-7: 施加 5.000 V (50 %)");
    HoldUntilDone(plan, 5, 0.0, t);
    // Ends the 50 % point with a row of its own and starts the clock of the 100 % point at t.
    plan.Skip(Ms(t));
    // The voltage channel's last point: nothing near 10 V comes before its timeout.
    const long start = t;
    while (!plan.Over()) {
        t += 100;
        plan.Take(Ms(t), true, {0, 0, 0, 0, 0, 3.0, 0, 0}, Ms(t));
    }
    // The timeout runs from the skip, not from the start of the plan.
    EXPECT_GE(t - start, 5000);

    const auto& rows = plan.Rows();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[1].tag, "PT-101");
    EXPECT_EQ(rows[1].expected, 12.0);
    EXPECT_EQ(rows[1].result.measured, 12.16);
    EXPECT_EQ(rows[1].result.error, 1.0);
    EXPECT_EQ(rows[1].result.verdict, Verdict::Fail);
    // Converted from the measured signal, not the expected one: (12.16 - 4) / 16 × 16 = 8.16.
    EXPECT_EQ(rows[1].engineering, 8.16) << "16 bar over 4-20 mA";
    EXPECT_EQ(rows[2].engineering, 16.0);
    EXPECT_EQ(rows[3].channel, 5);
    EXPECT_EQ(rows[3].result.verdict, Verdict::Pass);
    EXPECT_EQ(rows[4].result.verdict, Verdict::NotApplied) << "skipped";
    EXPECT_EQ(rows[5].percent, 100);
    EXPECT_EQ(rows[5].result.verdict, Verdict::NotApplied) << "timed out";
    EXPECT_TRUE(rows[5].reached);
    const auto summary = LoopPlan::Summarize(rows);
    // The passes are 0 % and 100 % on channel 0 and 0 % on channel 5; a skipped and a timed-out
    // point count alike as not applied.
    EXPECT_EQ(summary.pass, 3u);
    EXPECT_EQ(summary.fail, 1u);
    EXPECT_EQ(summary.notApplied, 2u);
}

TEST(LoopPlan, RepeatTakesBackTheLastRowAndFinishListsWhatWasNotReached)
{
    LoopPlan plan(Quick(), {Entry(0, "A", SignalKind::mA4_20, 0, 100), Entry(1, "B", SignalKind::mA0_20, 0, 100)},
                  {0, 100}, Ms(0));
    plan.Repeat(Ms(0)); // nothing done yet: the first point over again
    EXPECT_EQ(plan.ChannelIndex(), 0u);
    EXPECT_EQ(plan.PointIndex(), 0u);
    long t = 0;
    HoldUntilDone(plan, 0, 4.0, t);
    // However this point ends, it leaves a row and the plan moves on to channel B.
    HoldUntilDone(plan, 0, 19.0, t); // the calibrator was wrong
    EXPECT_EQ(plan.ChannelIndex(), 1u);
    // Goes back across the channel boundary: the row of 19.0 is dropped, and A at 100 % is current
    // again.
    plan.Repeat(Ms(t));
    ASSERT_EQ(plan.Rows().size(), 1u);
    EXPECT_EQ(plan.ChannelIndex(), 0u);
    EXPECT_EQ(plan.PointIndex(), 1u);
    HoldUntilDone(plan, 0, 20.0, t);
    EXPECT_EQ(plan.Rows().back().result.verdict, Verdict::Pass);

    // Adds a row for each point still open, here both of B, so the sheet has all four. The current
    // point counts as not reached too, having had no reading.
    plan.Finish();
    EXPECT_TRUE(plan.Over());
    ASSERT_EQ(plan.Rows().size(), 4u);
    for (std::size_t k = 2; k < 4; ++k) {
        EXPECT_EQ(plan.Rows()[k].tag, "B");
        EXPECT_FALSE(plan.Rows()[k].reached);
        EXPECT_EQ(plan.Rows()[k].result.verdict, Verdict::NotApplied);
    }
    // The expected signal is filled in even for a point that was not reached.
    EXPECT_EQ(plan.Rows()[3].expected, 20.0);
}

TEST(LoopPlan, ARawChannelIsRefusedAndTheWordsAreFixed)
{
    // Unfit returns the reason for refusing a channel, so an empty phrase means that it can be
    // checked.
    EXPECT_FALSE(LoopPlan::Unfit(Entry(2, "X", SignalKind::Raw, 0, 0)).Empty());
    EXPECT_TRUE(LoopPlan::Unfit(Entry(2, "X", SignalKind::V_pm10, -1, 1)).Empty());
    EXPECT_STREQ(LoopPlan::VerdictWord(Verdict::Pass), "pass");
    EXPECT_STREQ(LoopPlan::VerdictWord(Verdict::Fail), "fail");
    EXPECT_STREQ(LoopPlan::VerdictWord(Verdict::NotApplied), "not-applied");
    EXPECT_EQ(LoopPlan::Fixed(12.5), "12.500");
}
