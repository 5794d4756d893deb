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

#include <sys/stat.h>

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
                    "rtu,19200,odd", "--type", "4V4I", "--list", list, "--line-name", "Line 3", "--json"},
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
        // What the window's label and its QR code would hold.
        EXPECT_NE(line.find("\"label\":\"KTQ-4V4I;A=" + std::to_string(k) +
                            ";M1=RTU 19200 Odd;M2=RTU 19200 Odd;L=Line 3;D=20"),
                  std::string::npos)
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
        {{"commission", "ktq-sim0", "--m1", "rtu", "--line-name", "a;b"}, "--line-name"},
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

// A second fresh module plugged by the technician's other hand while the run looks
// whether the first is alone, at a few moments into that look, or while the first is
// being verified, with the line paced at its speed or not: never two modules at one
// address. Plugged during the look, the run stops with nothing sent; during the
// verification, it stops with one frame heard.
TEST_F(Commission, ASecondModulePluggedDuringTheLookOrTheVerificationNeverSharesAnAddress)
{
    const struct {
        const char* name;
        const char* after; // on standard error
        int waitMs;
        bool frameHeard;
    } cases[] = {{"0.3 s into the look", "正在检查线路上是否只有它", 300, false},
                 {"1.5 s into the look", "正在检查线路上是否只有它", 1500, false},
                 {"while verifying", "正在验证地址 10", 0, true}};
    for (bool lineTime : {false, true}) {
        sim.reset();
        std::vector<std::string> args{"--control", fifo};
        if (lineTime)
            args.push_back("--line-time");
        sim = std::make_unique<SimProcess>(KTQ_SIM_PATH, args, runtime.Path());
        ASSERT_FALSE(sim->Path().empty()) << sim->Stderr();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (lineTime ? ", --line-time" : ""));
            Tell("unplug all");
            const std::string path = runtime.Path() + "/second-" + std::to_string(lineTime) + "-" +
                                     std::to_string(c.waitMs) + ".csv";
            const int before = Count(sim->Stderr(), "became address");
            CliProcess run({"commission", "ktq-sim0", "--first", "10", "--m1", "rtu,19200,odd", "--list", path},
                           runtime.Path(), "zh_CN.UTF-8");
            Tell("plug");
            ASSERT_TRUE(run.WaitForErr(c.after, 60000)) << sim->Stderr();
            std::this_thread::sleep_for(std::chrono::milliseconds(c.waitMs));
            Tell("plug values=9,9,9,9,9,9,9,9");
            const auto r = run.Finish(60000);
            EXPECT_EQ(r.status, 5) << r.err;
            const int became = Count(sim->Stderr(), "became address") - before;
            EXPECT_EQ(became, c.frameHeard ? 1 : 0) << sim->Stderr();
            std::ifstream in(path);
            std::stringstream text;
            text << in.rdbuf();
            EXPECT_EQ(text.str().find(",sent,"), std::string::npos) << "a withdrawn row stays withdrawn";
            if (!c.frameHeard) {
                EXPECT_NE(r.err.find("未发送配置"), std::string::npos) << r.err;
            }
        }
    }
}

// A twin at the address just given, as if both had taken the frame: the replies collide
// there, so the run tells of two modules (the row never verified when the collision came
// before the verdict) and ends instead of waiting for an address that never goes quiet.
TEST_F(Commission, TwoModulesAtTheNewAddressAreToldAndTheRunEnds)
{
    CliProcess run({"commission", "ktq-sim0", "--first", "10", "--m1", "rtu,19200,odd", "--m2", "rtu,19200,odd",
                    "--list", list},
                   runtime.Path(), "zh_CN.UTF-8");
    Tell("plug");
    // After the frame (before it, the read at the new address would pass 10 over).
    ASSERT_TRUE(SimSays("became address 10")) << sim->Stderr();
    Tell("plug address=10,baud=19200,parity=odd,m2baud=19200,m2parity=odd,values=9,9,9,9,9,9,9,9");
    const auto r = run.Finish(60000);
    EXPECT_EQ(r.status, 5) << r.err;
    EXPECT_NE(r.err.find("两个模块取得了地址 10: 请把两个都断开, 再逐个编址"), std::string::npos) << r.err;
    const auto rows = ListRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[1].find(",10,8I,"), std::string::npos) << rows[1];
    EXPECT_EQ(rows[1].find(",sent,"), std::string::npos) << rows[1];
}

// Cut between the frame and its verdict, by each signal and by kill -9: the row "sent" is
// on disk, the next run says so, and that address is never given again.
TEST_F(Commission, ARunCutBetweenTheFrameAndTheVerdictLeavesTheAddressTaken)
{
    int address = 1; // M2 keeps the factory setting: 1 is never given
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(signal);
        ++address;
        CliProcess run({"commission", "ktq-sim0", "--m1", "rtu,19200,even", "--list", list}, runtime.Path(),
                       "zh_CN.UTF-8");
        Tell("plug");
        ASSERT_TRUE(SimSays("became address " + std::to_string(address))) << sim->Stderr();
        run.Signal(signal);
        const auto r = run.Finish(60000);
        if (signal != SIGKILL) {
            EXPECT_EQ(r.status, 128 + signal) << r.err;
        }
        const auto rows = ListRows();
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(address));
        const std::string& row = rows.back();
        EXPECT_NE(row.find("," + std::to_string(address) + ",8I,"), std::string::npos) << row;
        Tell("unplug " + std::to_string(address));
        // The next run: told of the row left "sent", gives the next address.
        CliProcess next({"commission", "ktq-sim0", "--m1", "rtu,19200,even", "--list", list, "--count", "1"},
                        runtime.Path(), "zh_CN.UTF-8");
        ASSERT_TRUE(next.WaitForErr("等待连接模块", 60000)) << next.OutSoFar();
        next.Signal(SIGTERM);
        const auto n = next.Finish(60000);
        if (row.find(",sent,") != std::string::npos) {
            EXPECT_NE(n.err.find("地址 " + std::to_string(address) + ": 已发送, 未验证"), std::string::npos) << n.err;
        }
    }
    // Continued: the next module gets the address after all of them.
    CliProcess run({"commission", "ktq-sim0", "--m1", "rtu,19200,even", "--list", list, "--count", "1"},
                   runtime.Path(), "zh_CN.UTF-8");
    Tell("plug");
    const auto r = run.Finish(60000);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(std::to_string(address + 1) + "  8I"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("请断开最后一个模块"), std::string::npos) << r.err;
}

// Every kind of file --list may name that is no list: refused at once with status 2,
// nothing sent, and the file as it was.
TEST_F(Commission, AListFileThatIsNoListIsRefusedUnchanged)
{
    const std::string fifoList = runtime.Path() + "/list-fifo";
    ASSERT_EQ(::mkfifo(fifoList.c_str(), 0600), 0);
    const std::string note = runtime.Path() + "/note.txt", binary = runtime.Path() + "/blob.bin",
                      twice = runtime.Path() + "/twice.csv";
    const std::string noteText = "call Li about cabinet 3";
    const std::string binaryText("\x7f" "ELF\x02\x01\x01\0\0\0\xff\xfe\n\x01", 14);
    const std::string row = "2026-12-18T10:00:00.000+08:00,4,8I,RTU 19200 Even,RTU 9600 Even,,,,,,,,,failed,\n";
    const std::string twiceText = "time,address,type,M1,M2,AI0,AI1,AI2,AI3,AI4,AI5,AI6,AI7,verdict,note\n" + row + row;
    std::ofstream(note, std::ios::binary) << noteText;
    std::ofstream(binary, std::ios::binary) << binaryText;
    std::ofstream(twice, std::ios::binary) << twiceText;
    const struct {
        std::string path;
        std::string text; // as it must stay
        const char* says;
    } cases[] = {{fifoList, "", "not a regular file"},
                 {"/dev/full", "", "not a regular file"},
                 {runtime.Path(), "", "not a regular file"},
                 {note, noteText, "not a commissioning list"},
                 {binary, binaryText, "not a commissioning list"},
                 {twice, twiceText, "listed twice (lines 2 and 3)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto r = RunCli({"commission", "ktq-sim0", "--m1", "rtu,19200,even", "--list", c.path}, runtime.Path());
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        if (!c.text.empty()) {
            std::ifstream in(c.path, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            EXPECT_EQ(text.str(), c.text);
        }
    }
    EXPECT_EQ(FramesHeard(), 0);
}

// Every address taken: said before any module is looked at.
TEST_F(Commission, NoAddressLeftIsSaidBeforeAModuleIsTouched)
{
    {
        std::ofstream out(list);
        out << "time,address,type,M1,M2,AI0,AI1,AI2,AI3,AI4,AI5,AI6,AI7,verdict,note\n";
        for (int a = 2; a <= 247; ++a)
            out << "2026-12-18T10:00:00.000+08:00," << a << ",8I,RTU 19200 Even,RTU 9600 Even,,,,,,,,,failed,\n";
    }
    Tell("plug");
    const auto r = RunCli({"commission", "ktq-sim0", "--m1", "rtu,19200,even", "--list", list}, runtime.Path(),
                          "zh_CN.UTF-8");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("已没有空闲地址"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("找到模块"), std::string::npos) << r.err;
    EXPECT_EQ(FramesHeard(), 0);
}

// M1 to ASCII with the PC on M1: asked for --yes first; then the module that took the
// frame and went quiet is told as moved to ASCII, never as disconnected.
TEST_F(Commission, AModuleMovedToAsciiOnThePcsSideIsSaidSo)
{
    const std::vector<std::string> args{"commission", "ktq-sim0", "--first", "5", "--m1", "ascii,9600,even",
                                        "--m2", "rtu,19200,even", "--list", list};
    const auto refused = RunCli(args, runtime.Path(), "zh_CN.UTF-8");
    EXPECT_EQ(refused.status, 2) << refused.err;
    EXPECT_NE(refused.err.find("--yes"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("M1将改为ASCII"), std::string::npos) << refused.err;
    auto withYes = args;
    withYes.push_back("--yes");
    CliProcess run(withYes, runtime.Path(), "zh_CN.UTF-8");
    Tell("plug");
    ASSERT_TRUE(run.WaitForOut("5  8I", 60000)) << sim->Stderr();
    run.Signal(SIGTERM);
    const auto r = run.Finish(60000);
    EXPECT_NE(r.out.find("模块已在M1上改为ASCII: 请在M2上验证"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("断开?"), std::string::npos) << r.out;
    EXPECT_EQ(FramesHeard(), 1);
}
