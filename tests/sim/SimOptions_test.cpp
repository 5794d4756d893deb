// Command-line parsing of ktq-sim.

#include <gtest/gtest.h>

#include <cmath>

#include "SimOptions.h"

namespace {

std::optional<SimOptions> Parse(std::vector<std::string> args, std::string* error = nullptr)
{
    std::string text;
    auto o = SimOptions::Parse(args, text);
    if (error)
        *error = text;
    return o;
}

} // namespace

TEST(SimOptions, DefaultsAreAModuleAtAddress1On9600Even)
{
    const auto o = Parse({});
    ASSERT_TRUE(o);
    EXPECT_EQ(o->engine.address, 1);
    EXPECT_EQ(o->engine.type, KtqModule::KTQ_8I);
    EXPECT_FALSE(o->engine.values.has_value());
    EXPECT_EQ(o->baud, 9600u);
    EXPECT_EQ(o->parity, SimPort::Parity::Even);
    EXPECT_TRUE(o->publish);
    EXPECT_TRUE(o->device.empty());
}

TEST(SimOptions, EveryOptionIsTaken)
{
    const auto o = Parse({"--address", "247", "--type", "4V4I", "--values",
                          "1,-2.5,3e1,0,nan,inf,0.001,12.345", "--fault", "split", "--port",
                          "/dev/ttyUSB0", "--baud", "115200", "--parity", "none", "--link",
                          "/tmp/x", "--no-publish", "--verbose"});
    ASSERT_TRUE(o);
    EXPECT_EQ(o->engine.address, 247);
    EXPECT_EQ(o->engine.type, KtqModule::KTQ_4V4I);
    ASSERT_TRUE(o->engine.values.has_value());
    EXPECT_EQ((*o->engine.values)[1], -2.5f);
    EXPECT_EQ((*o->engine.values)[2], 30.0f);
    EXPECT_TRUE(std::isnan((*o->engine.values)[4]));
    EXPECT_EQ((*o->engine.values)[7], 12.345f);
    EXPECT_EQ(o->engine.fault, KtqSimulator::Fault::Split);
    EXPECT_EQ(o->device, "/dev/ttyUSB0");
    EXPECT_EQ(o->baud, 115200u);
    EXPECT_EQ(o->engine.baud, 115200u);
    EXPECT_EQ(o->parity, SimPort::Parity::None);
    EXPECT_EQ(o->link, "/tmp/x");
    EXPECT_FALSE(o->publish);
    EXPECT_TRUE(o->engine.verbose);
}

TEST(SimOptions, BadArgumentsAreRefusedWithAReason)
{
    const std::vector<std::vector<std::string>> bad = {
        {"--address", "0"},        {"--address", "248"},    {"--address", "1x"},
        {"--address"},             {"--type", "8X"},        {"--values", "1,2,3"},
        {"--values", "1,2,3,4,5,6,7,8,9"}, {"--values", "1,2,3,4,5,6,7,x"},
        {"--values", "1,2,3,4,5,6,7,"},    {"--fault", "loud"},  {"--baud", "9601"},
        {"--baud", "-9600"},       {"--parity", "mark"},    {"--port", ""},
        {"--frobnicate"},          {"--wave", "--values", "1,2,3,4,5,6,7,8"},
    };
    for (const auto& args : bad) {
        std::string error;
        EXPECT_FALSE(Parse(args, &error)) << args[0];
        EXPECT_FALSE(error.empty()) << args[0];
    }
}
