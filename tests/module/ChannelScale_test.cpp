// A channel's engineering value and signal state: each signal kind at its ends, the
// live-zero bands' edges, 1 % past a zero-based signal, alarms with their hysteresis, and
// readings that are no number.

#include "module/ChannelScale.h"
#include "module/ChannelWatch.h"
#include "module/SignalState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

// NaN compares unequal to itself, so a row that expects it has to be checked with isnan rather
// than EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Fills in just the signal and its range. The other fields keep their defaults, and a test that
// needs an alarm sets its limit on the result before building the watch. The table rows rely on
// those defaults tripping no alarm: 20 mA on 0-16 has to come out as Ok.
ChannelScale Scale(SignalKind kind, double low, double high)
{
    ChannelScale s;
    s.signal = kind;
    s.low = low;
    s.high = high;
    return s;
}

// One reading sent through a fresh channel. The reading is in the signal's own unit, while low,
// high and eng are in the engineering unit. For mA4_20_middle, 12 mA lies (12 - 4) / 16 = 0.5 of
// the way up the span, which is 8 on a range of 0-16.
struct Row {
    // Also becomes the suffix of the generated test's name, so it must be unique in the table and
    // made of letters, digits and underscores.
    const char* name;
    SignalKind kind;
    // Low may be above high, which turns the scale round: 8 mA on 100-0 is a quarter of the span
    // and gives 75.
    double low, high;
    double reading;
    // Written as the value after the cut to thousandths, toward zero on both sides of it: 0.949 V
    // on 1-5 V works out at -0.1275 and is listed as -0.127.
    double eng;
    SignalState state;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Row.
void PrintTo(const Row& r, std::ostream* os)
{
    *os << r.name;
}

class Scaling : public ::testing::TestWithParam<Row> {};

// The watch is built anew for each row, so no held alarm can pass from one row to the next and the
// rows may stand in any order.
TEST_P(Scaling, EngineeringValueAndState)
{
    const Row& r = GetParam();
    ChannelWatch watch(Scale(r.kind, r.low, r.high));
    const ChannelReading got = watch.Take(r.reading);
    if (std::isnan(r.eng)) {
        EXPECT_TRUE(std::isnan(got.eng)) << got.eng;
    } else {
        // Exact equality is intended. Both sides should be the double nearest the same short
        // decimal, so leftover noise such as 0.30000000000000004 against 0.3 fails here.
        // Infinities compare equal to themselves and need no branch of their own.
        EXPECT_EQ(got.eng, r.eng);
    }
    // Comparing the words makes a failure name the two states instead of printing enum values.
    EXPECT_STREQ(SignalStates::Word(got.state), SignalStates::Word(r.state));
}

using S = SignalState;
using K = SignalKind;

// The live-zero edges are fixed fractions of the signal's span: 1.25 % and 2.5 % below the low
// end, 3.125 % above the high end. For 4-20 mA that gives 3.8, 3.6 and 20.5 mA; for 1-5 V, with a
// span of 4 V, 0.95, 0.9 and 5.125 V. A reading exactly on an edge belongs to the band nearer the
// range, which is why the rows come in pairs such as 3.6 and 3.599. For the signals without a live
// zero, 1 % also follows the span: 0.1 V on 0-10 V but 0.2 V on ±10 V.
INSTANTIATE_TEST_SUITE_P(
    Signals, Scaling,
    ::testing::Values(
        // 4-20 mA, 0-16 bar: the ends and the live-zero bands' edges.
        Row{"mA4_20_low_end", K::mA4_20, 0, 16, 4, 0, S::Ok},
        Row{"mA4_20_high_end", K::mA4_20, 0, 16, 20, 16, S::Ok},
        Row{"mA4_20_middle", K::mA4_20, 0, 16, 12, 8, S::Ok},
        Row{"mA4_20_just_under", K::mA4_20, 0, 16, 3.999, -0.001, S::UnderRange},
        Row{"mA4_20_under_edge", K::mA4_20, 0, 16, 3.8, -0.2, S::UnderRange},
        Row{"mA4_20_failure_low_top", K::mA4_20, 0, 16, 3.799, -0.201, S::FailureLow},
        Row{"mA4_20_failure_low_edge", K::mA4_20, 0, 16, 3.6, -0.4, S::FailureLow},
        Row{"mA4_20_wire_break_edge", K::mA4_20, 0, 16, 3.599, -0.401, S::WireBreak},
        Row{"mA4_20_open_loop", K::mA4_20, 0, 16, 0, -4, S::WireBreak},
        Row{"mA4_20_just_over", K::mA4_20, 0, 16, 20.001, 16.001, S::OverRange},
        Row{"mA4_20_over_edge", K::mA4_20, 0, 16, 20.5, 16.5, S::OverRange},
        Row{"mA4_20_failure_high", K::mA4_20, 0, 16, 20.501, 16.501, S::FailureHigh},
        // Cut like every value, never rounded: 5.001 mA is 0.625625 bar on 0-10.
        Row{"mA4_20_cut_not_rounded", K::mA4_20, 0, 10, 5.001, 0.625, S::Ok},
        // A falling range: 4 mA is full, 20 mA empty.
        Row{"mA4_20_falling_range", K::mA4_20, 100, 0, 8, 75, S::Ok},
        // Zero-based: ok up to 1 % of span past either end.
        Row{"mA0_20_low_end", K::mA0_20, 0, 100, 0, 0, S::Ok},
        Row{"mA0_20_high_end", K::mA0_20, 0, 100, 20, 100, S::Ok},
        Row{"mA0_20_one_percent_under", K::mA0_20, 0, 100, -0.2, -1, S::Ok},
        Row{"mA0_20_past_one_percent_under", K::mA0_20, 0, 100, -0.201, -1.005, S::UnderRange},
        Row{"mA0_20_one_percent_over", K::mA0_20, 0, 100, 20.2, 101, S::Ok},
        Row{"mA0_20_past_one_percent_over", K::mA0_20, 0, 100, 20.201, 101.005, S::OverRange},
        Row{"V0_10_low_end", K::V0_10, 0, 100, 0, 0, S::Ok},
        Row{"V0_10_high_end", K::V0_10, 0, 100, 10, 100, S::Ok},
        Row{"V0_10_one_percent_over", K::V0_10, 0, 100, 10.1, 101, S::Ok},
        Row{"V0_10_past_one_percent_over", K::V0_10, 0, 100, 10.101, 101.01, S::OverRange},
        Row{"V0_10_past_one_percent_under", K::V0_10, 0, 100, -0.101, -1.01, S::UnderRange},
        // 1 V of 0-10 V is 0.30000000000000004 m of 0-3 m in double: shown as 0.3.
        Row{"V0_10_division_noise", K::V0_10, 0, 3, 1, 0.3, S::Ok},
        Row{"V0_5_low_end", K::V0_5, 0, 50, 0, 0, S::Ok},
        Row{"V0_5_high_end", K::V0_5, 0, 50, 5, 50, S::Ok},
        Row{"V0_5_one_percent_over", K::V0_5, 0, 50, 5.05, 50.5, S::Ok},
        Row{"V0_5_past_one_percent_over", K::V0_5, 0, 50, 5.051, 50.51, S::OverRange},
        // 1-5 V and 2-10 V: the 4-20 mA bands by the same fractions of span.
        Row{"V1_5_low_end", K::V1_5, 0, 10, 1, 0, S::Ok},
        Row{"V1_5_high_end", K::V1_5, 0, 10, 5, 10, S::Ok},
        Row{"V1_5_under_edge", K::V1_5, 0, 10, 0.95, -0.125, S::UnderRange},
        Row{"V1_5_failure_low_top", K::V1_5, 0, 10, 0.949, -0.127, S::FailureLow},
        Row{"V1_5_failure_low_edge", K::V1_5, 0, 10, 0.9, -0.25, S::FailureLow},
        Row{"V1_5_wire_break", K::V1_5, 0, 10, 0.899, -0.252, S::WireBreak},
        Row{"V1_5_over_edge", K::V1_5, 0, 10, 5.125, 10.312, S::OverRange},
        Row{"V1_5_failure_high", K::V1_5, 0, 10, 5.126, 10.315, S::FailureHigh},
        Row{"V2_10_low_end", K::V2_10, 0, 8, 2, 0, S::Ok},
        Row{"V2_10_high_end", K::V2_10, 0, 8, 10, 8, S::Ok},
        Row{"V2_10_under_edge", K::V2_10, 0, 8, 1.9, -0.1, S::UnderRange},
        Row{"V2_10_failure_low_top", K::V2_10, 0, 8, 1.899, -0.101, S::FailureLow},
        Row{"V2_10_failure_low_edge", K::V2_10, 0, 8, 1.8, -0.2, S::FailureLow},
        Row{"V2_10_wire_break", K::V2_10, 0, 8, 1.799, -0.201, S::WireBreak},
        Row{"V2_10_over_edge", K::V2_10, 0, 8, 10.25, 8.25, S::OverRange},
        Row{"V2_10_failure_high", K::V2_10, 0, 8, 10.251, 8.251, S::FailureHigh},
        Row{"Vpm10_low_end", K::V_pm10, -100, 100, -10, -100, S::Ok},
        Row{"Vpm10_zero", K::V_pm10, -100, 100, 0, 0, S::Ok},
        Row{"Vpm10_high_end", K::V_pm10, -100, 100, 10, 100, S::Ok},
        Row{"Vpm10_one_percent_under", K::V_pm10, -100, 100, -10.2, -102, S::Ok},
        Row{"Vpm10_past_one_percent_under", K::V_pm10, -100, 100, -10.201, -102.01, S::UnderRange},
        Row{"Vpm10_past_one_percent_over", K::V_pm10, -100, 100, 10.201, 102.01, S::OverRange},
        Row{"Vpm5_low_end", K::V_pm5, 0, 50, -5, 0, S::Ok},
        Row{"Vpm5_high_end", K::V_pm5, 0, 50, 5, 50, S::Ok},
        Row{"Vpm5_past_one_percent_over", K::V_pm5, 0, 50, 5.101, 50.505, S::OverRange},
        // Raw keeps the reading as shown, whatever the range says.
        Row{"raw_keeps_reading", K::Raw, 0, 0, 12.345, 12.345, S::Ok},
        Row{"raw_far_out", K::Raw, 0, 0, -999, -999, S::Ok},
        // No number: NaN is invalid; infinities stay and fall in the outer bands.
        Row{"mA4_20_nan", K::mA4_20, 0, 16, kNaN, kNaN, S::Invalid},
        Row{"V0_10_nan", K::V0_10, 0, 100, kNaN, kNaN, S::Invalid},
        Row{"raw_nan", K::Raw, 0, 0, kNaN, kNaN, S::Invalid},
        Row{"mA4_20_plus_inf", K::mA4_20, 0, 16, kInf, kInf, S::FailureHigh},
        Row{"mA4_20_minus_inf", K::mA4_20, 0, 16, -kInf, -kInf, S::WireBreak},
        Row{"V0_10_plus_inf", K::V0_10, 0, 100, kInf, kInf, S::OverRange}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// A sequence of readings through one channel: the state after each.
struct Step {
    double reading;
    // Depends on the readings before it as well as on this one, so the steps of a walk can't be
    // reordered freely.
    SignalState state;
};

// Takes the watch by reference because its alarm state has to carry from step to step, and on into
// a second walk over the same watch.
void Walk(ChannelWatch& watch, const std::vector<Step>& steps)
{
    for (const Step& s : steps)
        EXPECT_STREQ(SignalStates::Word(watch.Take(s.reading).state), SignalStates::Word(s.state))
            << "at " << s.reading;
}

TEST(ChannelAlarms, HighAlarmHoldsUntilHalfAPercentOfSpanBelow)
{
    // 0-16 bar on 4-20 mA (1 mA is 1 bar): high at 12 bar, clears below 11.92.
    ChannelScale s = Scale(K::mA4_20, 0, 16);
    // The limit is in engineering units while the steps below are in mA: 12 bar is reached at 16
    // mA.
    s.alarmHigh = 12;
    ChannelWatch watch(s);
    // The hysteresis is 0.5 % of 16 bar, or 0.08 bar. So 15.921 mA (11.921 bar) still holds the
    // alarm and 15.91 mA (11.91 bar) releases it. After that 15.99 mA lies in the same band but
    // reads Ok, since the band can hold an alarm but not start one.
    Walk(watch, {{15.999, S::Ok},
                 {16, S::AlarmHigh}, // reaching the limit trips it
                 {15.95, S::AlarmHigh},
                 {15.921, S::AlarmHigh},
                 {15.91, S::Ok},
                 {15.99, S::Ok}, // back inside the band without reaching the limit
                 {16.5, S::AlarmHigh}});
}

TEST(ChannelAlarms, LowAlarmHoldsUntilHalfAPercentOfSpanAbove)
{
    ChannelScale s = Scale(K::mA4_20, 0, 16);
    s.alarmLow = 2;
    ChannelWatch watch(s);
    // The mirror image of the high alarm: 2 bar is 6 mA and the band ends at 2.08 bar, or 6.08 mA.
    // A reading of 6.079 mA still holds the alarm, 6.09 mA releases it.
    Walk(watch, {{6.001, S::Ok}, {6, S::AlarmLow}, {6.05, S::AlarmLow}, {6.079, S::AlarmLow}, {6.09, S::Ok}});
}

TEST(ChannelAlarms, SignalFaultsWinAndLeaveTheAlarmAsItWas)
{
    ChannelScale s = Scale(K::mA4_20, 0, 16);
    s.alarmHigh = 12;
    s.alarmLow = 1;
    ChannelWatch watch(s);
    // Two steps show the memory, because their values lie inside a hysteresis band and could not
    // trip an alarm themselves. 15.95 mA is 11.95 bar, below the limit of 12, so its alarm must
    // have survived the wire break and the NaN. 5.05 mA is 1.05 bar, between 1 and 1.08, so the
    // low alarm must have been taken at 3.9 mA although that step reported UnderRange.
    Walk(watch, {{17, S::AlarmHigh},
                 {0, S::WireBreak},   // a broken wire says nothing about the process...
                 {kNaN, S::Invalid},
                 {15.95, S::AlarmHigh}, // ...so the alarm is still held when it is mended
                 {20.3, S::OverRange},  // past the range says more than the alarm
                 {3.9, S::UnderRange},  // under the range, and the low alarm trips...
                 {5.05, S::AlarmLow}}); // ...and holds once back in range
}

TEST(ChannelAlarms, RawChannelsAlarmOnTheReadingAndResetForgets)
{
    ChannelScale s = Scale(K::Raw, 0, 100); // the range gives the hysteresis its span
    s.alarmHigh = 50;
    ChannelWatch watch(s);
    // Half a percent of the 0-100 span is 0.5, so the alarm at 50 lasts down to 49.5: 49.6 holds
    // it and 49.4 clears it. The last step trips it again so that there is something for Reset to
    // forget.
    Walk(watch, {{50, S::AlarmHigh}, {49.6, S::AlarmHigh}, {49.4, S::Ok}, {60, S::AlarmHigh}});
    watch.Reset();
    // 49.9 is inside the hysteresis band, so it would still read AlarmHigh if Reset had kept the
    // alarm from 60.
    Walk(watch, {{49.9, S::Ok}});
}

TEST(SignalStates, WordsAndTextsForEveryState)
{
    struct {
        SignalState state;
        const char* word;
        // Null where the exact wording is not pinned down; such a row just requires the text not
        // to be empty.
        const char* text;
    } const rows[] = {
        {S::Ok, "ok", "正常"},
        {S::WireBreak, "wire-break", "断线"},
        {S::FailureLow, "failure-low", nullptr},
        {S::UnderRange, "under-range", "低于量程"},
        {S::OverRange, "over-range", "高于量程"},
        {S::FailureHigh, "failure-high", nullptr},
        {S::AlarmLow, "alarm-low", nullptr},
        {S::AlarmHigh, "alarm-high", nullptr},
        {S::Invalid, "invalid", nullptr},
    };
    for (const auto& r : rows) {
        EXPECT_STREQ(SignalStates::Word(r.state), r.word);
        // Word and FromWord have to be inverses, so a state whose word changes in one direction
        // alone fails here.
        EXPECT_EQ(SignalStates::FromWord(r.word), r.state) << r.word;
        EXPECT_FALSE(SignalStates::Text(r.state).Text().empty()) << r.word;
        if (r.text) {
            EXPECT_EQ(SignalStates::Text(r.state).Text(), r.text);
        }
    }
    // Words are matched by case: "ok" is known, "OK" yields no state.
    EXPECT_FALSE(SignalStates::FromWord("OK"));
}

TEST(SignalKinds, NamesTheMapsWriteAndTheUnitEachNeeds)
{
    struct {
        const char* text;
        // Empty for text that must be refused, such as "4-20" without its unit or "10V" without
        // its lower end. Letter case does not matter here, unlike in the state words: "0-5v" and
        // "RAW" are accepted.
        std::optional<SignalKind> kind;
    } const rows[] = {
        {"4-20mA", K::mA4_20}, {"4-20MA", K::mA4_20}, {"0-20mA", K::mA0_20}, {"0-10V", K::V0_10},
        {"0-5v", K::V0_5},     {"1-5V", K::V1_5},     {"2-10V", K::V2_10},   {"±10V", K::V_pm10},
        {"-10-10V", K::V_pm10}, {"+-10V", K::V_pm10}, {"±5V", K::V_pm5},    {"-5-5V", K::V_pm5},
        {"raw", K::Raw},       {"RAW", K::Raw},       {"4-20", std::nullopt}, {"", std::nullopt},
        {"10V", std::nullopt},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ChannelScale::ParseSignal(r.text), r.kind) << r.text;
    // The name given out for a kind must be one that ParseSignal reads back as the same kind. The
    // list is written by hand, so a new kind has to be added to it to be covered.
    for (SignalKind k : {K::mA4_20, K::mA0_20, K::V0_10, K::V0_5, K::V1_5, K::V2_10, K::V_pm10, K::V_pm5, K::Raw})
        EXPECT_EQ(ChannelScale::ParseSignal(ChannelScale::SignalName(k)), k) << ChannelScale::SignalName(k);
    EXPECT_EQ(ChannelScale::SignalUnit(K::mA0_20), KtqModule::Unit::mA);
    EXPECT_EQ(ChannelScale::SignalUnit(K::V2_10), KtqModule::Unit::V);
    // Raw is tied to no electrical unit, so the result is empty rather than a default of mA or V.
    EXPECT_FALSE(ChannelScale::SignalUnit(K::Raw));
    // A live zero means the signal starts above zero, so a dead line can be told from an empty
    // range: 0 mA on 4-20 mA is a wire break, while 0 V on 0-10 V is a good low end.
    EXPECT_TRUE(ChannelScale::LiveZero(K::V1_5));
    EXPECT_FALSE(ChannelScale::LiveZero(K::V0_5));
}

TEST(DeviceClass, TheUnitImpliesTheClass)
{
    struct {
        const char* unit;
        // Empty, not null, where the unit implies no class: EXPECT_STREQ treats a null pointer and
        // "" as different. Spaces around the unit are ignored, as " bar " shows, but its case is
        // not.
        const char* deviceClass;
    } const rows[] = {
        {"bar", "pressure"},    {"kPa", "pressure"},    {"MPa", "pressure"}, {"psi", "pressure"},
        {"mbar", "pressure"},   {"°C", "temperature"},  {"°F", "temperature"}, {"K", "temperature"},
        {"mA", "current"},      {"V", "voltage"},       {"mV", "voltage"},    {" bar ", "pressure"},
        {"%", ""},              {"", ""},               {"m³/h", ""},         {"BAR", ""},
        {"MA", ""}, // not milliamperes: the case carries the prefix
    };
    for (const auto& r : rows)
        EXPECT_STREQ(ChannelScale::DeviceClass(r.unit), r.deviceClass) << r.unit;
}

} // namespace
