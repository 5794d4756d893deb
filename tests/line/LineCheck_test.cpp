// Who answers on the line before a configuration frame, and what the user is told: the
// whole look at the line driven probe by probe, with replies made here.

#include "line/LineCheck.h"

#include "modbus/modbusRTU.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Reply(std::uint8_t address, bool damaged = false)
{
    Bytes r = {address, 0x04, 0x20};
    for (int k = 0; k < 8; ++k)
        r.insert(r.end(), {0x40, 0x80, 0x00, 0x00});
    r.resize(r.size() + 2);
    modbusRTU::appendCrc(r.data(), r.size() - 2);
    if (damaged)
        r.back() ^= 0x01;
    return r;
}

// The look at 9600 Even, each probe answered at once by the modules of `line`.
LineCheck::Verdict Look(const std::map<std::uint8_t, Bytes>& line, std::uint8_t named)
{
    ModuleSearch sweep(LineCheck::Sweep(3, 1, named));
    for (int steps = 0; steps < 10000; ++steps) {
        const ModuleSearch::Step step = sweep.Next();
        if (step.kind == ModuleSearch::Step::Kind::Over)
            break;
        if (step.kind == ModuleSearch::Step::Kind::Listen) {
            sweep.Listened();
            continue;
        }
        const auto it = line.find(step.probe.address);
        if (it == line.end())
            sweep.Record(nullptr, 0);
        else
            sweep.Record(it->second.data(), it->second.size());
    }
    EXPECT_EQ(sweep.Done(), sweep.Total());
    return LineCheck::Judge(sweep, 3, 1, named);
}

TEST(LineCheck, SendsOnlyToTheModuleAloneAtTheNamedAddress)
{
    using Kind = LineCheck::Kind;
    const struct {
        const char* name;
        std::map<std::uint8_t, Bytes> line;
        std::uint8_t named;
        Kind kind;
        std::vector<std::uint8_t> answered;
        const char* text;
    } cases[] = {
        {"alone", {{2, Reply(2)}}, 2, Kind::Alone, {2}, ""},
        {"alone, past 247", {{250, Reply(250)}}, 250, Kind::Alone, {250}, ""},
        {"three", {{1, Reply(1)}, {2, Reply(2)}, {3, Reply(3)}}, 2, Kind::Several, {1, 2, 3},
         "线路上有3个模块应答 (地址 1, 2, 3)。配置帧会被所有模块接收。请只连接要配置的模块。"},
        // A module whose replies the line spoils hears the frame all the same.
        {"one damaged beside", {{2, Reply(2)}, {7, Reply(7, true)}}, 2, Kind::Several, {2, 7},
         "线路上有2个模块应答 (地址 2, 7)。配置帧会被所有模块接收。请只连接要配置的模块。"},
        {"another address", {{5, Reply(5)}}, 2, Kind::Elsewhere, {5},
         "模块地址 2 无应答, 线路上应答的是地址 5 (9600 Even)。配置帧会被该模块接收: 请核对模块地址。"},
        {"none", {}, 2, Kind::None, {},
         "线路上没有模块应答 (9600 Even, 地址 1–255)。配置帧仍会被听到它的模块接收: 请检查接线和串口设置, 或先搜索模块。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LineCheck::Verdict v = Look(c.line, c.named);
        EXPECT_EQ(v.kind, c.kind);
        EXPECT_EQ(v.answered, c.answered);
        EXPECT_EQ(v.text.Text(), c.text);
    }
}

TEST(LineCheck, EveryAddressAtTheSweepsPace)
{
    const ModuleSearch sweep(LineCheck::Sweep(3, 1, 9));
    EXPECT_EQ(sweep.Total(), 255u);
    // About 4 s at 9600: the named address waits as long as a read, the rest go at the
    // line's pace.
    EXPECT_LT(sweep.FloorTotal(), std::chrono::seconds(5));
    EXPECT_EQ(sweep.Next().probe.address, 9);
    EXPECT_EQ(sweep.Next().firstByte, ModuleSearch::LateLimit(3));
}

TEST(LineCheck, AGatewayKeepsItsSettings)
{
    const ConfigProbes::PortSetup same{1, 3, 1}, moved{1, 4, 2}, ascii{0, 3, 1}, other{1, 2, 1};
    const struct {
        const char* name;
        ConfigProbes::PortSetup m1, m2;
        const char* warning;
    } cases[] = {
        {"both kept", same, same, ""},
        {"ASCII is warned of elsewhere", ascii, same, ""},
        {"M1 moved", moved, same,
         "网关串口需同步改为 19200 Odd (M1): 网关串口仍为 9600 Even 时, 配置后将无法经网关读到模块。"},
        {"both moved", moved, other,
         "网关串口需同步改为 19200 Odd (M1) 或 4800 Even (M2): 网关串口仍为 9600 Even 时, 配置后将无法经网关读到模块。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LineCheck::GatewayWarning(c.m1, c.m2, 3, 1).Text(), c.warning);
        EXPECT_EQ(LineCheck::LeavesGateway(c.m1, c.m2, 3, 1), *c.warning != 0);
    }
    EXPECT_EQ(LineCheck::BeyondGateway(moved, same, 3, 1).Text(),
              "配置帧已发送: 模块已改为 19200 Odd (M1), 网关串口仍为 9600 Even, 经网关读不到模块; 请把网关串口改为新设置后再读取");
}

} // namespace
