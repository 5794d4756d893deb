// Where a configured module answers, against the simulator's line model: it moved to
// its M1 or M2 settings, ignored the frame, or went quiet.

#include "DeadlineSlack.h"
#include "modbus/modbusRTU.h"
#include "module/KtqModule.h"
#include "qtline/ConfigCheck.h"
#include "QtWait.h"
#include "serial/CThreadCom.h"
#include "serial/PortDiscovery.h"
#include "SimProcess.h"
#include "WorkerOpen.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

class FrameWriter : public LineEvents {
public:
    bool Deliver(LineEvent) override { return true; }
};

// Writes the configuration frame at 9600 Even, as the main window would, and keeps
// the line at those settings until the simulator has judged the frame (it reads
// the line's settings when the bytes arrive, and logs every frame it takes).
bool WriteConfig(const SimProcess& sim, int address, ConfigProbes::PortSetup m1,
                 ConfigProbes::PortSetup m2)
{
    const auto config = KtqModule::MakeConfigRecord(address - 1, m1.mode, m1.parity, m1.baud,
                                                    m2.mode, m2.parity, m2.baud);
    if (!config.record)
        return false;
    const auto& r = *config.record;
    std::uint8_t frame[30];
    std::uint8_t length = 0;
    modbusRTU().packModuleConfig(frame, length, r.localAddress, r.m1Mode, r.modbus1_check,
                                 r.modbus1_rate, r.m2Mode, r.modbus2_check, r.modbus2_rate);
    auto owner = std::make_shared<FrameWriter>();
    std::unique_ptr<CThreadCom> worker(CThreadCom::BeginThread());
    if (!worker || !OpenOn(*worker, *Endpoint::Parse(sim.Path()).endpoint, LineSettings{9600, Parity::Even, false},
                           owner))
        return false;
    const bool sent = worker->SendData(frame, length);
    const std::string logged = "address " + std::to_string(address) + ", M1 ";
    const bool judged = WaitUntil([&] { return sim.Stderr().find(logged) != std::string::npos; }, 10000);
    worker->ClosePort();
    return sent && judged;
}

struct CheckCase {
    const char* name;
    std::vector<std::string> simArgs;
    ConfigProbes::PortSetup m1, m2;
    ConfigCheck::Outcome::Kind kind;
    const char* status;
};

class ConfigCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ConfigCheckTest, SaysWhereTheModuleAnswers)
{
    const CheckCase& c = GetParam();
    std::vector<std::string> args{"--no-publish"};
    args.insert(args.end(), c.simArgs.begin(), c.simArgs.end());
    SimProcess sim(KTQ_SIM_PATH, args);
    ASSERT_FALSE(sim.Path().empty());
    ASSERT_TRUE(WriteConfig(sim, 5, c.m1, c.m2)) << sim.Stderr();
    const DeadlineSlack slack(std::chrono::milliseconds(300)); // the simulator's answer to a probe

    ConfigCheck check;
    std::optional<ConfigCheck::Outcome> outcome;
    QObject::connect(&check, &ConfigCheck::finished,
                     [&](const ConfigCheck::Outcome& o) { outcome = o; });
    check.Start(*Endpoint::Parse(sim.Path()).endpoint, 5, c.m1, c.m2, ModuleSearch::kFactoryBaud, ModuleSearch::kFactoryParity, 1);
    EXPECT_EQ(check.Running(), c.kind != ConfigCheck::Outcome::Failed) << "a check that can read waits for the module first";
    ASSERT_TRUE(WaitUntil([&] { return outcome.has_value(); }, 15000));
    EXPECT_EQ(outcome->kind, c.kind);
    EXPECT_EQ(outcome->status.toStdString(), c.status);
    EXPECT_EQ(PortDiscovery::Probe(sim.Path()), PortDiscovery::State::Free) << "the port is let go";
}

using Kind = ConfigCheck::Outcome::Kind;
constexpr ConfigProbes::PortSetup kRtu19200Odd{1, 4, 2}, kRtu9600Odd{1, 3, 2}, kRtu38400None{1, 5, 0}, kAscii9600{0, 3, 1},
    kRtu4800Even{1, 2, 1};

INSTANTIATE_TEST_SUITE_P(
    Sim, ConfigCheckTest,
    ::testing::Values(
        CheckCase{"MovedToM1", {}, kRtu19200Odd, kRtu38400None, Kind::Moved,
                  "配置成功: 模块在地址 5 应答 (19200, Odd, M1)"},
        CheckCase{"MovedToM2", {"--port-side", "M2"}, kRtu19200Odd, kRtu38400None, Kind::Moved,
                  "配置成功: 模块在地址 5 应答 (38400, Node, M2)"},
        // Slower than a search's careful probe waits, well within a read's deadline at 9600.
        CheckCase{"SlowTurnaround", {"--delay", "90"}, kRtu9600Odd, kRtu38400None, Kind::Moved,
                  "配置成功: 模块在地址 5 应答 (9600, Odd, M1)"},
        CheckCase{"IgnoredTheFrame", {"--fault", "ignore-config"}, kRtu19200Odd, kRtu38400None,
                  Kind::StayedOld,
                  "配置帧已发送, 但模块未在新设置下应答: 模块仍在原设置下应答 (地址 1, 9600, Even)"},
        CheckCase{"WentQuiet", {"--fault", "silent"}, kRtu19200Odd, kRtu38400None, Kind::Quiet,
                  "配置帧已发送, 但模块未在新设置下应答: 模块在原设置下也无应答,请检查接线或搜索模块"},
        // M1, where the PC is, now speaks ASCII as chosen: only M2 can be read, and the PC
        // is not there.
        CheckCase{"M1SetToAscii", {}, kAscii9600, kRtu4800Even, Kind::AsciiChosen,
                  "配置帧已发送: M1已按所选设为ASCII模式, 该端口不再以RTU应答; M2的新设置下无应答"},
        // One read cannot tell which port the PC is on.
        CheckCase{"SameSettingsOnBoth", {"--port-side", "M2"}, kRtu19200Odd, kRtu19200Odd, Kind::Moved,
                  "配置成功: 模块在地址 5 应答 (19200, Odd, M1/M2)"},
        CheckCase{"BothAscii", {}, kAscii9600, kAscii9600, Kind::Failed,
                  "配置帧已发送; M1和M2均为ASCII模式,无法用RTU验证"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
