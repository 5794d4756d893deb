// The bridge's topics and payloads as subscribers read them: names made topic levels, a
// reading's JSON (the shell's values, nulls for a failed read), the discovery configs,
// and when a module counts as online.

#include "bridge/BridgeMessages.h"
#include "bridge/ModuleAvailability.h"

#include "BitwiseCrc.h"
#include "Golden.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <map>

namespace {

BridgeConfig Config()
{
    BridgeConfig c;
    c.broker.clientId = "pc7";
    c.discovery = true;
    BridgeLine line;
    line.name = "Hall A";
    line.port = "ttyUSB0";
    line.modules = {{3, 2, "Pump 1", ""}, {4, 0, "", ""}};
    c.lines.push_back(line);
    return c;
}

// On the 4V4I at 3 (AI0..AI3 V, AI4..AI7 mA): a live zero on each kind of channel, a
// zero-based one, a unit HA has no class for and one with an alarm; AI2, AI3, AI6, AI7 raw.
ChannelMap Map()
{
    Phrase error;
    const auto map = ChannelMap::FromText("address,channel,tag,signal,low,high,unit,alarm_low,alarm_high\n"
                                          "3,AI4,PT-101,4-20mA,0,16,bar,,12\n"
                                          "3,AI5,\"Flow \"\"B\"\"\",0-20mA,0,50,m³/h,,\n"
                                          "3,AI0,LT-7,0-10V,0,100,%,10,\n"
                                          "3,AI1,TT-3,1-5V,-50,150,°C,,\n",
                                          nullptr, error);
    EXPECT_TRUE(map) << error.Text();
    return map.value_or(ChannelMap());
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

TEST_F(BridgeState, MappedChannelsCarryEngineeringValuesStatesAndUnits)
{
    const ChannelMap map = Map();
    ChannelBank bank(map);
    const BridgeModule module{3, 2, "Pump 1", ""};
    const struct {
        const char* what;
        std::array<double, 8> values;
        const char* state;
    } cases[] = {
        {"good: a broken wire, raw channels as they were",
         {5, 0.5, 1.25, 3, 12.5, 10, 3.5, std::nan("")},
         R"("values":{"ai0":50,"ai1":-75,"ai2":1.25,"ai3":3,"ai4":8.5,"ai5":25,"ai6":3.5,"ai7":null},)"
         R"("states":{"ai0":"ok","ai1":"wire-break","ai4":"ok","ai5":"ok"},)"},
        {"the ends: a live zero's, past a zero-based span, an alarm, no number",
         {-0.2, 1, 0, 0, 16, std::nan(""), 0, 0},
         R"("values":{"ai0":-2,"ai1":-50,"ai2":0,"ai3":0,"ai4":12,"ai5":null,"ai6":0,"ai7":0},)"
         R"("states":{"ai0":"under-range","ai1":"ok","ai4":"alarm-high","ai5":"invalid"},)"},
        {"alarms held within their hysteresis (the bank's), a tiny value cut",
         {1.04, 3, 0, 0, 15.95, 0.0001, 0, 0},
         R"("values":{"ai0":10.4,"ai1":50,"ai2":0,"ai3":0,"ai4":11.95,"ai5":0,"ai6":0,"ai7":0},)"
         R"("states":{"ai0":"alarm-low","ai1":"ok","ai4":"alarm-high","ai5":"ok"},)"},
    };
    const std::string units =
        R"("units":{"ai0":"%","ai1":"°C","ai2":"V","ai3":"V","ai4":"bar","ai5":"m³/h","ai6":"mA","ai7":"mA"}})";
    for (const auto& c : cases) {
        ReadOutcome o;
        o.kind = ReadOutcome::Kind::Good;
        o.values = c.values;
        const MappedReadings mapped = bank.Take(3, o.values);
        EXPECT_EQ(BridgeMessages::State(kTime, module, o, &map, &mapped),
                  std::string(R"({"time":"2026-03-01T08:09:10.045+00:00","ok":true,"error":null,)") + c.state + units)
            << c.what;
    }
    // A failed read: no value, no state, the same keys and units.
    ReadOutcome silent = ReadOutcome::NoReply();
    silent.values.fill(12);
    EXPECT_EQ(BridgeMessages::State(kTime, module, silent, &map, nullptr),
              R"({"time":"2026-03-01T08:09:10.045+00:00","ok":false,"error":"no-reply",)"
              R"("values":{"ai0":null,"ai1":null,"ai2":null,"ai3":null,"ai4":null,"ai5":null,"ai6":null,"ai7":null},)"
              R"("states":{"ai0":null,"ai1":null,"ai4":null,"ai5":null},)" +
                  units);
    // A module the map does not list reads as ever.
    ReadOutcome good;
    good.kind = ReadOutcome::Kind::Good;
    good.values.fill(4);
    EXPECT_EQ(BridgeMessages::State(kTime, {4, 0, "", ""}, good, &map, nullptr),
              BridgeMessages::State(kTime, {4, 0, "", ""}, good));
}

TEST(BridgeMessages, DiscoveryGivesOneRetainedSensorAChannel)
{
    BridgeConfig c = Config();
    const BridgeMessages m(c);
    const auto all = m.Discovery(c.lines[0], c.lines[0].modules[0]); // 4V4I
    ASSERT_EQ(all.size(), 16u);
    // Without a channel map, each channel's problem config only cleared.
    std::vector<BridgeMessages::Message> configs;
    for (const auto& x : all) {
        EXPECT_TRUE(x.retain);
        if (x.topic.find("/binary_sensor/") != std::string::npos)
            EXPECT_EQ(x.payload, "") << x.topic;
        else
            configs.push_back(x);
    }
    ASSERT_EQ(configs.size(), 8u);
    EXPECT_EQ(all[1].topic, "homeassistant/binary_sensor/dalvex_hall_a_pump_1_ai0_problem/config");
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
    EXPECT_EQ(other[4].topic, "ha/sensor/site2_dalvex_hall_a_4_ai2/config");
    c.discovery = false;
    EXPECT_TRUE(BridgeMessages(c).Discovery(c.lines[0], c.lines[0].modules[1]).empty());
}

// A mapped channel is the plant's instrument to HA: named by its tag, in the engineering
// unit with the class it implies (none for % or m³/h); a live zero adds a problem sensor,
// on while the state is not ok and unknown while there is none. The ids stay the channel's.
TEST(BridgeMessages, DiscoveryNamesMappedChannelsAndWatchesLiveZeros)
{
    BridgeConfig c = Config();
    c.lines[0].map = Map();
    const BridgeMessages m(c);
    const auto all = m.Discovery(c.lines[0], c.lines[0].modules[0]);
    ASSERT_EQ(all.size(), 16u);
    std::map<std::string, std::string> by;
    for (const auto& x : all) {
        EXPECT_TRUE(x.retain) << x.topic;
        by[x.topic] = x.payload;
    }
    const auto sensor = [&](int k) { return by["homeassistant/sensor/dalvex_hall_a_pump_1_ai" + std::to_string(k) + "/config"]; };
    const auto problem = [&](int k) {
        return by["homeassistant/binary_sensor/dalvex_hall_a_pump_1_ai" + std::to_string(k) + "_problem/config"];
    };
    const struct {
        int channel;
        const char* named; // from the name to the state class
        bool liveZero;
    } cases[] = {
        {0, R"({"name":"LT-7",)", false},
        {0, R"("unit_of_measurement":"%","state_class":"measurement")", false},
        {1, R"({"name":"TT-3",)", true},
        {1, R"("unit_of_measurement":"°C","device_class":"temperature","state_class")", true},
        {4, R"({"name":"PT-101","unique_id":"dalvex_hall_a_pump_1_ai4","default_entity_id":"sensor.dalvex_hall_a_pump_1_ai4",)", true},
        {4, R"("value_template":"{{ value_json['values']['ai4'] }}","unit_of_measurement":"bar","device_class":"pressure",)", true},
        {5, R"({"name":"Flow \"B\"",)", false},
        {5, R"("unit_of_measurement":"m³/h","state_class")", false},
        {2, R"({"name":"AI2",)", false},
        {2, R"("unit_of_measurement":"V","device_class":"voltage")", false},
        {6, R"("unit_of_measurement":"mA","device_class":"current")", false},
    };
    for (const auto& x : cases) {
        EXPECT_NE(sensor(x.channel).find(x.named), std::string::npos) << x.channel << ": " << sensor(x.channel);
        EXPECT_EQ(problem(x.channel).empty(), !x.liveZero) << x.channel << ": " << problem(x.channel);
    }
    const std::string p = problem(4);
    const std::string origin = R"(,"device":{"identifiers":["dalvex_hall_a_pump_1"],)";
    ASSERT_NE(p.find(origin), std::string::npos) << p;
    EXPECT_EQ(p.substr(0, p.find(origin)),
              R"({"name":"PT-101 signal","unique_id":"dalvex_hall_a_pump_1_ai4_problem",)"
              R"("default_entity_id":"binary_sensor.dalvex_hall_a_pump_1_ai4_problem",)"
              R"("state_topic":"dalvex/hall_a/pump_1/state",)"
              R"("value_template":"{{ 'None' if value_json['states']['ai4'] is none else 'OFF' if )"
              R"(value_json['states']['ai4'] == 'ok' else 'ON' }}","payload_on":"ON","payload_off":"OFF",)"
              R"("device_class":"problem","json_attributes_topic":"dalvex/hall_a/pump_1/state",)"
              R"("json_attributes_template":"{{ {'state': value_json['states']['ai4']} | tojson }}",)"
              R"("availability":[{"topic":"dalvex/hall_a/pump_1/availability"},{"topic":"dalvex/bridge/pc7/status"}],)"
              R"("availability_mode":"all")");
    EXPECT_NE(p.find(R"(,"origin":{"name":"Dalvex",)"), std::string::npos) << p;

    // The other module of the line has no entries: raw, as without a map.
    EXPECT_EQ(m.Discovery(c.lines[0], c.lines[0].modules[1]),
              BridgeMessages(Config()).Discovery(c.lines[0], c.lines[0].modules[1]));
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

// Every payload as subscribers and Home Assistant have always been given it, byte for
// byte, for names with quotes, backslashes, control bytes, other scripts and bytes that
// are no UTF-8, and values at the edges of their form.
TEST_F(BridgeState, PayloadsStayByteForByte)
{
    const std::string awkward = "Hall \"B\" \\ C:\\x\x01\x1f\t\n泵站/\x7f end\xff\xe6\xb3";
    BridgeConfig c = Config();
    c.prefix = "plant \"1\"";
    c.lines[0].name = awkward;
    c.lines[0].modules = {{3, 2, awkward, ""}, {4, 0, "", ""}};
    Phrase error;
    const auto map = ChannelMap::FromText("address,channel,tag,signal,low,high,unit,alarm_low,alarm_high\n"
                                          "3,AI4,\"PT \"\"101\"\" \\ 泵\",4-20mA,0,16,\"bar \\ \"\"g\"\"\",,12\n"
                                          "3,AI0,LT-7,0-10V,0,100,%,10,\n"
                                          "3,AI1,,1-5V,-50,150,,,\n",
                                          nullptr, error);
    ASSERT_TRUE(map) << error.Text();
    c.lines[0].map = *map;
    const BridgeMessages m(c);

    std::string out;
    const auto add = [&](const std::string& what, const std::string& payload) { out += "## " + what + '\n' + payload + '\n'; };
    ReadOutcome good;
    good.kind = ReadOutcome::Kind::Good;
    good.values = {4.5, -0.0, 0.001, 16777.215, 123456.79, 3.4e38, std::nan(""), -INFINITY};
    add("state", BridgeMessages::State(kTime, c.lines[0].modules[0], good));
    ChannelBank bank(*map);
    const MappedReadings mapped = bank.Take(3, {-0.0, 1.004, 1, 2, 11.999, 0, 0, 0});
    add("state mapped", BridgeMessages::State(kTime, c.lines[0].modules[0], good, &*map, &mapped));
    add("state failed", BridgeMessages::State(kTime, c.lines[0].modules[1], ReadOutcome::NoReply()));
    add("state failed mapped", BridgeMessages::State(kTime, c.lines[0].modules[0], ReadOutcome::NoReply(), &*map));
    for (const BridgeModule& module : c.lines[0].modules)
        for (const auto& message : m.Discovery(c.lines[0], module))
            add(message.topic + (message.retain ? " (retained)" : ""), message.payload);

    // The version changes with each release, the rest must not.
    for (std::size_t at; (at = out.find(DALVEX_VERSION)) != std::string::npos;)
        out.replace(at, std::string(DALVEX_VERSION).size(), "VERSION");
    ExpectGolden(GOLDEN_DIR, "bridge_payloads.txt", out);
}
