// dalvex-cli commission against ktq-sim played by hand through its control FIFO: modules
// plugged one after another, a second one beside the last, one pulled mid-step, one that
// ignores the frame, and a list continued after the run before it was stopped.

#include "CliProcess.h"
#include "SimProcess.h"
#include "SimTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

using namespace simtest;

namespace {

// The simulator with an empty line and a control FIFO, published as ktq-sim0.
class Commission : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim = std::make_unique<SimProcess>(KTQ_SIM_PATH, std::vector<std::string>{"--control", fifo}, runtime.Path());
        ASSERT_FALSE(sim->Path().empty()) << sim->Stderr();
    }
    void Tell(const std::string& command)
    {
        std::ofstream(fifo) << command << "\n";
    }
    // Waits for a line of the simulator's standard error holding `text`, `times` over.
    bool SimSays(const std::string& text, int times = 1)
    {
        for (int i = 0; i < 6000; ++i) {
            if (Count(sim->Stderr(), text) >= times)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Configuration frames the modules heard (each is logged as it was read).
    int FramesHeard() const
    {
        std::istringstream in(sim->Stderr());
        int n = 0;
        for (std::string line; std::getline(in, line);)
            n += line.find(", M1 ") != std::string::npos && line.find("became") == std::string::npos &&
                 line.find("plugged") == std::string::npos;
        return n;
    }
    static int Count(const std::string& text, const std::string& what)
    {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
    std::vector<std::string> ListRows() const
    {
        std::ifstream in(list);
        std::vector<std::string> rows;
        for (std::string line; std::getline(in, line);)
            rows.push_back(line);
        return rows;
    }

    TempDir runtime{"dalvex-commission-test"};
    std::string fifo = runtime.Path() + "/control";
    std::string list = runtime.Path() + "/line.csv";
    std::unique_ptr<SimProcess> sim;
};

} // namespace

TEST_F(Commission, TenFreshModulesOneAfterAnotherAreAddressedVerifiedAndListed)
{
    CliProcess run({"commission", "ktq-sim0", "--first", "1", "--count", "10", "--m1", "rtu,19200,odd", "--m2",
                    "rtu,19200,odd", "--type", "4V4I", "--list", list, "--json"},
                   runtime.Path());
    for (int k = 1; k <= 10; ++k) {
        Tell("plug values=" + std::to_string(k) + ",0,0,0,0,0,0,0");
        const std::string row = "\"address\":" + std::to_string(k) + ",";
        ASSERT_TRUE(run.WaitForOut(row, 60000)) << run.OutSoFar() << sim->Stderr();
        Tell("unplug " + std::to_string(k));
    }
    const auto r = run.Finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FramesHeard(), 10);
    std::istringstream out(r.out);
    int k = 0;
    for (std::string line; std::getline(out, line);) {
        ++k;
        EXPECT_NE(line.find("\"address\":" + std::to_string(k) + ",\"type\":\"4V4I\",\"m1\":\"RTU 19200 Odd\""),
                  std::string::npos)
            << line;
        EXPECT_NE(line.find("\"verdict\":\"verified\",\"values\":[" + std::to_string(k) + ",0,"), std::string::npos)
            << line;
    }
    EXPECT_EQ(k, 10);
    const auto rows = ListRows();
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[0], "time,address,type,M1,M2,AI0,AI1,AI2,AI3,AI4,AI5,AI6,AI7,verdict,note");
    for (int a = 1; a <= 10; ++a)
        EXPECT_NE(rows[static_cast<std::size_t>(a)].find("," + std::to_string(a) +
                                                         ",4V4I,RTU 19200 Odd,RTU 19200 Odd," + std::to_string(a) +
                                                         ",0,0,0,0,0,0,0,verified,"),
                  std::string::npos)
            << rows[static_cast<std::size_t>(a)];
}

TEST_F(Commission, AModulePluggedBesideTheLastOneStopsTheRunWithNothingSent)
{
    CliProcess run({"commission", "ktq-sim0", "--first", "20", "--m1", "rtu,9600,even", "--list", list},
                   runtime.Path());
    Tell("plug");
    ASSERT_TRUE(run.WaitForOut("20  8I", 60000)) << run.OutSoFar() << sim->Stderr();
    Tell("plug");
    const auto r = run.Finish(60000);
    EXPECT_EQ(r.status, 5) << r.err;
    EXPECT_EQ(FramesHeard(), 1) << sim->Stderr();
    EXPECT_EQ(ListRows().size(), 2u);
}

TEST_F(Commission, AModulePulledMidStepIsListedFailedAndItsAddressIsNotGivenAgain)
{
    // M2 keeps the factory setting: address 1 is not given, a fresh module looks so.
    CliProcess run({"commission", "ktq-sim0", "--count", "1", "--m1", "rtu,19200,even", "--list", list},
                   runtime.Path());
    Tell("plug");
    // Pulled as soon as it has taken the frame, before the check reads it.
    ASSERT_TRUE(SimSays("became address 2")) << sim->Stderr();
    Tell("unplug 2");
    ASSERT_TRUE(run.WaitForOut("2  8I", 60000)) << run.OutSoFar() << sim->Stderr();
    Tell("plug");
    const auto r = run.Finish(60000);
    EXPECT_EQ(r.status, 0) << r.err;
    const auto rows = ListRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NE(rows[1].find(",2,8I,RTU 19200 Even,RTU 9600 Even,,,,,,,,,failed,"), std::string::npos) << rows[1];
    EXPECT_NE(rows[2].find(",3,8I,RTU 19200 Even,RTU 9600 Even,4,"), std::string::npos) << rows[2];
    EXPECT_NE(rows[2].find(",verified,"), std::string::npos) << rows[2];
}

TEST_F(Commission, AModuleThatIgnoresTheFrameIsFailedAndNeverCounted)
{
    CliProcess run({"commission", "ktq-sim0", "--first", "7", "--count", "1", "--m1", "rtu,4800,none", "--list",
                    list, "--json"},
                   runtime.Path(), "zh_CN.UTF-8");
    Tell("plug fault=ignore-config");
    ASSERT_TRUE(run.WaitForOut("\"verdict\":\"failed\"", 60000)) << run.OutSoFar() << sim->Stderr();
    EXPECT_NE(run.OutSoFar().find("\"address\":7,"), std::string::npos) << run.OutSoFar();
    EXPECT_NE(run.OutSoFar().find("未接受配置帧"), std::string::npos) << run.OutSoFar();
    Tell("unplug 1"); // it kept its factory address
    // Where it was is watched until it is gone: the next one comes after.
    ASSERT_TRUE(run.WaitForErr("模块已断开", 60000)) << sim->Stderr();
    Tell("plug");
    const auto r = run.Finish(60000);
    EXPECT_EQ(r.status, 0) << r.err;
    const auto rows = ListRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NE(rows[1].find(",7,8I,RTU 4800 None,"), std::string::npos) << rows[1];
    EXPECT_NE(rows[1].find(",failed,"), std::string::npos) << rows[1];
    EXPECT_NE(rows[2].find(",8,8I,RTU 4800 None,"), std::string::npos) << rows[2];
    EXPECT_NE(rows[2].find(",verified,"), std::string::npos) << rows[2];
}

TEST_F(Commission, AListIsContinuedAndStaysWholeWhenTheRunIsStoppedOrThePortVanishes)
{
    std::ofstream(list) << "time,address,type,M1,M2,AI0,AI1,AI2,AI3,AI4,AI5,AI6,AI7,verdict,note\n"
                           "2026-12-18T10:00:00.000+08:00,1,8I,RTU 19200 Even,RTU 9600 Even,4,8,12,16,20,12.345,4.024,"
                           "9.999,verified,\n"
                           "2026-12-18T10:00:05.000+08:00,2,8I,RTU 19200 Even,RTU 9600 Even,,,,,,,,,failed,\n";
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        CliProcess run({"commission", "ktq-sim0", "--m1", "rtu,19200,even", "--list", list}, runtime.Path());
        Tell("plug");
        const std::size_t before = ListRows().size();
        const std::string address = std::to_string(before); // the header, then 1, 2, ...
        ASSERT_TRUE(run.WaitForOut(address + "  8I", 60000)) << run.OutSoFar() << sim->Stderr();
        Tell("unplug " + address);
        run.Signal(signal);
        const auto r = run.Finish(60000);
        EXPECT_EQ(r.status, 128 + signal) << r.err;
        const auto rows = ListRows();
        ASSERT_EQ(rows.size(), before + 1);
        EXPECT_NE(rows.back().find("," + address + ",8I,RTU 19200 Even,"), std::string::npos) << rows.back();
    }
    // The port vanishes (the adapter pulled) while the run waits for the next module.
    CliProcess run({"commission", "ktq-sim0", "--m1", "rtu,19200,even", "--list", list}, runtime.Path());
    ASSERT_TRUE(run.WaitForErr("\n", 60000));
    sim->Stop();
    const auto r = run.Finish(60000);
    EXPECT_EQ(r.status, 3) << r.err;
    const auto rows = ListRows();
    EXPECT_EQ(rows.size(), 6u);
    EXPECT_NE(rows.back().find(",5,8I,RTU 19200 Even,"), std::string::npos) << rows.back();
}

TEST_F(Commission, WhatCannotBeVerifiedIsRefusedBeforeAnythingIsSent)
{
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"commission", "ktq-sim0"}, "--m1"},
        {{"commission", "ktq-sim0", "--m1", "ascii", "--m2", "ascii"}, "ASCII"},
        {{"commission", "ktq-sim0", "--m1", "rtu", "--first", "248"}, "--first"},
        {{"commission", "modbus-tcp://127.0.0.1:1", "--m1", "rtu"}, "Modbus TCP"},
        // The gateway would keep 9600 even while the modules move to 19200.
        {{"commission", "tcp://127.0.0.1:1", "--m1", "rtu,19200,even"}, "19200"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const auto r = RunCli(c.args, runtime.Path(), "zh_CN.UTF-8");
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_EQ(FramesHeard(), 0);
}
