// The loop check's capture rule on a clock the test moves: a 4-20 mA channel at 50 %
// (12 mA expected; 0.5 % tolerance: steady within 0.02 mA, the window ±0.8 mA), readings
// every 250 ms unless a case says otherwise. The measurement is the steady readings' mean.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "line/LoopCapture.h"

namespace {

using Micros = LoopCapture::Micros;
using Verdict = LoopCapture::Verdict;
using State = LoopCapture::State;

// NaN compares unequal to everything, itself included, so results that may be NaN are checked with
// std::isnan or through a verdict.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Micros counts microseconds, so the 2000 ms settle time is 2000000.
Micros Ms(long ms)
{
    return Micros{ms * 1000};
}

// One call to the rule. ms is when the rule is called, which for Old is later than when the
// reading was taken. Only Good and Old use value.
struct Event {
    enum class Kind { Good, Failed, Old, Enter, Tick } kind;
    long ms;
    double value = 0;
};

// Readings of `value` from `from` up to (not including) `to` ms.
std::vector<Event> Hold(long from, long to, double value, long step = 250)
{
    std::vector<Event> events;
    // The end is left out so that runs join without a doubled reading: Hold(0, 1000, 9) stops at
    // 750 and Hold(1000, 6000, 12.016) goes on at 1000.
    for (long t = from; t < to; t += step)
        events.push_back({Event::Kind::Good, t, value});
    return events;
}

// Appends without sorting, so the parts must be given in time order.
std::vector<Event> operator+(std::vector<Event> a, const std::vector<Event>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<Event> One(Event::Kind kind, long ms, double value = 0)
{
    return {{kind, ms, value}};
}

// Readings alternating between two values.
std::vector<Event> Swing(long from, long to, double a, double b)
{
    std::vector<Event> events;
    // i counts readings, not time: a comes at even counts and so first, b at odd ones.
    for (long t = from, i = 0; t < to; t += 250, ++i)
        events.push_back({Event::Kind::Good, t, i % 2 ? b : a});
    return events;
}

// Readings that reach the rule 2.5 s after they were taken.
std::vector<Event> Olds(long from, long to, double value)
{
    // The times stay those of arrival; Play takes off the 2.5 s when it builds the reading.
    std::vector<Event> events = Hold(from, to, value);
    for (Event& e : events)
        e.kind = Event::Kind::Old;
    return events;
}

// The tolerance is in percent of span: 0.5 % of the 16 mA between 4 and 20 is 0.08 mA, a quarter
// of that is the 0.02 mA of steadiness, and ten times it is the 0.8 mA window.
LoopCapture::Settings Settings()
{
    LoopCapture::Settings s;
    s.tolerance = 0.5;
    s.settle = Ms(2000);
    s.timeout = Ms(10000);
    s.stale = Ms(2000);
    return s;
}

struct Played {
    std::optional<long> doneAt;
    LoopCapture::Result result;
    std::vector<State> states; // after each event
};

// Runs the events through one capture at 50 %, started at 0, with each event's time as the current
// time. The rule has no clock of its own and moves only when called.
Played Play(const std::vector<Event>& events, long until = 30000)
{
    LoopCapture capture(Settings(), 4, 20, 50, Ms(0));
    Played run;
    auto after = [&](long ms) {
        run.states.push_back(capture.GetState());
        // Only the first time in Done is kept; later events must not move it.
        if (!run.doneAt && capture.GetState() == State::Done)
            run.doneAt = ms;
    };
    for (const Event& e : events) {
        switch (e.kind) {
        case Event::Kind::Good: capture.Take({Ms(e.ms), true, e.value}, Ms(e.ms)); break;
        case Event::Kind::Failed: capture.Take({Ms(e.ms), false, 0}, Ms(e.ms)); break;
        // Taken 2500 ms before it arrives, which is past the 2000 ms stale limit.
        case Event::Kind::Old: capture.Take({Ms(e.ms - 2500), true, e.value}, Ms(e.ms)); break;
        case Event::Kind::Enter: capture.TakeNow(Ms(e.ms)); break;
        case Event::Kind::Tick: capture.Tick(Ms(e.ms)); break;
        }
        after(e.ms);
    }
    // A last tick lets a point without enough events time out. With no events at all this is the
    // first call, so doneAt is 30000 although the timeout is 10000.
    capture.Tick(Ms(until));
    after(until);
    run.result = capture.GetResult();
    return run;
}

// What a sequence must end in. measured and error are empty when the point is not applied; taken
// is true only when Enter ended it.
struct Case {
    const char* name;
    std::vector<Event> events;
    Verdict verdict;
    std::optional<double> measured;
    std::optional<double> error;
    std::optional<long> doneAt; // nothing: the case does not care
    bool taken = false;
};

} // namespace

TEST(LoopCapture, ExpectedSignalsErrorsAndVerdicts)
{
    EXPECT_EQ(LoopCapture::Expected(4, 20, 0), 4);
    EXPECT_EQ(LoopCapture::Expected(4, 20, 25), 8);
    EXPECT_EQ(LoopCapture::Expected(4, 20, 50), 12);
    EXPECT_EQ(LoopCapture::Expected(4, 20, 75), 16);
    EXPECT_EQ(LoopCapture::Expected(4, 20, 100), 20);
    EXPECT_EQ(LoopCapture::Expected(-10, 10, 25), -5);
    // 1 + 4 × 0.33 = 2.32. The comparisons are exact, so the rounding of the results is tested
    // too.
    EXPECT_EQ(LoopCapture::Expected(1, 5, 33), 2.32);
    EXPECT_EQ(LoopCapture::Error(12.08, 12, 4, 20), 0.5);
    EXPECT_EQ(LoopCapture::Error(11.84, 12, 4, 20), -1.0);
    EXPECT_EQ(LoopCapture::Error(-4.9, -5, -10, 10), 0.5);
    // 0.0001 mA of 16 is 0.000625 %, which rounds to 0.001: errors carry three decimals.
    EXPECT_EQ(LoopCapture::Error(12.0001, 12, 4, 20), 0.001);
    // A span of zero has no percentage; the NaN then judges as NotApplied, as below.
    EXPECT_TRUE(std::isnan(LoopCapture::Error(1, 1, 5, 5)));

    // The limit itself passes, on either side of zero.
    EXPECT_EQ(LoopCapture::Judge(0.5, 0.5), Verdict::Pass);
    EXPECT_EQ(LoopCapture::Judge(-0.5, 0.5), Verdict::Pass);
    EXPECT_EQ(LoopCapture::Judge(0.501, 0.5), Verdict::Fail);
    EXPECT_EQ(LoopCapture::Judge(-1.0, 0.5), Verdict::Fail);
    EXPECT_EQ(LoopCapture::Judge(std::nullopt, 0.5), Verdict::NotApplied);
    EXPECT_EQ(LoopCapture::Judge(kNaN, 0.5), Verdict::NotApplied);
}

TEST(LoopCapture, CapturesOnlySteadyReadingsNearTheExpectedValueInTime)
{
    using K = Event::Kind;
    // A run of steady readings must last 2000 ms, and whatever breaks it restarts that time: after
    // a NaN at 1750 the run begins at 2000 and ends at 4000. The jitter row averages five readings
    // of 11.99 and four of 12.01 to 11.999; its error, -0.006, comes from that rounded mean, as
    // the unrounded one would give -0.007. Enter skips the settle time and the window but not the
    // steadiness, and an Enter that is turned down leaves the run intact.
    const Case cases[] = {
        {"steady", Hold(0, 5000, 12.004), Verdict::Pass, 12.004, 0.025, 2000},
        {"steady at the tolerance", Hold(0, 5000, 12.08), Verdict::Pass, 12.08, 0.5, 2000},
        {"steady 1 % of span off", Hold(0, 5000, 12.16), Verdict::Fail, 12.16, 1.0, 2000},
        {"jitter within a quarter of the tolerance", Swing(0, 5000, 11.99, 12.01), Verdict::Pass, 11.999, -0.006, 2000},
        {"unsteady", Swing(0, 12000, 11.99, 12.03), Verdict::NotApplied, std::nullopt, std::nullopt, 10000},
        {"steady outside the window", Hold(0, 12000, 12.81), Verdict::NotApplied, std::nullopt, std::nullopt, 10000},
        {"steady at the window's edge", Hold(0, 5000, 12.8), Verdict::Fail, 12.8, 5.0, 2000},
        {"settles on the way in", Hold(0, 1000, 9) + Hold(1000, 6000, 12.016), Verdict::Pass, 12.016, 0.1, 3000},
        {"late", Hold(8500, 12000, 12.0), Verdict::NotApplied, std::nullopt, std::nullopt, 10000},
        {"no reading at all", {}, Verdict::NotApplied, std::nullopt, std::nullopt, 30000},
        {"a NaN starts it over", Hold(0, 1750, 12.0) + One(K::Good, 1750, kNaN) + Hold(2000, 5000, 12.0),
         Verdict::Pass, 12.0, 0.0, 4000},
        {"an infinity starts it over", Hold(0, 1750, 12.0) + One(K::Good, 1750, INFINITY) + Hold(2000, 5000, 12.0),
         Verdict::Pass, 12.0, 0.0, 4000},
        {"a failed read starts it over", Hold(0, 1750, 12.0) + One(K::Failed, 1750) + Hold(2000, 5000, 12.0),
         Verdict::Pass, 12.0, 0.0, 4000},
        {"stale readings are none", Olds(0, 12000, 12.0), Verdict::NotApplied, std::nullopt, std::nullopt, 10000},
        {"a gap without readings starts it over", Hold(0, 1000, 12.0) + One(K::Tick, 3500) + Hold(3500, 8000, 12.0),
         Verdict::Pass, 12.0, 0.0, 5500},
        {"Enter takes two steady readings at once", Hold(0, 500, 12.02) + One(K::Enter, 500), Verdict::Pass, 12.02,
         0.125, 500, true},
        {"Enter on one reading does nothing", Hold(0, 250, 12.0) + One(K::Enter, 250) + Hold(250, 5000, 12.0),
         Verdict::Pass, 12.0, 0.0, 2000},
        {"Enter far off the expected value fails the point", Hold(0, 1000, 14.0) + One(K::Enter, 1000),
         Verdict::Fail, 14.0, 12.5, 1000, true},
        {"Enter on unsteady readings does nothing", Swing(0, 1000, 11.9, 12.1) + One(K::Enter, 1000),
         Verdict::NotApplied, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Played run = Play(c.events);
        EXPECT_EQ(run.result.verdict, c.verdict);
        EXPECT_EQ(run.result.measured, c.measured);
        EXPECT_EQ(run.result.error, c.error);
        EXPECT_EQ(run.result.taken, c.taken);
        // The unsteady Enter row leaves the time open, because its readings stop before the
        // timeout and only the last tick ends it.
        if (c.doneAt) {
            EXPECT_EQ(run.doneAt, c.doneAt);
        }
    }
}

// Three failed reads in a row: the module stopped answering. The point waits, its timeout's
// clock stopped, and goes on when the module answers again.
TEST(LoopCapture, AModuleLostPausesThePointAndItsTimeout)
{
    LoopCapture capture(Settings(), 4, 20, 100, Ms(0));
    // 20 mA is expected here; 19.0 is outside the 0.8 mA window, so the point stays in Waiting.
    capture.Take({Ms(0), true, 19.0}, Ms(0));
    capture.Take({Ms(4000), false, 0}, Ms(4000));
    capture.Take({Ms(4250), false, 0}, Ms(4250));
    EXPECT_EQ(capture.GetState(), State::Waiting) << "two failures may be the line's noise";
    capture.Take({Ms(4500), false, 0}, Ms(4500));
    EXPECT_EQ(capture.GetState(), State::Paused);
    // 10000 - 4500 = 5500 ms, held from the third failure on, however long the pause lasts.
    EXPECT_EQ(capture.Left(Ms(4500)), Ms(5500));
    EXPECT_FALSE(capture.TakeNow(Ms(30000)));
    capture.Tick(Ms(60000));
    EXPECT_EQ(capture.GetState(), State::Paused);
    EXPECT_EQ(capture.Left(Ms(60000)), Ms(5500));

    // A single good reading ends the pause and also starts the steady run. One second later 4500
    // ms are left and half of the 2000 ms settle time is done.
    capture.Take({Ms(60000), true, 20.0}, Ms(60000));
    EXPECT_EQ(capture.GetState(), State::Settling);
    EXPECT_EQ(capture.Left(Ms(61000)), Ms(4500));
    capture.Take({Ms(61000), true, 20.0}, Ms(61000));
    EXPECT_NEAR(capture.Steadiness(), 0.5, 1e-9);
    capture.Take({Ms(62000), true, 20.0}, Ms(62000));
    ASSERT_EQ(capture.GetState(), State::Done);
    EXPECT_EQ(capture.GetResult().verdict, Verdict::Pass);
    EXPECT_EQ(capture.GetResult().measured, 20.0);

    // Past the timeout once it runs again, the point is not applied.
    LoopCapture late(Settings(), 4, 20, 0, Ms(0));
    // Failures at 0, 250 and 500 pause the point with 9500 ms left.
    for (long t = 0; t < 3 * 250; t += 250)
        late.Take({Ms(t), false, 0}, Ms(t));
    // 12 mA is far from the expected 4, so this reading restarts the clock without starting a
    // steady run. The timeout then falls exactly 9500 ms later.
    late.Take({Ms(50000), true, 12.0}, Ms(50000));
    late.Tick(Ms(50000 + 9499));
    EXPECT_EQ(late.GetState(), State::Waiting);
    late.Tick(Ms(50000 + 9500));
    EXPECT_EQ(late.GetState(), State::Done);
    EXPECT_EQ(late.GetResult().verdict, Verdict::NotApplied);
}
