// dalvex-cli with a channel map against ktq-sim: readings at the edges of the live-zero
// bands come out as tags, engineering values and states in every format, the exit status
// stays the read's, and a map that does not fit is refused before the port is opened.

#include "CliProcess.h"
#include "CsvRows.h"
#include "SimTestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using namespace simtest;

namespace {

// Only a numeric offset matches, as in 2026-12-18T10:00:00.000+08:00; a trailing Z would not. The
// fragment is raw so that it can be joined to an ordinary escaped string in the poll test.
const std::string kStamp = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)";

// 0-16 bar on 4-20 mA: 1 mA is 1 bar above 4 mA.
const std::string kMap = "address,channel,tag,signal,low,high,unit,alarm_low,alarm_high\r\n"
                         "1,AI0,PT-101,4-20mA,0,16,bar,,\r\n"
                         "1,AI1,PT-102,4-20mA,0,16,bar,,\r\n"
                         "1,AI2,PT-103,4-20mA,0,16,bar,,\r\n"
                         "1,AI3,PT-104,4-20mA,0,16,bar,,\r\n"
                         "1,AI4,PT-105,4-20mA,0,16,bar,,\r\n"
                         "1,AI5,,4-20mA,0,16,bar,,\r\n"
                         "1,AI6,\"PT-107, east\",4-20mA,0,16,bar,,7\r\n";
// At the edges: the range's ends, the under-range edge, just into the wire break, just
// into the high failure, no number, an alarm; AI7 is not mapped.
const std::string kValues = "4,20,3.8,3.599,20.501,nan,12,12";

// Simulator and CLI get the same runtime directory, and a test has to start the simulator before a
// run that is meant to reach ktq-sim0. gtest builds a new fixture for each test, so maps and
// simulators are not carried over.
class CliChannels : public ::testing::Test {
protected:
    // The caller keeps the returned pointer for as long as its runs need the simulator.
    std::unique_ptr<SimProcess> Sim(std::vector<std::string> args)
    {
        auto sim = std::make_unique<SimProcess>(KTQ_SIM_PATH, args, runtime.Path());
        // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function with a
        // result cannot do.
        EXPECT_FALSE(sim->Path().empty());
        return sim;
    }
    // The default "C" gives the Chinese wording, so tests that compare English text pass
    // en_US.UTF-8.
    CliProcess::Result Run(const std::vector<std::string>& args, const std::string& lang = "C")
    {
        return RunCli(args, runtime.Path(), lang);
    }

    // Outlives the simulator, which is a local of the test body and so is destroyed before the
    // fixture's members.
    TempDir runtime{"dalvex-cli-map"};
};

} // namespace

TEST_F(CliChannels, ReadShowsTagsEngineeringValuesAndStatesInEachFormat)
{
    auto sim = Sim({"--values", kValues});
    const std::string map = runtime.File("map.csv", kMap);

    const auto plain = Run({"read", "ktq-sim0", "--channels", map}, "en_US.UTF-8");
    EXPECT_EQ(plain.status, 0) << plain.err;
    // The scaled value is never clamped to the range: 3.599 mA gives 3.599 - 4 = -0.401 bar and
    // 20.501 mA gives 16.501 bar, each with its state behind it. An ok channel prints no state.
    // AI5 is mapped with an empty tag and so shows none, while the unmapped AI7 keeps the plain
    // form with two spaces.
    EXPECT_EQ(plain.out, "AI0 PT-101 0 bar (4 mA)\n"
                         "AI1 PT-102 16 bar (20 mA)\n"
                         "AI2 PT-103 -0.2 bar (3.8 mA) Under range\n"
                         "AI3 PT-104 -0.401 bar (3.599 mA) Wire break\n"
                         "AI4 PT-105 16.501 bar (20.501 mA) Signal failure (high)\n"
                         "AI5 NaN bar (NaN mA) Invalid reading\n"
                         "AI6 PT-107, east 8 bar (12 mA) High alarm\n"
                         "AI7  12 mA\n");
    const auto chinese = Run({"read", "ktq-sim0", "--channels", map});
    EXPECT_NE(chinese.out.find("AI3 PT-104 -0.401 bar (3.599 mA) 断线\n"), std::string::npos) << chinese.out;

    const auto json = Run({"read", "ktq-sim0", "--channels", map, "--json"});
    EXPECT_EQ(json.status, 0);
    // States are fixed identifiers here, although this run has the language that gave 断线 above.
    // JSON has no NaN, so the number is null and the text stands beside it. The closing bracket
    // after AI7 shows that it is the last channel and gained no map keys.
    for (const char* channel :
         {R"({"name":"AI0","value":4,"unit":"mA","tag":"PT-101","eng":0,"eng_unit":"bar","state":"ok"})",
          R"({"name":"AI2","value":3.8,"unit":"mA","tag":"PT-103","eng":-0.2,"eng_unit":"bar","state":"under-range"})",
          R"({"name":"AI3","value":3.599,"unit":"mA","tag":"PT-104","eng":-0.401,"eng_unit":"bar","state":"wire-break"})",
          R"("tag":"PT-105","eng":16.501,"eng_unit":"bar","state":"failure-high"})",
          R"({"name":"AI5","value":null,"text":"NaN","unit":"mA","tag":"","eng":null,"eng_text":"NaN","eng_unit":"bar","state":"invalid"})",
          R"("tag":"PT-107, east","eng":8,"eng_unit":"bar","state":"alarm-high"})",
          R"({"name":"AI7","value":12,"unit":"mA"}])"})
        EXPECT_NE(json.out.find(channel), std::string::npos) << channel << "\n" << json.out;

    const auto csv = Run({"read", "ktq-sim0", "--channels", map, "--csv"});
    const auto rows = CsvRows::Parse(csv.out);
    ASSERT_EQ(rows.size(), 2u) << csv.out;
    // One time column, then value, tag, eng, eng_unit and state for each of 8 channels: 41. The
    // unmapped AI7 has its columns too, so the width does not depend on which channels are mapped.
    ASSERT_EQ(rows[0].size(), 1u + 8 * 5);
    EXPECT_EQ(std::vector<std::string>(rows[0].begin(), rows[0].begin() + 6),
              (std::vector<std::string>{"time", "AI0 (mA)", "AI0 tag", "AI0 eng", "AI0 eng_unit", "AI0 state"}));
    ASSERT_EQ(rows[1].size(), rows[0].size());
    // AI3 starts at 1 + 3 * 5 = 16.
    EXPECT_EQ(std::vector<std::string>(rows[1].begin() + 16, rows[1].begin() + 21),
              (std::vector<std::string>{"3.599", "PT-104", "-0.401", "bar", "wire-break"}));
    // AI7 starts at 1 + 7 * 5 = 36 and fills only its value cell.
    EXPECT_EQ(std::vector<std::string>(rows[1].begin() + 36, rows[1].end()),
              (std::vector<std::string>{"12", "", "", "", ""}));
}

TEST_F(CliChannels, PollKeepsItsExitStatusAndItsRecordingGainsTheMapsColumns)
{
    // Module 1 answers with the edge values; module 2 stays silent, which is what makes the exit
    // status 1.
    auto sim = Sim({"--module", "address=1,values=" + kValues, "--module", "address=2,fault=silent"});
    const std::string map = runtime.File("map.csv", kMap + "2,AI0,FT-1,4-20mA,0,100,m³/h,,\r\n");

    const auto csv = Run({"poll", "ktq-sim0", "-a", "1,2", "--channels", map, "--count", "1", "--every", "0.01", "--csv"});
    EXPECT_EQ(csv.status, 1) << "a module did not answer, map or not: " << csv.err;
    const auto rows = CsvRows::Parse(csv.out);
    // The header, then one row per address for the single round, the silent module included.
    ASSERT_EQ(rows.size(), 3u) << csv.out;
    // Three leading columns, 40 for the channels and a closing one for the module's own result:
    // 44.
    ASSERT_EQ(rows[0].size(), 3u + 8 * 5 + 1);
    EXPECT_EQ(std::vector<std::string>(rows[0].begin() + 3, rows[0].begin() + 9),
              (std::vector<std::string>{"AI0", "AI0 tag", "AI0 eng", "AI0 eng_unit", "AI0 state", "AI1"}));
    ASSERT_EQ(rows[1].size(), rows[0].size());
    EXPECT_EQ(std::vector<std::string>(rows[1].begin() + 3, rows[1].begin() + 8),
              (std::vector<std::string>{"4", "PT-101", "0", "bar", "ok"}));
    // The last column tells how the module answered, in the user's language, apart from the
    // channel states, which stay identifiers.
    EXPECT_EQ(rows[1].back(), "正常");
    ASSERT_EQ(rows[2].size(), rows[0].size());
    // Even the tag and unit stay empty, though the map names FT-1 for this channel.
    EXPECT_EQ(std::vector<std::string>(rows[2].begin() + 3, rows[2].begin() + 8),
              (std::vector<std::string>{"", "", "", "", ""}))
        << "no reply: no value, no state";
    EXPECT_EQ(rows[2].back(), "从机无应答");

    const auto plain = Run({"poll", "ktq-sim0", "-a", "1", "--channels", map, "--count", "1"}, "en_US.UTF-8");
    EXPECT_EQ(plain.status, 0) << plain.err;
    // The whole output must match, and "." does not cross a newline, so this also proves a single
    // line. The ".*" skips AI3 to AI6.
    EXPECT_TRUE(std::regex_match(plain.out,
                                 std::regex(kStamp + "  1  PT-101 0 bar \\(4 mA\\)  PT-102 16 bar \\(20 mA\\)  "
                                                     "PT-103 -0\\.2 bar \\(3\\.8 mA\\) Under range  .*  12 mA\n")))
        << plain.out;
    const auto json = Run({"poll", "ktq-sim0", "-a", "1", "--channels", map, "--count", "1", "--json"});
    EXPECT_NE(json.out.find(R"("tag":"PT-104","eng":-0.401,"eng_unit":"bar","state":"wire-break")"), std::string::npos)
        << json.out;
}

TEST_F(CliChannels, AMapThatDoesNotFitIsRefusedBeforeTheLineIsOpened)
{
    // No simulator: a map refused must not get as far as the port.
    struct {
        std::vector<std::string> args;
        std::string map;
        const char* said;
    } const cases[] = {
        {{"read", "ktq-sim0"}, kMap + "1,AI7,X,0-10V,0,1,m,,\n", "第9行"},
        {{"read", "ktq-sim0", "-t", "8V"}, kMap, "第2行"}, // mA signals on a V module
        {{"poll", "ktq-sim0", "-a", "1,2", "-t", "4V4I"}, kMap, "第2行"},
        {{"read", "ktq-sim0"}, "address,channel\n", "signal"},
    };
    for (const auto& c : cases) {
        const std::string map = runtime.File("bad.csv", c.map);
        auto args = c.args;
        args.insert(args.end(), {"--channels", map});
        const auto r = Run(args);
        EXPECT_EQ(r.status, 2) << r.err;
        // The message has to name the map file as well as the reason.
        EXPECT_NE(r.err.find(map), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    const auto missing = Run({"read", "ktq-sim0", "--channels", runtime.Path() + "/none.csv"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("none.csv"), std::string::npos) << missing.err;
    // An empty file name is refused too, not taken as a read without a map.
    EXPECT_EQ(Run({"read", "ktq-sim0", "--channels="}).status, 2);
}
