// Where a configured module is looked for: M1's new settings, then M2's, never a port
// in ASCII mode, never the same settings twice in a row.

#include "line/ConfigProbes.h"

#include <gtest/gtest.h>

namespace {

// One pair of port settings and the sides expected to be probed. In a PortSetup the first number
// is 1 for RTU and 0 for ASCII, then come baud and parity. Empty sides mean no probe at all.
struct Case {
    const char* name;
    ConfigProbes::PortSetup m1, m2;
    std::vector<int> sides; // the sides read, in order
};

} // namespace

TEST(ConfigProbes, NewSettingsInOrder)
{
    const Case cases[] = {
        {"both RTU, different", {1, 4, 2}, {1, 7, 0}, {1, 2}},
        {"both RTU, the same settings", {1, 3, 1}, {1, 3, 1}, {ConfigProbes::kBoth}},
        {"M1 ASCII", {0, 4, 2}, {1, 3, 1}, {2}},
        {"M2 ASCII", {1, 4, 2}, {0, 3, 1}, {1}},
        {"both ASCII", {0, 4, 2}, {0, 3, 1}, {}},
        {"same rate, other parity", {1, 3, 1}, {1, 3, 2}, {1, 2}},
    };
    for (const Case& c : cases) {
        const auto steps = ConfigProbes::NewSettings(42, c.m1, c.m2);
        // Fatal on purpose: the loop indexes c.sides by step, so a longer list of steps would read
        // past its end.
        ASSERT_EQ(steps.size(), c.sides.size()) << c.name;
        for (std::size_t k = 0; k < steps.size(); ++k) {
            // A kBoth step falls to m1 here, which holds because such a step stands for two equal
            // setups.
            const auto& setup = steps[k].side == ConfigProbes::kM2 ? c.m2 : c.m1;
            EXPECT_EQ(steps[k].side, c.sides[k]) << c.name;
            EXPECT_EQ(steps[k].probe.address, 42) << c.name;
            EXPECT_EQ(steps[k].probe.baud, setup.baud) << c.name;
            EXPECT_EQ(steps[k].probe.parity, setup.parity) << c.name;
            EXPECT_EQ(ConfigProbes::SideOf(steps, steps[k].probe), steps[k].side) << c.name;
        }
    }
    // The probe matches neither step, so SideOf gives 0, a value that names no port.
    EXPECT_EQ(ConfigProbes::SideOf(ConfigProbes::NewSettings(1, {1, 4, 2}, {1, 7, 0}), {0, 0, 1}), 0);
}

TEST(ConfigProbes, PortsNamedAsTheVerdictNamesThem)
{
    EXPECT_EQ(ConfigProbes::SideName(ConfigProbes::kBoth), "M1/M2");
    EXPECT_EQ(ConfigProbes::SideName(ConfigProbes::kM2), "M2");
    const ConfigProbes::PortSetup rtu{1, 3, 1}, ascii{0, 3, 1};
    EXPECT_EQ(ConfigProbes::AsciiSide(ascii, rtu), ConfigProbes::kM1);
    EXPECT_EQ(ConfigProbes::AsciiSide(rtu, ascii), ConfigProbes::kM2);
    // 0 comes back both for two ASCII ports and for none, so 0 alone does not mean that both ports
    // are RTU.
    EXPECT_EQ(ConfigProbes::AsciiSide(ascii, ascii), 0) << "nothing to read then, said otherwise";
    EXPECT_EQ(ConfigProbes::AsciiSide(rtu, rtu), 0);
}
