// The one rule the window, the shell and commissioning ask before a configuration frame
// goes out: Modbus TCP first and for good, then ASCII, then a gateway's settings, each
// giving way once accepted.

#include "line/ConfigRefusal.h"
#include "line/LineCheck.h"

#include <gtest/gtest.h>

namespace {

using Kind = ConfigRefusal::Kind;
// The line's own settings in all cases. A gateway is refused when a port's new settings differ
// from these.
const int kBaud = ModuleSearch::kFactoryBaud, kParity = ModuleSearch::kFactoryParity;

// One question to the rule and its answer. No kind means the frame may go out. An empty text
// beside a kind means the wording is compared with LineCheck::GatewayWarning instead of a literal.
struct Case {
    const char* name;
    Endpoint::Kind link;
    ConfigProbes::PortSetup m1, m2;
    ConfigRefusal::Accepted accepted;
    std::optional<Kind> kind;
    std::string text; // the source text of the phrase
};

} // namespace

TEST(ConfigRefusal, FirstRefusalInOrder)
{
    // The default PortSetup has to be RTU at the line's settings, or the rows that expect no
    // refusal for rtu would fail. moved differs from the line in baud alone, which is enough for a
    // gateway refusal.
    const ConfigProbes::PortSetup rtu{}, ascii{0, kBaud, kParity}, moved{1, kBaud + 1, kParity};
    // The order shows in the rows with two grounds: ascii with moved on RtuOverTcp gives Ascii
    // first, and Gateway only once ascii is accepted. Modbus TCP stays refused with both flags
    // set.
    const Case cases[] = {
        {"serial, RTU at the line's settings", Endpoint::Kind::Serial, rtu, rtu, {}, std::nullopt, ""},
        {"serial, moved settings need no gateway", Endpoint::Kind::Serial, moved, moved, {}, std::nullopt, ""},
        {"Modbus TCP before ASCII, accepted or not", Endpoint::Kind::ModbusTcp, ascii, rtu, {true, true},
         Kind::ModbusTcp, "配置帧不是Modbus请求, 不能经Modbus TCP网关发送, 未发送: 请用 tcp:// (RTU over TCP) 或串口连接模块再配置"},
        {"M1 ASCII", Endpoint::Kind::Serial, ascii, rtu, {}, Kind::Ascii, "M1"},
        {"M2 ASCII", Endpoint::Kind::Serial, rtu, ascii, {}, Kind::Ascii, "M2"},
        {"both ASCII", Endpoint::Kind::Serial, ascii, ascii, {}, Kind::Ascii, "M1和M2"},
        {"ASCII accepted", Endpoint::Kind::Serial, ascii, rtu, {.ascii = true}, std::nullopt, ""},
        {"ASCII before the gateway", Endpoint::Kind::RtuOverTcp, ascii, moved, {}, Kind::Ascii, "M1"},
        {"then the gateway", Endpoint::Kind::RtuOverTcp, ascii, moved, {.ascii = true}, Kind::Gateway, ""},
        {"gateway accepted", Endpoint::Kind::RtuOverTcp, moved, moved, {.gateway = true}, std::nullopt, ""},
        {"gateway kept", Endpoint::Kind::RtuOverTcp, rtu, rtu, {}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const auto refusal = ConfigRefusal::Check(c.link, c.m1, c.m2, kBaud, kParity, c.accepted);
        // Checked before either optional is dereferenced, since a mismatch would leave one of them
        // empty.
        ASSERT_EQ(refusal.has_value(), c.kind.has_value()) << c.name;
        if (!refusal)
            continue;
        EXPECT_EQ(refusal->kind, *c.kind) << c.name;
        if (!c.text.empty())
            EXPECT_EQ(refusal->text.Text(), c.text) << c.name;
        else
            EXPECT_EQ(refusal->text.Text(), LineCheck::GatewayWarning(c.m1, c.m2, kBaud, kParity).Text()) << c.name;
    }
}
