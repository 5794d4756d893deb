// The bridge's topics and payloads as subscribers read them: names made topic levels, a
// reading's JSON (the shell's values, nulls for a failed read), the discovery configs,
// and when a module counts as online.

#include "bridge/BridgeMessages.h"
#include "bridge/ModuleAvailability.h"

#include "BitwiseCrc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace {

BridgeConfig Config()
{
    BridgeConfig c;
    c.broker.clientId = "pc7";
    c.discovery = true;
    c.lines.push_back({"Hall A", "ttyUSB0", 3, 1, 1.0, {{3, 2, "Pump 1", ""}, {4, 0, "", ""}}, ""});
    return c;
}

// 2026-03-01 08:09:10.045 UTC.
constexpr std::int64_t kTime = 1772352550045;

class BridgeState : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
};

} // namespace

TEST(BridgeMessages, NamesBecomeTopicLevels)
{
    EXPECT_EQ(BridgeMessages::Slug("Hall A"), "hall_a");
    EXPECT_EQ(BridgeMessages::Slug("a/b+c#d"), "a_b_c_d");
    EXPECT_EQ(BridgeMessages::Slug("柜A-1"), "柜a-1"); // UTF-8 passes whole
    EXPECT_EQ(BridgeMessages::ModuleSlug({4, 0, "", ""}), "4");

    const BridgeConfig c = Config();
    const BridgeMessages m(c);
    EXPECT_EQ(m.StateTopic(c.lines[0], c.lines[0].modules[0]), "dalvex/hall_a/pump_1/state");
    EXPECT_EQ(m.AvailabilityTopic(c.lines[0], c.lines[0].modules[1]), "dalvex/hall_a/4/availability");
    EXPECT_EQ(m.StatusTopic(), "dalvex/bridge/pc7/status");
    EXPECT_EQ(m.DiscoveryStatusTopic(), "homeassistant/status");
}

TEST_F(BridgeState, AGoodReadCarriesTheShellsValuesAndUnits)
{
    ReadOutcome o;
    o.kind = ReadOutcome::Kind::Good;
    o.values = {4.5, 1.234, -1.999, 12345.678, std::nan(""), std::numeric_limits<double>::infinity(), -0.0, 0.001};
    EXPECT_EQ(BridgeMessages::State(kTime, {3, 2, "Pump 1", ""}, o),
              R"({"time":"2026-03-01T08:09:10.045+00:00","ok":true,"error":null,)"
              R"("values":{"ai0":4.5,"ai1":1.234,"ai2":-1.999,"ai3":12345.678,"ai4":null,"ai5":null,"ai6":0,"ai7":0.001},)"
              R"("units":{"ai0":"V","ai1":"V","ai2":"V","ai3":"V","ai4":"mA","ai5":"mA","ai6":"mA","ai7":"mA"}})");

    // A reply decoded whole: the same cut as everywhere (4.0 in every channel).
    const auto reply = ReadReplyOfSingles(3, 0x40800000);
    const std::string state = BridgeMessages::State(kTime, {3, 0, "", ""}, ReadOutcome::FromReply(reply.data(), reply.size(), 3));
    EXPECT_NE(state.find(R"("values":{"ai0":4,"ai1":4,)"), std::string::npos) << state;
}

TEST_F(BridgeState, AFailedReadCarriesNullsAndItsWordNeverOldValues)
{
    auto badCrc = ReadReplyOfSingles(3, 0x40800000);
    badCrc.back() ^= 1;
    const struct {
        const char* what;
        ReadOutcome outcome;
        const char* word;
    } cases[] = {
        {"silent", ReadOutcome::NoReply(), "no-reply"},
        {"crc", ReadOutcome::FromReply(badCrc.data(), badCrc.size(), 3), "crc"},
        {"exception", ReadOutcome::FromReply(WithCrc({3, 0x84, 0x02}).data(), 5, 3), "exception"},
    };
    for (const auto& c : cases) {
        ReadOutcome o = c.outcome;
        o.values.fill(7.5); // what a careless payload would repeat
        const std::string state = BridgeMessages::State(kTime, {3, 1, "", ""}, o);
        EXPECT_NE(state.find(std::string(R"("ok":false,"error":")") + c.word + '"'), std::string::npos) << state;
        EXPECT_NE(state.find(R"("values":{"ai0":null,"ai1":null,"ai2":null,"ai3":null,"ai4":null,"ai5":null,"ai6":null,"ai7":null})"),
                  std::string::npos)
            << state;
        EXPECT_NE(state.find(R"("units":{"ai0":"V",)"), std::string::npos) << state;
    }
}

TEST(BridgeMessages, DiscoveryGivesOneRetainedSensorAChannel)
{
    BridgeConfig c = Config();
    const BridgeMessages m(c);
    const auto configs = m.Discovery(c.lines[0], c.lines[0].modules[0]); // 4V4I
    ASSERT_EQ(configs.size(), 8u);
    for (const auto& x : configs)
        EXPECT_TRUE(x.retain);
    EXPECT_EQ(configs[0].topic, "homeassistant/sensor/dalvex_hall_a_pump_1_ai0/config");
    const std::string payload = configs[0].payload;
    const std::string origin = R"(,"origin":{"name":"Dalvex","sw_version":")";
    const auto at = payload.find(origin);
    ASSERT_NE(at, std::string::npos) << payload;
    EXPECT_EQ(payload.substr(0, at),
              R"({"name":"AI0","unique_id":"dalvex_hall_a_pump_1_ai0","default_entity_id":"sensor.dalvex_hall_a_pump_1_ai0",)"
              R"("state_topic":"dalvex/hall_a/pump_1/state","value_template":"{{ value_json['values']['ai0'] }}",)"
              R"("unit_of_measurement":"V","device_class":"voltage","state_class":"measurement",)"
              R"("availability":[{"topic":"dalvex/hall_a/pump_1/availability"},{"topic":"dalvex/bridge/pc7/status"}],)"
              R"("availability_mode":"all","device":{"identifiers":["dalvex_hall_a_pump_1"],"name":"Hall A 3 Pump 1",)"
              R"("model":"KTQ-4V4I","manufacturer":"Velmora","suggested_area":"Hall A"})");
    EXPECT_EQ(payload.substr(at + origin.size()), DALVEX_VERSION R"(","support_url":"http://www.velmora.com.cn/"}})");
    EXPECT_NE(configs[7].payload.find(R"("unit_of_measurement":"mA","device_class":"current")"), std::string::npos);
    EXPECT_NE(configs[7].payload.find(R"(value_json['values']['ai7'])"), std::string::npos);

    // Two bridges with other prefixes never share a unique id; off means none at all.
    c.prefix = "site2/dalvex";
    c.discoveryPrefix = "ha";
    const auto other = BridgeMessages(c).Discovery(c.lines[0], c.lines[0].modules[1]);
    EXPECT_EQ(other[2].topic, "ha/sensor/site2_dalvex_hall_a_4_ai2/config");
    c.discovery = false;
    EXPECT_TRUE(BridgeMessages(c).Discovery(c.lines[0], c.lines[0].modules[1]).empty());
}

// Home Assistant takes a discovery id of [a-zA-Z0-9_-] and an entity id of lowercase
// letters, digits and single inner underscores; the topics keep the names' UTF-8. A name
// that gave a usable id before keeps it, so HA keeps its entities.
TEST(BridgeMessages, NamesBecomeIdsHomeAssistantTakes)
{
    const struct {
        const char* name;
        const char* id;
    } cases[] = {
        {"Hall A", "hall_a"},
        {"hall-a", "hall-a"},     // as before
        {"Pump  1", "pump__1"},  // as before: a space each
        {"Tank.Level (m³)", "tank_level__mu00b3_"},
        {"泵站 1", "u6cf5u7ad9_1"},
        {"泵房 1", "u6cf5u623f_1"}, // one character apart: apart here too
        {"😀", "u1f600"},
        {"bad\xff" "byte", "badxffbyte"},
        {"\xe6\xb3", "xe6xb3"}, // a cut sequence: its bytes
        {"\xc0\x80", "xc0x80"}, // an overlong NUL is no character
        {"...", "___"},
        {"", "_"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BridgeMessages::ObjectId(c.name), c.id) << c.name;
    EXPECT_EQ(BridgeMessages::EntityId("dalvex_hall-a_1_ai0"), "dalvex_hall_a_1_ai0");
    EXPECT_EQ(BridgeMessages::EntityId("dalvex_--a__b--_ai0"), "dalvex_a_b_ai0");
    EXPECT_EQ(BridgeMessages::EntityId("_x_"), "x");

    BridgeConfig config = Config();
    config.lines[0].name = "泵站 1";
    config.lines[0].modules[0].name = "Tank.Level (m³)";
    const BridgeMessages m(config);
    const auto configs = m.Discovery(config.lines[0], config.lines[0].modules[0]);
    EXPECT_EQ(configs[0].topic, "homeassistant/sensor/dalvex_u6cf5u7ad9_1_tank_level__mu00b3__ai0/config");
    EXPECT_NE(configs[0].payload.find(R"("default_entity_id":"sensor.dalvex_u6cf5u7ad9_1_tank_level_mu00b3_ai0")"),
              std::string::npos)
        << configs[0].payload;
    EXPECT_NE(configs[0].payload.find(R"("state_topic":"dalvex/泵站_1/tank.level_(m³)/state")"), std::string::npos)
        << configs[0].payload;
    EXPECT_NE(configs[0].payload.find(R"("suggested_area":"泵站 1")"), std::string::npos) << configs[0].payload;
}

TEST(ModuleAvailability, OnlineFromAnswersOfflineAfterTwoMissesOrAtOnce)
{
    ModuleAvailability a;
    EXPECT_EQ(a.Known(), std::nullopt);
    EXPECT_EQ(a.Read(false), false); // never answered: offline at once
    EXPECT_EQ(a.Read(false), std::nullopt);
    EXPECT_EQ(a.Read(true), true);
    EXPECT_EQ(a.Read(true), std::nullopt);
    EXPECT_EQ(a.Read(false), std::nullopt); // one miss is a glitch
    EXPECT_EQ(a.Read(true), std::nullopt);
    EXPECT_EQ(a.Read(false), std::nullopt);
    EXPECT_EQ(a.Read(false), false);
    EXPECT_EQ(a.Read(true), true);
    EXPECT_EQ(a.LineDown(), false); // a vanished line: at once
    EXPECT_EQ(a.LineDown(), std::nullopt);
    EXPECT_EQ(a.Known(), false);
}
