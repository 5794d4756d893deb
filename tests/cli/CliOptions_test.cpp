// The shell's numbers read by the one strict reader: each row is an option's value,
// what it becomes, or the refusal that names the option. Rows marked "changed" were
// read otherwise before; the rest pin what valid input keeps meaning.

#include "cli/CliOptions.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Puts a verb and a port in front, so a row holds just the option under test and a refusal can
// come from nothing else.
CliParsed Parse(std::vector<std::string> args)
{
    args.insert(args.begin(), {"poll", "ktq-sim0"});
    return CliOptions::Parse(args);
}

} // namespace

TEST(CliOptions, NumbersAreReadStrictlyAndAlike)
{
    using Check = std::function<bool(const CliOptions&)>;
    // The rows fix the edges of the number forms. Counts end at nine digits: 999999999 is taken,
    // 1000000000 is not. A sign is allowed in an exponent ("1e+3") but not before the number
    // ("+1"), and a comma is no decimal point. In "3:0250,500" the entry for address 3 becomes
    // 250, and the bare 500 is stored under key 0.
    const struct {
        // Exactly two entries, the option and its value: the loop below builds the expected
        // refusal from args[0] and args[1].
        std::vector<std::string> args;
        Check accepted; // empty: refused
    } cases[] = {
        {{"-a", "5"}, [](const CliOptions& o) { return o.addresses == std::vector<std::uint8_t>{5}; }},
        {{"-a", "007,12"}, [](const CliOptions& o) { return o.addresses == std::vector<std::uint8_t>{7, 12}; }},
        // changed: more than nine characters of leading zeros were refused
        {{"-b", "0000000009600"}, [](const CliOptions& o) { return o.baud == *ModuleSearch::BaudIndex(9600); }},
        {{"-b", "9600x"}, {}},
        {{"-b", "+9600"}, {}},
        {{"-b", " 9600"}, {}},
        {{"-b", "9600.0"}, {}},
        {{"-a", "0x10"}, {}},
        {{"-a", "-1"}, {}},
        {{"--count", "999999999"}, [](const CliOptions& o) { return o.count == 999999999u; }},
        {{"--count", "1000000000"}, {}},
        {{"--count", "99999999999999999999999"}, {}}, // overflow is no wrap-around
        {{"--every", "0.5"}, [](const CliOptions& o) { return o.every == 0.5; }},
        {{"--every", ".5"}, [](const CliOptions& o) { return o.every == 0.5; }},
        {{"--every", "5."}, [](const CliOptions& o) { return o.every == 5; }},
        {{"--every", "1E-01"}, [](const CliOptions& o) { return o.every == 0.1; }},
        {{"--duration", "1e+3"}, [](const CliOptions& o) { return o.duration == 1000.0; }},
        {{"--every", "1,5"}, {}},
        {{"--every", "+1"}, {}},
        {{"--every", "0x1p0"}, {}},
        {{"--every", "inf"}, {}},
        {{"--every", "nan"}, {}},
        {{"--every", "1e"}, {}},
        {{"--every", "1s"}, {}},
        {{"--reply-timeout", "3:0250,500"},
         [](const CliOptions& o) { return o.replyTimeout == std::map<int, int>{{0, 500}, {3, 250}}; }},
        {{"--reply-timeout", "3:+250"}, {}},
        {{"--reply-timeout", "3:250ms"}, {}},
    };
    for (const auto& c : cases) {
        const CliParsed parsed = Parse(c.args);
        const std::string shown = c.args[0] + " " + c.args[1];
        // A std::function made from {} tests as false, which is what sends a row to the refusal
        // branch.
        if (c.accepted) {
            // ASSERT rather than EXPECT, since the next line dereferences the options.
            ASSERT_TRUE(parsed.options) << shown << ": " << parsed.error.Text();
            EXPECT_TRUE(c.accepted(*parsed.options)) << shown;
        } else {
            EXPECT_FALSE(parsed.options) << shown;
            // The refusal names the option and quotes the value, as before.
            EXPECT_NE(parsed.error.Text().find(c.args[0] + " 的值 \"" + c.args[1] + "\""), std::string::npos)
                << parsed.error.Text();
        }
    }
}

TEST(CliOptions, LoopCheckNumbersAndSearchRanges)
{
    // The list takes the same forms as a single number: "1E2" is 100, the highest percentage used
    // here, and ".25" needs no leading zero.
    const auto points = CliOptions::Parse(
        {"loopcheck", "ktq-sim0", "--channels", "map.csv", "--points", "0,12.5,1E2", "--tolerance", ".25"});
    ASSERT_TRUE(points.options) << points.error.Text();
    EXPECT_EQ(points.options->points, (std::vector<double>{0, 12.5, 100}));
    EXPECT_EQ(points.options->tolerance, 0.25);
    // One sound entry stands beside each bad one, so a single bad entry refuses the whole list: -5
    // and 1000 lie outside 0 to 100, and a space or a semicolon is not part of the form.
    for (const char* bad : {"0,-5", "0,1e3", "0, 50", "0;50"}) {
        const auto r = CliOptions::Parse({"loopcheck", "ktq-sim0", "--channels", "map.csv", "--points", bad});
        EXPECT_FALSE(r.options) << bad;
        EXPECT_NE(r.error.Text().find("--points"), std::string::npos) << r.error.Text();
    }

    // Leading zeros do not make a number octal: 0010 is ten, not eight.
    const auto range = CliOptions::Parse({"search", "ktq-sim0", "--addresses", "01-0010"});
    ASSERT_TRUE(range.options) << range.error.Text();
    EXPECT_EQ(range.options->firstAddress, 1);
    EXPECT_EQ(range.options->lastAddress, 10);
    // Both ends follow the strict rules, so a sign, a space or a hex prefix in the second one is
    // refused. "-5" lacks its first address, and "1-5-7" has one part too many.
    for (const char* bad : {"1-+5", "1- 5", "-5", "1-5-7", "1-0x10"}) {
        const auto r = CliOptions::Parse({"search", "ktq-sim0", "--addresses", bad});
        EXPECT_FALSE(r.options) << bad;
        // The message must name the option, so a refusal for some other reason does not pass for
        // this one.
        EXPECT_NE(r.error.Text().find("--addresses"), std::string::npos) << r.error.Text();
    }
}
