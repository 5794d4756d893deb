// The trend history on its own: ring order and bound, gaps, look-ups, and the per-column
// decimation checked against a brute-force oracle.
#include "trend/CSampleHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace {

using Values = std::array<double, 8>;

// The thousandths tell the channels apart, so a mixed-up channel shows in a comparison: Row(3)
// holds 3.002 in channel 2.
Values Row(double base)
{
    Values v;
    for (int ch = 0; ch < 8; ++ch)
        v[static_cast<std::size_t>(ch)] = base + ch * 0.001;
    return v;
}

// A requested size is rounded up to a power of two, with 2 as the least: 5 becomes 8, 8 stays, 0
// becomes 2. The default of 131072 covers the 129600 seconds of a day and a half.
TEST(SampleHistory, CapacityIsAPowerOfTwoAndFixed)
{
    EXPECT_EQ(CSampleHistory().Capacity(), std::size_t{1} << 17);
    EXPECT_GE(CSampleHistory().Capacity(), 86400u * 3 / 2); // a day and a half at 1 Hz
    EXPECT_EQ(CSampleHistory(5).Capacity(), 8u);
    EXPECT_EQ(CSampleHistory(8).Capacity(), 8u);
    EXPECT_EQ(CSampleHistory(0).Capacity(), 2u);
}

TEST(SampleHistory, KeepsOrderAndValues)
{
    CSampleHistory h(16);
    for (int i = 0; i < 10; ++i)
        h.Append(1000 + i * 1000, Row(i));
    ASSERT_EQ(h.Size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        const auto s = h.At(i);
        EXPECT_EQ(s.timeMs, 1000 + static_cast<std::int64_t>(i) * 1000);
        EXPECT_FALSE(s.gap);
        EXPECT_EQ(s.values, Row(static_cast<double>(i)));
    }
}

// Of the 21 rows 0 to 20, eight fit, so index 0 must hold row 13 and index 7 row 20.
TEST(SampleHistory, WrapsDroppingTheOldest)
{
    CSampleHistory h(8);
    for (int i = 0; i < 21; ++i)
        h.Append(i, Row(i));
    ASSERT_EQ(h.Size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(h.TimeAt(i), static_cast<std::int64_t>(13 + i));
        EXPECT_EQ(h.ValueAt(i, 3), 13 + static_cast<double>(i) + 0.003);
    }
    // Clearing after a wrap must also reset where reading starts, or the next row would not be
    // found at index 0.
    h.Clear();
    EXPECT_TRUE(h.Empty());
    h.Append(50, Row(50));
    EXPECT_EQ(h.Size(), 1u);
    EXPECT_EQ(h.TimeAt(0), 50);
}

TEST(SampleHistory, GapIsMarkedAndHoldsNoNumbers)
{
    CSampleHistory h(8);
    h.Append(1, Row(1));
    h.AppendGap(2);
    h.Append(3, Row(3));
    const auto g = h.At(1);
    EXPECT_TRUE(g.gap);
    for (double v : g.values)
        EXPECT_TRUE(std::isnan(v)); // never a zero that could pass for a reading
    EXPECT_FALSE(h.IsGapAt(0));
    EXPECT_FALSE(h.IsGapAt(2));

    // A slot that held a gap and is reused by a reading must not stay a gap.
    for (int i = 4; i < 12; ++i)
        h.Append(i, Row(i));
    // Rows 4 to 11 are eight appends, enough to overwrite each slot of the ring, including the one
    // that held the gap.
    for (std::size_t i = 0; i < h.Size(); ++i)
        EXPECT_FALSE(h.IsGapAt(i));
}

// A time earlier than the newest one is raised to it: 4000 after 5000 is stored as 5000, and so is
// the gap at 3000. The reading itself is kept, and look-ups by time can go on relying on sorted
// times.
TEST(SampleHistory, ClockStepBackKeepsTimesSorted)
{
    CSampleHistory h(8);
    h.Append(5000, Row(1));
    h.Append(4000, Row(2));
    h.AppendGap(3000);
    EXPECT_EQ(h.TimeAt(1), 5000);
    EXPECT_EQ(h.TimeAt(2), 5000);
    EXPECT_EQ(h.ValueAt(1, 0), 2.0);
}

// LowerBound gives the first sample not earlier than the time, or Size() when there is none, hence
// 8 for 111. Nearest stays on an existing sample, hence 7. At 45, halfway between 40 and 50, the
// earlier sample wins.
TEST(SampleHistory, LowerBoundAndNearestAcrossTheWrap)
{
    CSampleHistory h(8);
    for (int i = 0; i < 12; ++i) // kept: times 40..110 step 10
        h.Append(i * 10, Row(i));
    struct Case { std::int64_t t; std::size_t lower, nearest; };
    const Case cases[] = {
        {0, 0, 0}, {40, 0, 0}, {41, 1, 0}, {45, 1, 0}, {46, 1, 1},
        {100, 6, 6}, {110, 7, 7}, {111, 8, 7}, {1000, 8, 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(h.LowerBound(c.t), c.lower) << c.t;
        EXPECT_EQ(h.Nearest(c.t), c.nearest) << c.t;
    }
}

// ---- decimation against brute force ----

struct Ref {
    std::int64_t t;
    bool gap;
    Values v;
};

// Recomputes each column by plain scans over copied samples and compares it with Decimate. The
// copies are read by index through At, so a mistake in the look-ups by time cannot hide in the
// expected result.
void CheckAgainstOracle(const CSampleHistory& h, std::int64_t t0, std::int64_t t1, int cols,
                        unsigned mask, std::int64_t join)
{
    std::vector<Ref> all;
    for (std::size_t i = 0; i < h.Size(); ++i) {
        const auto s = h.At(i);
        all.push_back({s.timeMs, s.gap, s.values});
    }
    std::vector<Ref> in; // samples of the range, in order
    std::vector<int> colOf;
    // At least 1, so a range of zero width does not divide by zero below.
    const std::int64_t span = std::max<std::int64_t>(t1 - t0, 1);
    for (const auto& r : all) {
        // Both ends of the range are inclusive.
        if (r.t < t0 || r.t > t1)
            continue;
        in.push_back(r);
        // With a range of 0 to 100 and 10 columns, time 50 falls in column 5 and 99 in column 9;
        // time 100 would give 10 and is held to 9.
        colOf.push_back(static_cast<int>(std::min<std::int64_t>(cols - 1, (r.t - t0) * cols / span)));
    }

    CSampleHistory::Decimated out;
    h.Decimate(t0, t1, cols, mask, join, out);
    ASSERT_EQ(out.columns, cols);
    ASSERT_EQ(out.gap.size(), static_cast<std::size_t>(cols));

    for (int c = 0; c < cols; ++c) {
        // The gap flag belongs to the column, not to a channel: it is checked whatever the mask,
        // and a NaN in a reading does not raise it.
        bool gap = false;
        for (std::size_t k = 0; k < in.size(); ++k)
            gap = gap || (colOf[k] == c && in[k].gap);
        EXPECT_EQ(out.gap[static_cast<std::size_t>(c)] != 0, gap) << "column " << c;
    }

    for (int ch = 0; ch < 8; ++ch) {
        const auto& col = out.channel[static_cast<std::size_t>(ch)];
        if (!(mask & (1u << ch))) {
            EXPECT_TRUE(col.empty());
            continue;
        }
        ASSERT_EQ(col.size(), static_cast<std::size_t>(cols));
        // Judged for one channel at a time: a NaN or infinite value spoils its own channel, while
        // a gap row spoils all eight.
        auto good = [&](std::size_t k) {
            return !in[k].gap && std::isfinite(in[k].v[static_cast<std::size_t>(ch)]);
        };
        for (int c = 0; c < cols; ++c) {
            // Starting from the opposite infinities lets the first good value replace both.
            // Without one they stay unused, since the column is skipped below.
            double mn = INFINITY, mx = -INFINITY;
            std::ptrdiff_t first = -1, last = -1;
            for (std::size_t k = 0; k < in.size(); ++k) {
                if (colOf[k] != c || !good(k))
                    continue;
                const double v = in[k].v[static_cast<std::size_t>(ch)];
                mn = std::min(mn, v);
                mx = std::max(mx, v);
                if (first < 0)
                    first = static_cast<std::ptrdiff_t>(k);
                last = static_cast<std::ptrdiff_t>(k);
            }
            const auto& got = col[static_cast<std::size_t>(c)];
            ASSERT_EQ(got.has, first >= 0) << "ch " << ch << " column " << c;
            if (first < 0)
                continue;
            EXPECT_EQ(got.min, mn);
            EXPECT_EQ(got.max, mx);
            EXPECT_EQ(got.first, in[static_cast<std::size_t>(first)].v[static_cast<std::size_t>(ch)]);
            EXPECT_EQ(got.last, in[static_cast<std::size_t>(last)].v[static_cast<std::size_t>(ch)]);
            // Joined to the previous good sample only if nothing bad and no long pause lies
            // between them.
            std::ptrdiff_t prev = first - 1;
            // The search crosses empty columns, which alone do not break the line, but stops at
            // the start of the range. Samples left of t0 are therefore not joined to, and the
            // first good sample in the range has a break before it.
            while (prev >= 0 && !good(static_cast<std::size_t>(prev)))
                --prev;
            bool brk = prev < 0;
            // Starts after `prev`, so uk - 1 is a valid index. The sample at `first` is known to
            // be good and is tested just for the pause before it.
            for (std::ptrdiff_t k = prev + 1; !brk && k <= first; ++k) {
                const auto uk = static_cast<std::size_t>(k);
                if (k < first && !good(uk))
                    brk = true;
                // A pause of exactly `join` still joins; one millisecond more breaks the line.
                if (in[uk].t - in[uk - 1].t > join)
                    brk = true;
            }
            EXPECT_EQ(got.breakBefore, brk) << "ch " << ch << " column " << c;
        }
    }
}

struct RandomCase {
    const char* name;
    std::size_t capacity;
    int samples;
    int cols;
    // gapRate is the chance that a whole row is a gap, nanRate the chance that a single channel's
    // value is not finite.
    double gapRate, nanRate;
    // Steps are drawn from 0 up to this, so equal times occur; a value above the join limit also
    // produces pauses that break the line.
    int maxStepMs;
};

class DecimateRandom : public ::testing::TestWithParam<RandomCase> {};

TEST_P(DecimateRandom, MatchesBruteForce)
{
    const auto& p = GetParam();
    // The fixed seed makes a failing case repeat on the next run.
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> val(-20.0, 20.0), unit(0.0, 1.0);
    std::uniform_int_distribution<int> step(0, p.maxStepMs);
    CSampleHistory h(p.capacity);
    std::int64_t t = 1'700'000'000'000;
    for (int i = 0; i < p.samples; ++i) {
        // Time moves on before the kind of row is drawn, so gaps take up time as readings do.
        t += step(rng);
        if (unit(rng) < p.gapRate) {
            h.AppendGap(t);
            continue;
        }
        Values v;
        for (auto& x : v)
            x = unit(rng) < p.nanRate ? (unit(rng) < 0.5 ? NAN : INFINITY) : val(rng);
        h.Append(t, v);
    }
    ASSERT_FALSE(h.Empty());
    const std::int64_t a = h.TimeAt(0), b = h.TimeAt(h.Size() - 1);
    // All channels, then 1, 3, 4 and 6 (0x5A), then channel 0 alone, then none, where the gap
    // flags must still be right.
    const unsigned masks[] = {0xFF, 0x5A, 0x01, 0x00};
    for (unsigned mask : masks) {
        SCOPED_TRACE(mask);
        CheckAgainstOracle(h, a, b, p.cols, mask, 2500);             // everything
        // Cuts off samples on both sides, so the range starts and ends inside the history.
        CheckAgainstOracle(h, a + (b - a) / 3, b - (b - a) / 5, p.cols, mask, 2500); // a slice
        // Where the history is shorter than a minute, the range starts before its first sample. In
        // EqualTimes it spans at most 199 ms, so all samples land in the last of the 50 columns.
        CheckAgainstOracle(h, b - 60'000, b, p.cols, mask, 1500);     // the last minute
    }
}

// The sizes steer each case: 4000 samples in 97 columns crowd them, 300 in 997 leave at least 697
// empty, and 5000 in a ring of 1024 overwrite it several times.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecimateRandom,
    ::testing::Values(
        RandomCase{"DenseManyPerColumn", 4096, 4000, 97, 0.02, 0.01, 3000},
        RandomCase{"SparseFewerThanColumns", 512, 300, 997, 0.05, 0.02, 3000},
        RandomCase{"WrappedRing", 1024, 5000, 200, 0.03, 0.0, 2000},
        RandomCase{"EqualTimes", 256, 200, 50, 0.1, 0.05, 1},
        RandomCase{"ManyGaps", 512, 500, 64, 0.4, 0.2, 4000}),
    [](const auto& info) { return std::string(info.param.name); });

// The same `out` goes through all the calls, so each one must also replace what the call before
// left in it.
TEST(SampleHistory, DecimateEdgesAndDegenerateInput)
{
    CSampleHistory h(16);
    CSampleHistory::Decimated out;
    h.Decimate(0, 100, 10, 0xFF, 1000, out); // empty history
    EXPECT_EQ(out.columns, 10);
    for (const auto& c : out.channel[0])
        EXPECT_FALSE(c.has);

    h.Append(0, Row(1));
    h.Append(50, Row(2));
    h.Append(100, Row(3));
    h.Decimate(0, 100, 10, 0x01, 1000, out);
    EXPECT_TRUE(out.channel[0][0].has);
    EXPECT_TRUE(out.channel[0][0].breakBefore); // nothing to join to on the left
    EXPECT_EQ(out.channel[0][5].first, 2.0);
    // The step from 0 to 50 is within the limit of 1000, so the empty columns 1 to 4 do not break
    // the line.
    EXPECT_FALSE(out.channel[0][5].breakBefore);
    EXPECT_EQ(out.channel[0][9].last, 3.0); // the right edge belongs to the last column

    h.Decimate(0, 100, 0, 0xFF, 1000, out); // no width: nothing, no crash
    EXPECT_EQ(out.columns, 0);
    h.Decimate(100, 0, 4, 0xFF, 1000, out); // reversed range: empty
    for (const auto& c : out.channel[0])
        EXPECT_FALSE(c.has);
    // The sample at 50 lies at offset 0 of the range and so belongs to column 0.
    h.Decimate(50, 50, 4, 0x01, 1000, out); // zero-width range still shows its sample
    EXPECT_TRUE(out.channel[0][0].has);
    EXPECT_EQ(out.channel[0][0].min, 2.0);
}

TEST(SampleHistory, PauseLongerThanJoinLimitBreaksTheLine)
{
    CSampleHistory h(16);
    h.Append(0, Row(1));
    h.Append(1000, Row(2));
    h.Append(9000, Row(3)); // 8 s of silence: cable pulled, no replies at all
    CSampleHistory::Decimated out;
    // Nine columns of 1000 ms: time 1000 falls in column 1, and 9000, the right edge, in column 8.
    // The first step of 1000 is within the limit of 5000, the second of 8000 is not.
    h.Decimate(0, 9000, 9, 0x01, 5000, out);
    EXPECT_FALSE(out.channel[0][1].breakBefore);
    EXPECT_TRUE(out.channel[0][8].breakBefore);
    EXPECT_EQ(std::count(out.gap.begin(), out.gap.end(), 1), 0); // silence is not a failed reply
}

} // namespace
