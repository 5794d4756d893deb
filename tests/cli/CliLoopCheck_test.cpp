// dalvex-cli loopcheck against ktq-sim playing the calibrator: each prompt answered by a
// `set` on the simulator's control FIFO, points passing, one off by 1 % of span, one never
// applied, a check stopped by Ctrl-C; the sheet read back with pdfinfo and pdftotext.

#include "CliProcess.h"
#include "SimProcess.h"
#include "SimTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

using namespace simtest;

namespace {

// A KTQ-4V4I at address 3: a level on a voltage input, a pressure on a current input.
const char* const kMap = "address,channel,tag,signal,low,high,unit,alarm_low,alarm_high\n"
                         "3,AI1,LT-7,0-10V,0,100,%,,\n"
                         "3,AI4,PT-101,4-20mA,0,16,bar,,\n"
                         "3,AI6,spare,raw,,,,,\n";

const char* const kEnglish = "en_US.UTF-8";

// Each test gets its own folder, simulator and control FIFO, so nothing set in one reaches the
// next. A test starts the shell with Args, feeds it through Answer, then compares what Finish
// returns with the sheet's files in the same folder.
class LoopCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The voltage map, the report and the FIFO all live in the runtime folder, which the
        // simulator and the shell share: that is how the shell finds the port by the name
        // ktq-sim0.
        sim = std::make_unique<SimProcess>(KTQ_SIM_PATH, std::vector<std::string>{"--control", fifo}, runtime.Path());
        // This has to come before the first Tell: an ofstream on a path that does not exist yet
        // would create a plain file there instead of writing to a FIFO.
        ASSERT_FALSE(sim->Path().empty()) << sim->Stderr();
        std::ofstream(map) << kMap;
        Tell("plug address=3,type=4V4I");
        // AI4 starts at 0 mA, below the 4 mA its first point asks for, so that point cannot pass
        // before its `set` arrives.
        Tell("set 3 ai1=0,ai4=0,noise=0.002");
        // Commands in a FIFO keep their order, so once the last one shows in the simulator's
        // stderr, the `plug` before it has been read too.
        ASSERT_TRUE(SimSays("noise=0.002")) << sim->Stderr();
    }
    // The temporary stream flushes and closes at the end of the statement, so one call delivers
    // one whole line. It does not wait for the simulator to act; where that matters, follow it
    // with SimSays.
    void Tell(const std::string& command) { std::ofstream(fifo) << command << "\n"; }
    // Looks through all of stderr so far, up to 3000 times 5 ms apart, about 15 s. Text printed
    // earlier matches as well, so ask for something the simulator has not said before.
    bool SimSays(const std::string& text)
    {
        for (int i = 0; i < 3000; ++i) {
            if (sim->Stderr().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // The calibrator follows the prompt.
    void Answer(CliProcess& run, const std::string& prompt, const std::string& set)
    {
        // A failed ASSERT leaves this helper but not the test that called it: the remaining steps
        // still run, and the later checks fail as well.
        ASSERT_TRUE(run.WaitForErr(prompt, 30000)) << run.OutSoFar();
        // An empty `set` sends nothing, which leaves the input at its last value: a point that was
        // asked for and not applied.
        if (!set.empty())
            Tell("set 3 " + set);
    }
    std::vector<std::string> Args(std::vector<std::string> more) const
    {
        std::vector<std::string> args{"loopcheck", "ktq-sim0", "-a", "3", "-t", "4V4I", "--channels", map,
                                      "--settle", "0.5"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    // `status` is the raw wait status from pclose, or -1 if the shell could not be started; 0
    // means the command exited with 0. The pipe carries stdout alone, so callers add 2>&1 to see
    // error text.
    static std::string Run(const std::string& command, int& status)
    {
        std::string out;
        FILE* p = ::popen(command.c_str(), "r");
        if (!p) {
            status = -1;
            return out;
        }
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
            out.append(buffer, n);
        status = ::pclose(p);
        return out;
    }
    // getline drops the newline and adds no empty entry for the one that ends the text, so size()
    // is the number of printed lines, and 0 for empty output.
    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The sheet's text, after pdfinfo has opened it.
    static std::string SheetText(const std::string& pdf)
    {
        int status = 0;
        const std::string info = Run("pdfinfo '" + pdf + "' 2>&1", status);
        EXPECT_EQ(status, 0) << info;
        EXPECT_NE(info.find("Pages:"), std::string::npos) << info;
        // The "-" sends the text to stdout instead of a file, and -layout keeps a table row's
        // cells on one line.
        return Run("pdftotext -layout '" + pdf + "' - 2>&1", status);
    }

    // Declared first because the three paths below are built from it. `sim` comes last so that it
    // is destroyed first, while the folder still exists.
    TempDir runtime{"dalvex-loopcheck-test"};
    std::string fifo = runtime.Path() + "/control";
    std::string map = runtime.Path() + "/map.csv";
    std::string report = runtime.Path() + "/sheet.pdf";
    std::unique_ptr<SimProcess> sim;
};

} // namespace

TEST_F(LoopCheck, EveryPointAppliedPassesAndTheSheetListsThem)
{
    CliProcess run(Args({"--report", report, "--technician", "A. Tech", "--calibrator", "CAL-0042"}), runtime.Path(),
                   kEnglish);
    // Two answers are slightly off on purpose: 5.003 V is 0.03 % of the 10 V span too high, 15.996
    // mA is 0.025 % of the 16 mA span too low. Both must still pass, and the digits show that the
    // measured value is printed, not the nominal one.
    const std::vector<std::pair<std::string, std::string>> steps{
        {"AI1 LT-7: apply 0.000 V (0 %)", "ai1=0"},        {"AI1 LT-7: apply 2.500 V (25 %)", "ai1=2.5"},
        {"AI1 LT-7: apply 5.000 V (50 %)", "ai1=5.003"},   {"AI1 LT-7: apply 7.500 V (75 %)", "ai1=7.5"},
        {"AI1 LT-7: apply 10.000 V (100 %)", "ai1=10"},    {"AI4 PT-101: apply 4.000 mA (0 %)", "ai4=4"},
        {"AI4 PT-101: apply 8.000 mA (25 %)", "ai4=8"},    {"AI4 PT-101: apply 12.000 mA (50 %)", "ai4=12"},
        {"AI4 PT-101: apply 16.000 mA (75 %)", "ai4=15.996"}, {"AI4 PT-101: apply 20.000 mA (100 %)", "ai4=20"},
    };
    // Each prompt is awaited before its value is set, so the list must follow the order in which
    // the shell asks. The prompts all differ, so one already printed cannot satisfy a later wait.
    for (const auto& [prompt, set] : steps)
        Answer(run, prompt, set);
    const auto r = run.Finish(60000);
    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 10u) << r.out;
    // The jitter is at most 0.002 either way: the mean of the steady readings is near.
    EXPECT_EQ(lines[2].rfind("3  AI1  LT-7  50 %  5.000 V  5.00", 0), 0u) << lines[2];
    // 5.003 V give or take 0.002 is 5.001 to 5.005 V, or 50.01 to 50.05 % on the 0–100 % range, so
    // "50.0" holds for any jitter.
    EXPECT_NE(lines[2].find(" V  50.0"), std::string::npos) << "the level in %: " << lines[2];
    // Index 8 is AI4's fourth point, after the five of AI1. The reading lies between 15.994 and
    // 15.998 mA.
    EXPECT_NE(lines[8].find("3  AI4  PT-101  75 %  16.000 mA  15.99"), std::string::npos) << lines[8];
    // 4–20 mA maps to 0–16 bar, so the pressure is the current less 4: 15.996 mA gives 11.996 bar.
    EXPECT_NE(lines[8].find("  11.99"), std::string::npos) << "the value in bar: " << lines[8];
    for (const auto& line : lines)
        EXPECT_NE(line.find("  pass"), std::string::npos) << line;
    EXPECT_NE(r.err.find("10 points: 10 pass, 0 fail, 0 not applied"), std::string::npos) << r.err;

    const std::string text = SheetText(report);
    for (const char* want : {"Loop check sheet", "KTQ-4V4I", "CAL-0042", "A. Tech", "LT-7", "PT-101",
                             "Verdict: every point passed", "Technician's signature"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    std::size_t passes = 0;
    for (std::size_t at = text.find("pass"); at != std::string::npos; at = text.find("pass", at + 1))
        ++passes;
    // A lower bound, because the verdict line "every point passed" contains the word too.
    EXPECT_GE(passes, 10u) << text;

    // The command line names the PDF alone; the CSV and the JSON are expected beside it under the
    // same stem.
    const auto csv = Lines(ReadFile(runtime.Path() + "/sheet.csv"));
    // A header and ten points.
    ASSERT_EQ(csv.size(), 11u);
    EXPECT_NE(csv[1].find(",3,4V4I,A. Tech,CAL-0042,0.500,AI1,LT-7,0-10V,0.000,100.000,%,0.000,0.000,"),
              std::string::npos)
        << csv[1];
    const std::string json = ReadFile(runtime.Path() + "/sheet.json");
    EXPECT_NE(json.find("\"pass\": 10"), std::string::npos) << json;
}

// One run in Chinese: a point 1 % of span off fails at a 0.5 % tolerance, one point is
// never applied, and the rest pass; status 7, and the sheet says which is which.
TEST_F(LoopCheck, APointOffByOnePercentFailsAndOneNeverAppliedIsListedSo)
{
    Tell("set 3 noise=0");
    // The newline is needed: SetUp has already made the simulator print "noise=0.002", which
    // contains "noise=0".
    ASSERT_TRUE(SimSays("noise=0\n")) << sim->Stderr();
    // With no noise the error comes out as exactly 1. The 6 s limit is what lets the third point,
    // which gets no answer, come to an end.
    CliProcess run(Args({"--only", "AI4", "--points", "0,50,100", "--timeout", "6", "--json", "--report", report}),
                   runtime.Path(), "zh_CN.UTF-8");
    Answer(run, "AI4 PT-101: 施加 4.000 mA (0 %)", "ai4=4");
    // 0.16 mA over 12 mA, divided by the 16 mA span, is the 1 % error expected below.
    Answer(run, "AI4 PT-101: 施加 12.000 mA (50 %)", "ai4=12.16");
    // 12.16 mA is 49 % of span short of 20 mA, so it counts as not applied rather than as a failed
    // reading.
    Answer(run, "AI4 PT-101: 施加 20.000 mA (100 %)", ""); // the calibrator stays at 12.16 mA
    const auto r = run.Finish(60000);
    EXPECT_EQ(r.status, 7) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_NE(lines[0].find("\"verdict\":\"pass\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\"error\":1"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("\"verdict\":\"fail\""), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("\"tag\":\"PT-101\""), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("\"measured\":null"), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("\"verdict\":\"not-applied\""), std::string::npos) << lines[2];
    EXPECT_NE(r.err.find("共 3 点: 合格 1, 不合格 1, 未施加 1"), std::string::npos) << r.err;

    const std::string text = SheetText(report);
    for (const char* want : {"回路校验记录", "PT-101", "合格", "不合格", "未施加", "+1.000", "结论: 未全部合格"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    EXPECT_EQ(text.find("LT-7"), std::string::npos) << "only AI4 was checked";
}

// Ctrl-C: the points captured so far stay on the sheet; those not reached are listed as
// not applied. A module pulled meanwhile paused the check and said so first.
TEST_F(LoopCheck, StoppedByCtrlCTheSheetKeepsWhatWasCaptured)
{
    CliProcess run(Args({"--only", "AI4", "--report", report}), runtime.Path(), kEnglish);
    Answer(run, "AI4 PT-101: apply 4.000 mA (0 %)", "ai4=4");
    // The second prompt shows that the first point is finished, so pulling the module now cannot
    // cost it.
    ASSERT_TRUE(run.WaitForErr("AI4 PT-101: apply 8.000 mA (25 %)", 30000)) << run.OutSoFar();
    Tell("unplug 3");
    // Waiting for the message makes sure the signal arrives while the check is paused.
    ASSERT_TRUE(run.WaitForErr("The module at address 3 does not answer; the check is paused", 30000));
    run.Signal(SIGINT);
    const auto r = run.Finish(60000);
    // 128 plus SIGINT's number, 2.
    EXPECT_EQ(r.status, 130) << r.err;
    // The points not captured get no line on stdout; they appear in the sheet and its CSV.
    ASSERT_EQ(Lines(r.out).size(), 1u) << r.out;
    const auto csv = Lines(ReadFile(runtime.Path() + "/sheet.csv"));
    // A header and the five default points, 0 to 100 % in steps of 25. The second was prompted but
    // not captured, so it counts among the four not applied.
    ASSERT_EQ(csv.size(), 6u);
    EXPECT_NE(csv[1].find(",pass,auto"), std::string::npos) << csv[1];
    for (std::size_t k = 2; k < csv.size(); ++k)
        EXPECT_NE(csv[k].find(",not-applied,"), std::string::npos) << csv[k];
    const std::string text = SheetText(report);
    EXPECT_NE(text.find("(not reached)"), std::string::npos) << text;
    EXPECT_NE(text.find("5 points: 1 pass, 0 fail, 4 not applied"), std::string::npos) << text;
}

// The shell links no toolkit: the sheet's painter is a module found beside the program,
// loaded only for --report, and one that is missing or broken is said before any point.
TEST_F(LoopCheck, TheSheetsPainterIsLoadedFromBesideTheProgramOnlyForASheet)
{
    int status = 0;
    const std::string needed = Run("readelf -d '" DALVEX_CLI_PATH "' 2>&1", status);
    ASSERT_EQ(status, 0) << needed;
    // Shows that readelf really listed the dependencies; without it, empty output would satisfy
    // the libQt check.
    EXPECT_NE(needed.find("NEEDED"), std::string::npos) << needed;
    EXPECT_EQ(needed.find("libQt"), std::string::npos) << needed;

    const std::string bin = runtime.Path() + "/bin", lib = runtime.Path() + "/lib/dalvex";
    // The copy runs from a tree of its own, whose lib/dalvex starts empty, so an installed or
    // built painter is not picked up in its place.
    Run("mkdir -p '" + bin + "' '" + lib + "' && cp '" DALVEX_CLI_PATH "' '" + bin + "/'", status);
    ASSERT_EQ(status, 0);
    // The order matters: the first case needs the folder empty, and the second leaves its file
    // there.
    const std::pair<std::string, std::string> cases[] = {
        {"", "this build writes no report"},
        {"not a library\n", "cannot load the report's module"},
    };
    for (const auto& [module, want] : cases) {
        SCOPED_TRACE(want);
        if (!module.empty())
            std::ofstream(lib + "/dalvex-loopsheet.so") << module;
        CliProcess run(Args({"--report", report}), runtime.Path(), kEnglish, bin + "/dalvex-cli");
        const auto r = run.Finish(30000);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(want), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("apply"), std::string::npos) << "refused before the first point: " << r.err;
    }
}

TEST_F(LoopCheck, WhatCannotBeCheckedIsRefusedBeforeTheLineIsOpened)
{
    // The map decides the first two: AI6 is listed as raw, without a range, and AI2 is not listed.
    // The others are values refused whatever the map says.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"--only", "AI6"}, "AI6 has no signal range (raw)"},
        {{"--only", "AI2"}, "has no AI2 at address 3"},
        {{"--only", "AI9"}, "--only"},
        {{"--points", "0,120"}, "--points"},
        {{"--tolerance", "0"}, "--tolerance"},
    };
    for (const auto& [more, want] : cases) {
        SCOPED_TRACE(want);
        CliProcess run(Args(more), runtime.Path(), kEnglish);
        const auto r = run.Finish(30000);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(want), std::string::npos) << r.err;
    }
    // Built without Args, which would fix the address at 3. The map has no row for address 9.
    CliProcess none({"loopcheck", "ktq-sim0", "-a", "9", "--channels", map}, runtime.Path(), kEnglish);
    const auto r = none.Finish(30000);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("no channel at address 9 that can be checked"), std::string::npos) << r.err;
}
