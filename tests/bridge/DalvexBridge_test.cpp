// dalvex-bridge as a program: two lines of ktq-sim (one module silent), a real broker on
// loopback and a subscriber, as a plant's systems see it: readings, availability, the
// bridge's status and last will, discovery, a broker that restarts, a line that vanishes,
// and configurations it refuses.

#include "BrokerSupport.h"
#include "SimProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace brokertest;
using namespace std::string_literals;

namespace {

// These topics follow from Config(): the line "Hall A" becomes hall_a, the module "Pump 1" becomes
// pump_1, and a module without a name stands under its address, as 2 and 7 do. A name changed
// there has to be changed here as well. Tests that write their own configuration spell out their
// own topics.
const std::string kStateA1 = "dalvex/hall_a/pump_1/state";
const std::string kStateA2 = "dalvex/hall_a/2/state";
const std::string kStateB7 = "dalvex/line_b/7/state";
const std::string kAvailA1 = "dalvex/hall_a/pump_1/availability";
const std::string kAvailA2 = "dalvex/hall_a/2/availability";
const std::string kAvailB7 = "dalvex/line_b/7/availability";
// The third part is the client_id, so this topic holds for the configurations that set client_id =
// test-bridge, not just the one Config() writes.
const std::string kStatus = "dalvex/bridge/test-bridge/status";

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// What tests/bridge/ha_render.py makes of the messages a subscriber kept: its exit status
// and what it said.
std::pair<int, std::string> Render(const std::vector<Message>& all, const TempDir& dir)
{
    const auto json = [](const std::string& text) {
        std::string q = "\"";
        // Unsigned matters: where char is signed, a UTF-8 byte such as 0xE6 would be negative,
        // fall under the 0x20 test below and be escaped as a control character.
        for (const unsigned char c : text) {
            if (c == '"' || c == '\\')
                q += '\\';
            if (c < 0x20) {
                // The backslash, the u, four digits and the closing NUL take 7 bytes, so 8 are
                // enough for any value below 0x20.
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\u%04x", c);
                q += hex;
            } else {
                q += static_cast<char>(c);
            }
        }
        return q + '"';
    };
    // One JSON object to a row, in the order the messages were kept. The escaping above keeps a
    // line break inside a payload from splitting its row.
    std::string lines;
    for (const Message& m : all)
        lines += "{\"topic\":" + json(m.topic) + ",\"payload\":" + json(m.payload) + "}\n";
    const std::string input = dir.File("messages.jsonl", lines);
    // HA_RENDER_PATH has to be a macro that expands to a string literal, since it is joined to its
    // neighbours at compile time. Standard error is folded into the pipe, so a Python traceback
    // ends up in the text the tests print on failure.
    const std::string command = "/usr/bin/python3 " HA_RENDER_PATH " homeassistant < '" + input + "' 2>&1";
    FILE* render = ::popen(command.c_str(), "r");
    if (!render)
        return {-1, "cannot run " HA_RENDER_PATH};
    std::string said;
    char buffer[4096];
    // Reads until fread gives 0, so the script's output is drained before pclose waits for it; a
    // script still writing into a full pipe would otherwise not finish.
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, render))
        said.append(buffer, n);
    // pclose gives a wait status, not a plain exit code: on Linux an exit code of 1 comes back as
    // 256. Zero still means a clean exit, and the callers compare with nothing else.
    return {::pclose(render), said};
}

bool HasJinja()
{
    // Asks the same /usr/bin/python3 that Render() runs, so the answer holds for that interpreter
    // and not for another one on the PATH. A failed import exits non-zero.
    return std::system("/usr/bin/python3 -c 'import jinja2' 2>/dev/null") == 0;
}

// The fixture gives a test its own folder, broker and two simulated lines. A test normally makes
// its Subscriber first, then starts the bridge through Bridge(), waits for messages or log text,
// and stops the bridge by signal to check its exit status.
class DalvexBridge : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip or a failed ASSERT in SetUp keeps googletest from running the test body, so the
        // bodies may use broker, simA and simB without checking them.
        if (Mosquitto().empty())
            GTEST_SKIP() << "mosquitto is not installed (scripts/setup installs it)";
        broker = std::make_unique<Broker>(dir.Path());
        ASSERT_TRUE(broker->Up()) << "mosquitto did not start";
        // Module 1 serves eight readings, ai0 to ai7 in the order given; module 2 does not answer.
        // One line thus shows both a module that is online and one that is offline, and how the
        // bridge copes with the two side by side.
        simA = std::make_unique<SimProcess>(
            KTQ_SIM_PATH, std::vector<std::string>{"--module", "address=1,values=4.5,1,2,3,4,5,6,19.9994",
                                                   "--module", "address=2,fault=silent"},
            dir.Path());
        // Config() writes this path into the file, so the simulator has to be up before a test
        // asks for a configuration.
        ASSERT_FALSE(simA->Path().empty());
        StartLineB();
    }
    // Line B through a link of a fixed name, as a udev rule names a port.
    void StartLineB()
    {
        // The new process is constructed before the assignment destroys the old SimProcess. This
        // matters when a test calls StartLineB() a second time, after killing the first simulator.
        simB = std::make_unique<SimProcess>(
            KTQ_SIM_PATH,
            std::vector<std::string>{"--address", "7", "--type", "4V4I", "--values", "1,2,3,4,5,6,7,8", "--link",
                                     dir.Path() + "/lineb"},
            dir.Path());
        // In a helper, ASSERT returns from the helper alone. During SetUp the recorded failure
        // still stops the test body from running, but a test that calls StartLineB() itself
        // carries on with its next line.
        ASSERT_FALSE(simB->Path().empty());
    }
    // Line A is named by the simulator's own port path, line B by the fixed link, so line B's
    // simulator can be replaced while this file stays valid. The three modules have eight channels
    // each, which is where the 24 discovery configs in the tests come from.
    std::string Config(bool discovery) const
    {
        // With a period of 0.5 a module gives about two readings a second, so waiting for two or
        // three of them stays short.
        return dir.File("bridge.conf", "[broker]\nurl = " + broker->Url() +
                                           "\nclient_id = test-bridge\ndiscovery = " + (discovery ? "on" : "off") +
                                           "\n\n[line Hall A]\nport = " + simA->Path() +
                                           "\nperiod = 0.5\nmodule = address=1,name=Pump 1\nmodule = address=2\n"
                                           "\n[line Line B]\nport = " +
                                           dir.Path() + "/lineb\nperiod = 0.5\nmodule = address=7,type=4V4I\n");
    }
    // Starts the bridge with `args` after the program's path and hands the process to the caller.
    // Bridges started here share one log path, bridge.log, so the test that runs several at once
    // builds its own Child objects with a log for each.
    std::unique_ptr<Child> Bridge(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{DALVEX_BRIDGE_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return std::make_unique<Child>(argv, dir.Path() + "/bridge.log");
    }

    // Declared first and therefore destroyed last: the broker and the simulators, which work in
    // this folder, are gone before the TempDir is.
    TempDir dir{"dalvex-bridge-test"};
    std::unique_ptr<Broker> broker;
    std::unique_ptr<SimProcess> simA, simB;
};

} // namespace

TEST_F(DalvexBridge, PublishesReadingsAvailabilityStatusAndDiscovery)
{
    // The subscriber connects before the bridge starts. Readings are not retained, so the ones
    // published before it was there would be lost to it.
    Subscriber sub(broker->Port());
    ASSERT_TRUE(sub.Ok());
    auto bridge = Bridge({"--config", Config(true)});

    ASSERT_TRUE(sub.WaitLast(kStatus, "online")) << bridge->Log();
    // ASSERT and not EXPECT in these waits: further down Last(...)->payload is dereferenced
    // without a check, which needs a message on each of these topics to have arrived.
    ASSERT_TRUE(sub.WaitCount(kStateA1, 2)) << bridge->Log();
    ASSERT_TRUE(sub.WaitCount(kStateA2, 2)) << bridge->Log();
    ASSERT_TRUE(sub.WaitCount(kStateB7, 2)) << bridge->Log();
    ASSERT_TRUE(sub.WaitLast(kAvailA1, "online"));
    // Module 2 is offline and still has state messages, as the wait for two of them above shows: a
    // poll without a reply is published as a failed reading, not passed over.
    ASSERT_TRUE(sub.WaitLast(kAvailA2, "offline"));
    ASSERT_TRUE(sub.WaitLast(kAvailB7, "online"));
    // One config a channel of each module.
    const auto discovery = [](const std::vector<Message>& all, bool retained) {
        // With `retained` false any config message counts, with true only those carrying the
        // retain flag. The difference is MQTT's: a broker forwards a message to a subscriber
        // already there with the flag clear, and sets it on the kept copy it gives a new one. So
        // `sub` is counted with false and `late` with true.
        std::size_t n = 0;
        for (const Message& m : all)
            n += m.topic.rfind("homeassistant/sensor/", 0) == 0 && (m.retain || !retained);
        return n;
    };
    // Three modules of eight channels make 24. The silent module is included, so its configs do
    // not wait for a first good reading.
    ASSERT_TRUE(sub.WaitFor([&](const auto& all) { return discovery(all, false) >= 24; }));

    // Held in a local because `ai4` below points to a message found in it. A temporary would be
    // gone by the next statement.
    auto all = sub.All();
    const std::string a1 = Subscriber::Last(all, kStateA1)->payload;
    // The checks compare raw text, so they also fix the order of the keys, the lack of spaces, and
    // numbers without trailing zeros: 4.5 and 1, not 4.500 and 1.0.
    EXPECT_TRUE(Has(a1, R"("ok":true,"error":null,"values":{"ai0":4.5,"ai1":1,)")) << a1;
    EXPECT_TRUE(Has(a1, R"("ai7":19.999})")) << a1; // cut, never rounded up
    EXPECT_TRUE(Has(a1, R"("units":{"ai0":"mA",)")) << a1;
    // A silent module's reading keeps the shape of a good one: the same keys, ok false, the reason
    // in error and null for a value. A consumer that looks up ai0 finds the key either way.
    EXPECT_TRUE(Has(Subscriber::Last(all, kStateA2)->payload,
                    R"("ok":false,"error":"no-reply","values":{"ai0":null,)"));
    const std::string b7 = Subscriber::Last(all, kStateB7)->payload;
    // A 4V4I module measures volts on ai0 to ai3 and milliamperes from ai4 on, so the unit depends
    // on the type in the configuration and on the channel.
    EXPECT_TRUE(Has(b7, R"("units":{"ai0":"V","ai1":"V","ai2":"V","ai3":"V","ai4":"mA",)")) << b7;
    const Message* ai4 = Subscriber::Last(all, "homeassistant/sensor/dalvex_line_b_7_ai4/config");
    ASSERT_NE(ai4, nullptr);
    // The channels of a module share one state topic, so the config for ai4 points to the module's
    // topic and not to one of its own.
    EXPECT_TRUE(Has(ai4->payload, R"("state_topic":"dalvex/line_b/7/state")")) << ai4->payload;
    EXPECT_TRUE(Has(ai4->payload, R"("device_class":"current")")) << ai4->payload;
    EXPECT_TRUE(Has(ai4->payload, "dalvex/bridge/test-bridge/status")) << ai4->payload;

    // What a subscriber that comes later finds kept: the status, availability and
    // configs; readings are never kept, a late one would be taken for a current one.
    {
        Subscriber late(broker->Port(), "late");
        // The wait includes a live reading on kStateA1. Without it the loop over `kept` could run
        // before a state message had come and would then prove nothing.
        ASSERT_TRUE(late.WaitFor([&](const auto& now) {
            return discovery(now, true) >= 24 && Subscriber::Last(now, kStatus) &&
                   Subscriber::Last(now, kAvailA2) && Subscriber::Last(now, kStateA1);
        }));
        const auto kept = late.All();
        EXPECT_TRUE(Subscriber::Last(kept, kStatus)->retain);
        EXPECT_EQ(Subscriber::Last(kept, kAvailA2)->payload, "offline");
        // "/state" does not match the bridge's own topic, which ends in "/status", so the retained
        // status message does not trip this check.
        for (const Message& m : kept)
            EXPECT_FALSE(m.retain && Has(m.topic, "/state")) << m.topic;
    }

    // Home Assistant restarted: the configs again.
    const std::size_t before = discovery(sub.All(), false);
    // The subscriber plays Home Assistant's part here by publishing its birth message. The count
    // has to grow by a full set, for example from 24 to 48, so resending some of the configs is
    // not enough.
    sub.Publish("homeassistant/status", "online");
    EXPECT_TRUE(sub.WaitFor([&](const auto& now) { return discovery(now, false) >= before + 24; }));

    // A clean stop: every module and the bridge offline, the ports let go.
    EXPECT_EQ(bridge->Kill(SIGTERM), 0) << bridge->Log();
    EXPECT_TRUE(sub.WaitLast(kStatus, "offline"));
    // An MQTT client has one will on one topic. An "offline" on the module topics therefore has to
    // come from the bridge itself on its way out, not from the broker.
    EXPECT_TRUE(sub.WaitLast(kAvailA1, "offline"));
    EXPECT_TRUE(sub.WaitLast(kAvailB7, "offline"));
    EXPECT_TRUE(Has(bridge->Log(), "stopped")) << bridge->Log();
}

// What Home Assistant makes of it: every sensor config, under names a plant gives (Chinese,
// a dot, brackets, a superscript), checked and rendered by a real Jinja sandbox against
// the state messages the bridge published: each gives its reading, a silent module's
// nulls give "None" (HA's unknown).
TEST_F(DalvexBridge, HomeAssistantRendersEveryReading)
{
    if (!HasJinja())
        GTEST_SKIP() << "python3-jinja2 is not installed (scripts/setup installs it)";
    Subscriber sub(broker->Port());
    ASSERT_TRUE(sub.Ok());
    // Line B is named by the simulator's own path here, not by the link, since this test does not
    // restart it. The names mix scripts, a dot, brackets and a superscript to test how a topic and
    // an id are made from them.
    const std::string conf = dir.File("ha.conf", "[broker]\nurl = " + broker->Url() +
                                                     "\nclient_id = test-bridge\ndiscovery = on\n[line 泵站 1]\nport = " +
                                                     simA->Path() + "\nperiod = 0.5\nmodule = address=1,name=Tank.Level (m³)\n"
                                                     "module = address=2\n[line Line B]\nport = " + simB->Path() +
                                                     "\nperiod = 0.5\nmodule = address=7,type=4V4I\n");
    auto bridge = Bridge({"--config", conf});
    // In a state topic the name is put in lower case and its space becomes an underscore, while
    // the Chinese characters, the dot, the brackets and the superscript stay. Config topics are
    // stricter, as the last check of this test shows.
    const std::string tank = "dalvex/泵站_1/tank.level_(m³)/state";
    ASSERT_TRUE(sub.WaitCount(tank, 2)) << bridge->Log();
    ASSERT_TRUE(sub.WaitCount("dalvex/泵站_1/2/state", 2)) << bridge->Log();
    ASSERT_TRUE(sub.WaitCount("dalvex/line_b/7/state", 2)) << bridge->Log();
    ASSERT_TRUE(sub.WaitFor([](const auto& all) {
        // rfind with position 0 can match at the very start alone, so this tests for a prefix
        // without searching the rest of the topic.
        return std::count_if(all.begin(), all.end(), [](const Message& m) {
                   return m.topic.rfind("homeassistant/sensor/", 0) == 0;
               }) >= 24;
    }));
    EXPECT_EQ(bridge->Kill(SIGTERM), 0) << bridge->Log();

    const auto [status, said] = Render(sub.All(), dir);
    EXPECT_EQ(status, 0) << said;
    // The count makes sure the script saw the full set of 3 × 8 configs; "0 faults" would also be
    // true of an empty input.
    EXPECT_TRUE(Has(said, "24 configs, ")) << said;
    EXPECT_TRUE(Has(said, " 0 faults")) << said;
    // The configs' topics HA's pattern takes, where the names could not stand.
    EXPECT_NE(Subscriber::Last(sub.All(), "homeassistant/sensor/dalvex_u6cf5u7ad9_1_tank_level__mu00b3__ai0/config"),
              nullptr);
}

// A channel map on each line, the simulator's readings at the live zero's edges: the state
// messages carry engineering values and states, and Home Assistant (a real Jinja sandbox)
// renders each tag's value in its unit and the problem sensor on for every band but ok,
// unknown for a silent module. A mapping taken out takes its problem sensor with it.
TEST_F(DalvexBridge, AChannelMapGivesHomeAssistantThePlantsInstruments)
{
    if (!HasJinja())
        GTEST_SKIP() << "python3-jinja2 is not installed (scripts/setup installs it)";
    // Stands in for simA, which keeps running but is not named in this configuration. It is
    // declared outside the bridges' blocks, so it outlives both runs.
    SimProcess edges(KTQ_SIM_PATH,
                     {"--module", "address=1,values=3.5,12,3.7,3.9,20.2,21,4,20", "--module", "address=2,fault=silent"},
                     dir.Path());
    ASSERT_FALSE(edges.Path().empty());
    const std::string header = "address,channel,tag,signal,low,high,unit,alarm_low,alarm_high\n";
    // Seven rows for module 1 and one for module 2. AI7 has no row, to show what an unmapped
    // channel looks like, and AI6 uses 0-20mA, to show a signal without a live zero. The alarm
    // columns are left empty.
    dir.File("plant-a.csv", header + "1,AI0,PT-101,4-20mA,0,16,bar,,\n1,AI1,PT-102,4-20mA,0,16,bar,,\n"
                                     "1,AI2,TT-1,4-20mA,0,100,°C,,\n1,AI3,LT-1,4-20mA,0,100,%,,\n"
                                     "1,AI4,FT-1,4-20mA,0,50,m³/h,,\n1,AI5,PT-103,4-20mA,0,10,bar,,\n"
                                     "1,AI6,LT-2,0-20mA,0,100,%,,\n2,AI0,PT-201,4-20mA,0,16,bar,,\n");
    // Kept apart from the PT-7 row because the second half of the test writes this text alone over
    // the same file to take that instrument out.
    const std::string lineB = header + "7,AI0,TT-7,1-5V,0,100,°C,,\n";
    dir.File("plant-b.csv", lineB + "7,AI4,PT-7,4-20mA,0,10,bar,,\n");
    // The maps named beside the configuration, not where the bridge is started.
    const std::string conf = dir.File("plant.conf", "[broker]\nurl = " + broker->Url() +
                                                        "\nclient_id = test-bridge\ndiscovery = on\n[line a]\nport = " +
                                                        edges.Path() + "\nperiod = 0.5\nchannels = plant-a.csv\n"
                                                        "module = address=1\nmodule = address=2\n[line b]\nport = " +
                                                        simB->Path() + "\nperiod = 0.5\nchannels = plant-b.csv\n"
                                                        "module = address=7,type=4V4I\n");
    {
        // With --check the program ends by itself, so this waits for it and sends no signal. The
        // 10 mapped channels are the 8 rows of plant-a.csv and the 2 of plant-b.csv.
        Child check({DALVEX_BRIDGE_PATH, "--config", conf, "--check"}, dir.Path() + "/check.log");
        EXPECT_EQ(check.Wait(), 0) << check.Log();
        EXPECT_TRUE(Has(check.Log(), "2 lines, 3 modules, 10 channels mapped")) << check.Log();
    }
    // Empty payloads are left out because an empty config is how discovery removes an entity. The
    // slash before and after `kind` keeps "sensor" from also counting binary_sensor topics.
    const auto configs = [](const std::vector<Message>& all, const std::string& kind) {
        return std::count_if(all.begin(), all.end(), [&](const Message& m) {
            return m.topic.rfind("homeassistant/" + kind + "/", 0) == 0 && !m.payload.empty();
        });
    };
    // Lives outside both bridge blocks, so it is still connected when the second bridge withdraws
    // a config and sees that message arrive.
    Subscriber sub(broker->Port());
    ASSERT_TRUE(sub.Ok());
    {
        auto bridge = Bridge({"--config", conf});
        ASSERT_TRUE(sub.WaitCount("dalvex/a/1/state", 2)) << bridge->Log();
        ASSERT_TRUE(sub.WaitCount("dalvex/a/2/state", 2)) << bridge->Log();
        ASSERT_TRUE(sub.WaitCount("dalvex/b/7/state", 2)) << bridge->Log();
        ASSERT_TRUE(sub.WaitFor([&](const auto& all) {
            // A sensor for each of the 24 channels, mapped or not. Problem sensors are fewer: of
            // the 10 mapped channels the 0-20mA one has none, which leaves 9.
            return configs(all, "sensor") >= 24 && configs(all, "binary_sensor") >= 9;
        }));
        EXPECT_EQ(bridge->Kill(SIGTERM), 0) << bridge->Log();
    }
    const auto all = sub.All();
    const std::string a1 = Subscriber::Last(all, "dalvex/a/1/state")->payload;
    // A 4-20mA reading scales as low + (mA - 4) / 16 × (high - low). For ai0, 3.5 mA on 0 to 16
    // bar gives -0.5; for ai4, 20.2 mA on 0 to 50 gives 50.625; for ai6, 4 mA on a 0-20mA range of
    // 100 % gives 20. Values outside the range are reported as computed, not clamped. The unmapped
    // ai7 keeps its raw 20 mA and has no entry under states.
    EXPECT_TRUE(Has(a1, R"("values":{"ai0":-0.5,"ai1":8,"ai2":-1.875,"ai3":-0.625,"ai4":50.625,"ai5":10.625,"ai6":20,"ai7":20},)"
                        R"("states":{"ai0":"wire-break","ai1":"ok","ai2":"failure-low","ai3":"under-range",)"
                        R"("ai4":"over-range","ai5":"failure-high","ai6":"ok"},)"
                        R"("units":{"ai0":"bar","ai1":"bar","ai2":"°C","ai3":"%","ai4":"m³/h","ai5":"bar","ai6":"%","ai7":"mA"}})"))
        << a1;
    // The states object lists mapped channels alone, so a module with one row in the map has just
    // ai0 there, null because nothing was read.
    EXPECT_TRUE(Has(Subscriber::Last(all, "dalvex/a/2/state")->payload, R"("states":{"ai0":null})"));

    const auto [status, said] = Render(all, dir);
    EXPECT_EQ(status, 0) << said;
    // 24 sensors and 9 problem sensors.
    EXPECT_TRUE(Has(said, "33 configs, ")) << said;
    // Each text is searched with a line break after it, so "ai1 = 2" does not pass on a rendering
    // of 20 or 2.5. For line b, 1 V on 1-5V is the bottom of the range, 0 °C; 5 mA on AI4 gives 1
    // / 16 × 10 = 0.625 bar; and ai1, which is unmapped, shows its raw 2 V.
    for (const char* rendering : {
             "sensor.dalvex_a_1_ai0 = -0.5",           "binary_sensor.dalvex_a_1_ai0_problem = ON",  // 3.5 mA
             "sensor.dalvex_a_1_ai1 = 8",              "binary_sensor.dalvex_a_1_ai1_problem = OFF", // 12 mA
             "binary_sensor.dalvex_a_1_ai2_problem = ON",  "binary_sensor.dalvex_a_1_ai3_problem = ON",
             "sensor.dalvex_a_1_ai4 = 50.625",         "binary_sensor.dalvex_a_1_ai4_problem = ON",
             "binary_sensor.dalvex_a_1_ai5_problem = ON",  "sensor.dalvex_a_1_ai6 = 20",
             "sensor.dalvex_a_2_ai0 = None",           "binary_sensor.dalvex_a_2_ai0_problem = None", // silent
             "sensor.dalvex_b_7_ai0 = 0",              "binary_sensor.dalvex_b_7_ai0_problem = OFF",  // 1 V
             "sensor.dalvex_b_7_ai4 = 0.625",          "binary_sensor.dalvex_b_7_ai4_problem = OFF",
             "sensor.dalvex_b_7_ai1 = 2",
         })
        EXPECT_TRUE(Has(said, std::string(rendering) + '\n')) << rendering << "\n" << said;
    EXPECT_FALSE(Has(said, "binary_sensor.dalvex_a_1_ai6_problem")) << said; // 0-20 mA has no live zero
    const Message* pt101 = Subscriber::Last(all, "homeassistant/sensor/dalvex_a_1_ai0/config");
    ASSERT_NE(pt101, nullptr);
    // A mapped channel takes its tag as its name, and the device class follows from the map's
    // unit: bar gives pressure.
    EXPECT_TRUE(Has(pt101->payload, R"({"name":"PT-101",)")) << pt101->payload;
    EXPECT_TRUE(Has(pt101->payload, R"("unit_of_measurement":"bar","device_class":"pressure")")) << pt101->payload;

    // PT-7 taken out of line b's map: its problem sensor goes, the kept one stays.
    dir.File("plant-b.csv", lineB);
    {
        auto bridge = Bridge({"--config", conf});
        // The topic already had a config from the first run, so this waits for a newer, empty one.
        // In MQTT an empty retained message deletes the one the broker keeps.
        ASSERT_TRUE(sub.WaitFor([](const auto& now) {
            const Message* m = Subscriber::Last(now, "homeassistant/binary_sensor/dalvex_b_7_ai4_problem/config");
            return m && m->payload.empty();
        })) << bridge->Log();
        // Connects after the removal was seen, so it gets just what the broker still holds. Eight
        // problem sensors are left of the nine, and waiting for them first keeps the check for a
        // missing one from passing on an empty list.
        Subscriber late(broker->Port(), "late");
        ASSERT_TRUE(late.WaitFor([&](const auto& kept) { return configs(kept, "binary_sensor") >= 8; }));
        const auto kept = late.All();
        EXPECT_EQ(Subscriber::Last(kept, "homeassistant/binary_sensor/dalvex_b_7_ai4_problem/config"), nullptr);
        EXPECT_NE(Subscriber::Last(kept, "homeassistant/binary_sensor/dalvex_b_7_ai0_problem/config"), nullptr);
        EXPECT_EQ(bridge->Kill(SIGTERM), 0) << bridge->Log();
    }
}

// Ctrl-C and a closed terminal stop it as cleanly as the service manager's SIGTERM.
TEST_F(DalvexBridge, InterruptAndHangUpAreCleanStops)
{
    // Both rounds share one broker, so the second finds the "offline" messages the first left
    // there. That is why a round waits for "online" before it sends its signal.
    for (const int signal : {SIGINT, SIGHUP}) {
        Subscriber sub(broker->Port(), "watch-" + std::to_string(signal));
        auto bridge = Bridge({"--config", Config(false)});
        ASSERT_TRUE(sub.WaitLast(kAvailB7, "online")) << bridge->Log();
        // By default either signal would kill the process, so an exit status of 0 shows that the
        // bridge catches it.
        EXPECT_EQ(bridge->Kill(signal), 0) << bridge->Log();
        EXPECT_TRUE(sub.WaitLast(kAvailB7, "offline")) << signal;
        EXPECT_TRUE(sub.WaitLast(kStatus, "offline")) << signal;
    }
}

// SIGKILL cannot be caught, so the bridge has no chance to publish anything. The "offline" on its
// status topic can then come from nowhere but the will it left with the broker.
TEST_F(DalvexBridge, ALostBridgeIsTheBrokersLastWill)
{
    auto bridge = Bridge({"--config", Config(false)});
    {
        Subscriber sub(broker->Port());
        // The bridge must be seen online before the kill: the will is handed over in CONNECT, and
        // a bridge that had not connected yet would leave none behind.
        ASSERT_TRUE(sub.WaitLast(kStatus, "online")) << bridge->Log();
    }
    Subscriber sub(broker->Port(), "second");
    // The result is ignored, since a process killed this way has no exit code of its own to check.
    bridge->Kill(SIGKILL);
    EXPECT_TRUE(sub.WaitLast(kStatus, "offline"));
}

TEST_F(DalvexBridge, PollsOnWithoutABrokerAndPublishesTheCurrentReadingsWhenItReturns)
{
    // The configuration is written with the broker already down, so Start() below has to bring it
    // back on the same URL for the bridge to find it.
    broker->Stop();
    auto bridge = Bridge({"--config", Config(false)});
    // Polling goes on while the broker is away.
    ASSERT_TRUE(bridge->WaitLog("module 1: online")) << bridge->Log();
    ASSERT_TRUE(broker->Start());
    {
        Subscriber sub(broker->Port());
        ASSERT_TRUE(sub.WaitLast(kStatus, "online")) << bridge->Log();
        ASSERT_TRUE(sub.WaitLast(kAvailA1, "online"));
        ASSERT_TRUE(sub.WaitCount(kStateB7, 1));
    }
    // Lost mid-run and back: a broker that kept nothing gets the picture again.
    broker->Stop();
    ASSERT_TRUE(broker->Start());
    Subscriber sub(broker->Port());
    EXPECT_TRUE(sub.WaitLast(kStatus, "online")) << bridge->Log();
    // Module 2 was offline before the broker went and still is, so this message shows that the
    // bridge sends availability again on connecting and not just when it changes.
    EXPECT_TRUE(sub.WaitLast(kAvailA2, "offline"));
    EXPECT_TRUE(sub.WaitCount(kStateA1, 2));
    EXPECT_EQ(bridge->Kill(SIGTERM), 0) << bridge->Log();
}

// A broker that takes messages but acknowledges none (stopped, its connections up): what
// waits for it is bounded, readings beyond are dropped, and polling goes on.
TEST_F(DalvexBridge, ALaggingBrokerCostsDroppedReadingsNotMemory)
{
    Subscriber sub(broker->Port());
    // Two modules polled with a period of 0.1 give at most about 20 readings a second, so a limit
    // of 256 unacknowledged messages takes some 13 seconds to reach.
    const std::string conf = dir.File("fast.conf", "[broker]\nurl = " + broker->Url() +
                                                       "\nclient_id = test-bridge\n[line a]\nport = " + simA->Path() +
                                                       "\nbaud = 9600\nperiod = 0.1\nmodule = address=1\n"
                                                       "[line b]\nport = " + simB->Path() +
                                                       "\nperiod = 0.1\nmodule = address=7,type=4V4I\n");
    auto bridge = Bridge({"--config", conf});
    // The first reading has to be through before the broker is frozen; otherwise the bridge might
    // not be connected yet and would count its readings as taken while away, not as dropped.
    ASSERT_TRUE(sub.WaitCount("dalvex/a/1/state", 1)) << bridge->Log();
    // A stopped process keeps its sockets: the kernel still accepts data on them, but nobody
    // answers. To the bridge this looks like a slow broker, not a lost one.
    broker->Signal(SIGSTOP);
    EXPECT_TRUE(bridge->WaitLog("the broker lags: 256 messages unacknowledged")) << bridge->Log();
    broker->Signal(SIGCONT);
    EXPECT_TRUE(bridge->WaitLog("the broker caught up")) << bridge->Log();
    // Counted after the broker has caught up, so the five further readings show that publishing
    // has resumed.
    const std::size_t before = Subscriber::Count(sub.All(), "dalvex/b/7/state");
    EXPECT_TRUE(sub.WaitCount("dalvex/b/7/state", before + 5));
    EXPECT_EQ(bridge->Kill(SIGTERM), 0) << bridge->Log();
    const std::string log = bridge->Log();
    // The position is checked before use, because adding npos to c_str() below would point outside
    // the string.
    const auto stop = log.find("stopped: ");
    ASSERT_NE(stop, std::string::npos) << log;
    unsigned long reads = 0, published = 0, dropped = 0, away = 0;
    // sscanf returns the number of values it stored, so 4 means the summary had the expected
    // wording up to the last number. The text after that number does not affect the result.
    ASSERT_EQ(std::sscanf(log.c_str() + stop,
                          "stopped: %lu readings, %lu published, %lu dropped for a broker that lagged, %lu while",
                          &reads, &published, &dropped, &away),
              4)
        << log;
    EXPECT_GT(dropped, 0u);
    // A reading ends up in exactly one of the three counts; one that was lost unnoticed or counted
    // twice would break the sum.
    EXPECT_EQ(published + dropped + away, reads) << log;
    EXPECT_LT(away, 10u) << log; // only before the first connection: the broker was never lost
}

// Line B is named by its link in Config(), so a simulator started later under the same link can be
// picked up without touching the bridge or its file.
TEST_F(DalvexBridge, AVanishedLineGoesOfflineAndIsReopenedWhileTheOtherPollsOn)
{
    Subscriber sub(broker->Port());
    auto bridge = Bridge({"--config", Config(false)});
    ASSERT_TRUE(sub.WaitLast(kAvailB7, "online")) << bridge->Log();

    simB->Kill(SIGKILL); // the port is gone with it; the link stays, leading nowhere
    ASSERT_TRUE(sub.WaitLast(kAvailB7, "offline")) << bridge->Log();
    // Line A never waits for line B.
    const std::size_t readsA = Subscriber::Count(sub.All(), kStateA1);
    EXPECT_TRUE(sub.WaitCount(kStateA1, readsA + 3));

    StartLineB();
    EXPECT_TRUE(sub.WaitLast(kAvailB7, "online")) << bridge->Log();
    // The section is "[line Line B]" and the log writes the word line before the name, hence the
    // doubled word.
    EXPECT_TRUE(Has(bridge->Log(), "line Line B:")) << bridge->Log();
    EXPECT_EQ(bridge->Kill(SIGTERM), 0) << bridge->Log();
}

// A configuration it cannot run is refused before anything opens, naming the file, line
// and key (or the file, or the option); --check says so too, and a good one passes. The
// password planted in the mistakes is never printed, nor is a control byte. No broker
// needed: the files are real, and so are the odd ones (a FIFO, a folder, a device).
TEST(DalvexBridgeConfig, RefusesABadConfigurationWithStatus2)
{
    // A plain TEST without the fixture, so these cases run even where mosquitto is not installed.
    TempDir dir{"dalvex-bridge-test"};
    const std::string secret = "Hunter2x";
    // Four rows, so what a case adds starts at row 5: in the first case module is row 5 and buad
    // row 6, which is where the 6 in "bad.conf:6" comes from. A row added to `head` shifts the
    // expected numbers of the cases built on it.
    const std::string head = "[broker]\nurl = mqtt://127.0.0.1:1\n[line a]\nport = /dev/null\n";
    // Opening a FIFO for reading blocks until someone opens it to write, and nobody does here. A
    // bridge that opened it in the ordinary way would hang, not refuse.
    const std::string fifo = dir.Path() + "/fifo.conf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> args;
        // 2 for a configuration that is refused, 0 for one that passes, warnings included.
        int status;
        // A part of the log, not the whole of it. {dir} stands for a folder whose name is known
        // only at run time, and it is replaced once, so a text may hold it one time.
        std::string says;
        // Has a default, so the cases that use `text` can leave it out. When it is set, `text` is
        // not used at all.
        std::string path = {}; // instead of the file with `text`
    } cases[] = { // {dir}: the folder of the files

        {"bad key", head + "module = address=1\nbuad = 9600\n", {}, 2, "bad.conf:6: buad: unknown key"},
        {"bad value, checked", head + "module = address=300\n", {"--check"}, 2, "bad.conf:5: module: address:"},
        {"no modules", head, {}, 2, "bad.conf:3: module: none on line 'a'"},
        {"bad option", head + "module = address=1\n", {"--discovery=a+b"}, 2, "--discovery:"},
        {"good, checked", head + "module = address=1\n", {"--check"}, 0, "bad.conf: good: broker 127.0.0.1:1"},
        {"byte-order mark", "\xEF\xBB\xBF" + head + "module = address=1\n", {"--check"}, 0, "good"},
        {"no CA file", "[broker]\nurl = mqtts://127.0.0.1:1\nca_file = /nonexistent/ca.pem\n[line a]\nport = /dev/null\n"
                       "module = address=1\n",
         {"--check"}, 2, "bad.conf:3: ca_file: /nonexistent/ca.pem cannot be read"},
        {"tls without a CA", "[broker]\nurl = mqtts://127.0.0.1:1\n[line a]\nport = /dev/null\nmodule = address=1\n",
         {"--check"}, 2, "bad.conf:2: url: mqtts:// needs ca_file"},
        {"repeated key", head + "baud = 9600\nmodule = address=1\nbaud = 19200\n", {"--check"}, 2,
         "bad.conf:7: baud: given twice (first at line 5)"},
        {"repeated broker key", head + "module = address=1\n[broker]\nurl = mqtt://127.0.0.1:2\n", {"--check"}, 2,
         "bad.conf:7: url: given twice (first at line 2)"},
        {"address twice", head + "module = address=1\nmodule = address=1,name=b\n", {"--check"}, 2,
         "bad.conf:6: module: address 1 is given twice on line 'a' (first at {dir}/bad.conf:5)"},
        {"one port, two lines", head + "module = address=1\n[line b]\nport = /dev/null\nmodule = address=2\n",
         {"--check"}, 2, "bad.conf:6: port: line 'a' ({dir}/bad.conf:3) polls /dev/null already"},
        {"one Home Assistant id for two", "[broker]\nurl = mqtt://127.0.0.1:1\ndiscovery = on\n[line a_b]\nport = x\n"
                                          "module = address=1,name=c\n[line a]\nport = y\nmodule = address=2,name=b_c\n",
         {"--check"}, 2, "bad.conf:9: module: its Home Assistant id 'dalvex_a_b_c' is also that of line 'a_b', module 'c' ({dir}/bad.conf:6): rename one"},
        {"the same without discovery", "[broker]\nurl = mqtt://127.0.0.1:1\n[line a_b]\nport = x\n"
                                       "module = address=1,name=c\n[line a]\nport = y\nmodule = address=2,name=b_c\n",
         {"--check"}, 0, "good"},
        {"unicode names", "[broker]\nurl = mqtt://127.0.0.1:1\ndiscovery = on\n[line 泵站 1]\nport = x\n"
                          "module = address=1,name=Tank.Level (m³)\n[line 泵房 1]\nport = y\nmodule = address=1\n",
         {"--check"}, 0, "good"},
        {"control bytes", head + "mod\x1b[2Jule = address=1\n", {}, 2, "bad.conf:5: mod\\x1b[2jule: unknown key"},
        {"NUL", "[broker]\nurl = mqtt://h\0st\n"s, {}, 2, "bad.conf:2: url: no broker URL: holds a control character"},
        {"long client id", "[broker]\nurl = mqtt://h\nclient_id = " + std::string(70000, 'c') + "\n", {}, 2,
         "bad.conf:3: client_id: longer than 128 bytes"},
        {"long prefix", "[broker]\nurl = mqtt://h\nprefix = " + std::string(70000, 'p') + "\n", {}, 2,
         "bad.conf:3: prefix: longer than 128 bytes"},
        {"long module name", head + "module = address=1,name=" + std::string(65535, 'n') + "\n", {}, 2,
         "bad.conf:5: module: name: longer than 128 bytes"},
        {"long host", "[broker]\nurl = mqtt://" + std::string(100000, 'h') + "\n", {}, 2,
         "bad.conf:2: url: no broker URL: longer than"},
        {"long client id option", head + "module = address=1\n", {"--client-id", std::string(70000, 'c')}, 2,
         "--client-id: longer than 128 bytes"},
        {"password with a colon", "[broker]\nuser = u\npassword: " + secret + "\n", {}, 2,
         "bad.conf:3: password: no '='"},
        {"password in the URL", "[broker]\nurl = mqtt://u:" + secret + "@h\n", {}, 2,
         "bad.conf:2: url: 'mqtt://***@h' is no broker URL"},
        {"password in the URL option", head + "module = address=1\n", {"--broker", "mqtt://u:" + secret + "@h"}, 2,
         "--broker: 'mqtt://***@h'"},
        {"password in the URL, the host forgotten", "[broker]\nurl = mqtt://u:" + secret + "\n", {}, 2,
         "bad.conf:2: url: 'mqtt://u:...' is no broker URL"},
        {"password in the URL, with a slash", "[broker]\nurl = mqtt://u:a/" + secret + "@h\n", {}, 2,
         "bad.conf:2: url: 'mqtt://***@h' is no broker URL"},
        {"password alone on a row", "[broker]\n" + secret + "\n", {}, 2, "bad.conf:2: no key = value"},
        {"password twice", "[broker]\nuser = u\npassword = x\npassword = " + secret + "\n", {}, 2,
         "bad.conf:4: password: given twice"},
        {"password without a user", head + "module = address=1\n[broker]\npassword = " + secret + "\n", {}, 2,
         "bad.conf:7: password: given without a user"},
        {"a FIFO", "", {"--check"}, 2, fifo + ": is no regular file", fifo},
        {"a folder", "", {"--check"}, 2, dir.Path() + ": is a directory", dir.Path()},
        {"a device", "", {"--check"}, 2, "/dev/full: is no regular file", "/dev/full"},
        {"too big", head + "module = address=1\n" + std::string(2 << 20, '#') + "\n", {"--check"}, 2,
         "bad.conf: is larger than 1024 KiB"},
        {"missing", "", {"--check"}, 2, "/nonexistent/b.conf: cannot be read", "/nonexistent/b.conf"},
        {"a channel map that does not fit", head + "channels = unfit.csv\nmodule = address=1\n", {"--check"}, 2,
         "bad.conf:5: channels: Channel map {dir}/unfit.csv: Line 2: AI0 is a mA channel (KTQ-8I)"},
        {"a channel map for other addresses", head + "channels = other.csv\nmodule = address=1\n", {"--check"}, 0,
         "warning: {dir}/other.csv:2: address 5 is polled on no module of line 'a'"},
        {"a channel map missing", head + "module = address=1\nchannels = none.csv\n", {}, 2,
         "bad.conf:6: channels: Channel map {dir}/none.csv not found"},
    };
    // The maps lie in the same folder as bad.conf, which lets the cases name them without a path.
    // This one covers address 5, which no module has, and earns a warning; unfit.csv gives a
    // voltage signal to a current channel and is refused.
    dir.File("other.csv", "address,channel,tag,signal,low,high,unit,alarm_low,alarm_high\n5,AI0,LT-7,0-10V,0,1,m,,\n");
    dir.File("unfit.csv", "address,channel,tag,signal,low,high,unit,alarm_low,alarm_high\n1,AI0,LT-7,0-10V,0,1,m,,\n");
    for (const auto& c : cases) {
        // The same bad.conf is rewritten for each case. That works because Wait() below sees the
        // previous bridge end before the loop goes on.
        const std::string file = c.path.empty() ? dir.File("bad.conf", c.text) : c.path;
        std::vector<std::string> argv{DALVEX_BRIDGE_PATH, "--config", file};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // The index of the case names its log. It holds because `c` is a reference into the array;
        // with a copy the subtraction would be meaningless.
        const std::string log = dir.Path() + "/" + std::to_string(&c - cases) + ".log";
        Child bridge(argv, log);
        std::string says = c.says;
        if (const auto at = says.find("{dir}"); at != std::string::npos)
            says.replace(at, 5, dir.Path());
        EXPECT_EQ(bridge.Wait(), c.status) << c.what << ": " << bridge.Log();
        // The output on failure is cut to 300 characters because some cases feed in tens of
        // thousands of bytes that a faulty bridge might echo.
        EXPECT_TRUE(Has(bridge.Log(), says)) << c.what << ": " << bridge.Log().substr(0, 300);
        EXPECT_FALSE(Has(bridge.Log(), secret)) << c.what << ": " << bridge.Log();
        // The line feed is the one byte below 0x20 that may appear; even a tab fails. The cast
        // keeps UTF-8 bytes, negative where char is signed, from being taken for control bytes.
        for (const char ch : bridge.Log())
            EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << c.what << ": a raw control byte";
    }
}

// The broker's password: a warning when every user may read the file, never printed.
TEST(DalvexBridgeConfig, WarnsOfAPasswordOthersMayRead)
{
    TempDir dir{"dalvex-bridge-test"};
    const std::string file = dir.File("pw.conf", "[broker]\nurl = mqtt://127.0.0.1:1\nuser = u\npassword = Hunter2x\n"
                                                 "[line a]\nport = /dev/null\nmodule = address=1\n");
    // Mode 0644 lets every user read the file, 0640 just the owner and the group. The log is named
    // after the mode in decimal, 420.log and 416.log.
    for (const mode_t mode : {0644, 0640}) {
        ::chmod(file.c_str(), mode);
        Child bridge({DALVEX_BRIDGE_PATH, "--config", file, "--check"}, dir.Path() + "/" + std::to_string(mode) + ".log");
        // The warning does not change the result: --check accepts the file in both modes.
        EXPECT_EQ(bridge.Wait(), 0) << bridge.Log();
        // Compares two truth values, so a missing warning at 0644 fails and so does a needless one
        // at 0640.
        EXPECT_EQ(Has(bridge.Log(), "warning: " + file), mode == 0644) << bridge.Log();
        EXPECT_FALSE(Has(bridge.Log(), "Hunter2x")) << bridge.Log();
    }
}

namespace {

// In `d`: the plant's authority (ca.crt), the broker's certificate for 127.0.0.1 signed by
// it (server.crt, server.key) and another authority (other.crt); readable by the mosquitto
// user a broker started as root reads them as.
bool MakeCertificates(const std::string& d)
{
    // The steps are chained with && because they build on each other: the request for server.crt
    // needs ca.crt and ca.key to be signed. -nodes leaves the keys without a passphrase, so
    // mosquitto can start with nobody there to type one. The address goes into subjectAltName,
    // where a TLS client looks for an IP address.
    const std::string make =
        "cd '" + d + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt -days 2 "
        "-subj /CN=dalvex-test-ca && openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr "
        "-subj /CN=127.0.0.1 && printf 'subjectAltName=IP:127.0.0.1\\n' > san.ext && openssl x509 -req "
        "-in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out server.crt -days 2 -extfile san.ext && "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.crt -days 2 "
        "-subj /CN=another-ca >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0)
        return false;
    ::chmod(d.c_str(), 0711);
    // The folder's 0711 lets another user open a file in it by name without listing it. The
    // authorities' own keys, ca.key and other.key, are not in this list, as no broker reads them.
    for (const char* f : {"/ca.crt", "/server.crt", "/server.key", "/other.crt"})
        ::chmod((d + f).c_str(), 0644);
    return true;
}

std::size_t Occurrences(const std::string& text, const std::string& part)
{
    // The search moves on by one character, so overlapping matches count too: "aa" occurs twice in
    // "aaa".
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

// mqtts:// with the plant's certificate authority: the bridge verifies the broker (the
// certificate names 127.0.0.1) and publishes over TLS; the subscriber reads the plain side.
TEST_F(DalvexBridge, PublishesOverTlsWithACertificateAuthority)
{
    if (std::system("command -v openssl >/dev/null") != 0)
        GTEST_SKIP() << "openssl is not installed";
    const std::string d = dir.Path();
    // Has to come before the broker starts, since the broker's configuration names these files.
    ASSERT_TRUE(MakeCertificates(d));
    int tlsPort = 0;
    // Replaces the fixture's broker with one that has a TLS listener besides its plain port. The
    // port is picked inside the callback, so tlsPort has its value only once the Broker is
    // constructed, and a further call would pick a fresh one.
    broker = std::make_unique<Broker>(d, [&](int) {
        tlsPort = FreePort();
        return "listener " + std::to_string(tlsPort) + " 127.0.0.1\ncafile " + d + "/ca.crt\ncertfile " + d +
               "/server.crt\nkeyfile " + d + "/server.key\n";
    });
    ASSERT_TRUE(broker->Up()) << "mosquitto did not start with TLS";
    Subscriber sub(broker->Port());
    const std::string conf = dir.File("tls.conf", "[broker]\nurl = mqtts://127.0.0.1:" + std::to_string(tlsPort) +
                                                      "\nca_file = " + d + "/ca.crt\nclient_id = test-bridge\n"
                                                      "[line a]\nport = " + simA->Path() + "\nmodule = address=1\n");
    auto bridge = Bridge({"--config", conf});
    EXPECT_TRUE(sub.WaitLast(kStatus, "online")) << bridge->Log();
    EXPECT_TRUE(sub.WaitCount("dalvex/a/1/state", 1)) << bridge->Log();
    // This bridge must be gone before the next is started: both poll simA's port, and both log to
    // bridge.log.
    EXPECT_EQ(bridge->Kill(SIGTERM), 0) << bridge->Log();

    // Another authority's broker is never trusted: the bridge polls on, unconnected.
    const std::string other = dir.File("other.conf", "[broker]\nurl = mqtts://127.0.0.1:" + std::to_string(tlsPort) +
                                                         "\nca_file = " + d + "/other.crt\nclient_id = "
                                                         "other-bridge\n[line a]\nport = " + simA->Path() +
                                                         "\nmodule = address=1\n");
    auto untrusting = Bridge({"--config", other});
    // The two waits belong together: the connection is refused because other.crt did not sign the
    // broker's certificate, and the module is polled all the same.
    EXPECT_TRUE(untrusting->WaitLog("certificate not trusted")) << untrusting->Log();
    EXPECT_TRUE(untrusting->WaitLog("module 1: online")) << untrusting->Log();
    // The second bridge has a client_id of its own, so this topic would exist only if it had
    // reached the broker. The first bridge's messages cannot blur the result.
    EXPECT_EQ(Subscriber::Count(sub.All(), "dalvex/bridge/other-bridge/status"), 0u);
    EXPECT_EQ(untrusting->Kill(SIGTERM), 0) << untrusting->Log();
}

// Why the bridge has no broker, in the log once, whatever the number of attempts: the
// wrong authority, a certificate for another name, TLS against a plain port, a port that
// takes the connection and never answers CONNECT, and credentials the broker refuses.
TEST_F(DalvexBridge, TheLogNamesWhyThereIsNoBroker)
{
    if (std::system("command -v openssl >/dev/null") != 0)
        GTEST_SKIP() << "openssl is not installed";
    const std::string d = dir.Path();
    ASSERT_TRUE(MakeCertificates(d));
    int tlsPort = 0;
    broker = std::make_unique<Broker>(d, [&](int) {
        tlsPort = FreePort();
        return "listener " + std::to_string(tlsPort) + " 127.0.0.1\ncafile " + d + "/ca.crt\ncertfile " + d +
               "/server.crt\nkeyfile " + d + "/server.key\n";
    });
    ASSERT_TRUE(broker->Up()) << "mosquitto did not start with TLS";
    // A folder of its own keeps this broker's log apart from that of the fixture's broker. The
    // refused attempts are counted in it further down.
    const std::string closedDir = d + "/closed";
    ::mkdir(closedDir.c_str(), 0711);
    Broker closed(closedDir, {}, false);
    ASSERT_TRUE(closed.Up());
    // Declared before the bridges, so it still holds its port open when they are stopped.
    MuteListener mute;
    ASSERT_NE(mute.Port(), 0);

    const std::string tls = std::to_string(tlsPort);
    const struct {
        const char* what;
        std::string broker; // the [broker] section's keys
        std::string says;
    } cases[] = {
        {"another authority", "url = mqtts://127.0.0.1:" + tls + "\nca_file = " + d + "/other.crt",
         "certificate not trusted ("},
        {"another name", "url = mqtts://localhost:" + tls + "\nca_file = " + d + "/ca.crt", "host name mismatch"},
        {"a plain port", "url = mqtts://127.0.0.1:" + std::to_string(broker->Port()) + "\nca_file = " + d + "/ca.crt",
         "not TLS"},
        {"a mute port", "url = mqtt://127.0.0.1:" + std::to_string(mute.Port()), "no answer to CONNECT within 10 s"},
        {"refused credentials", "url = " + closed.Url() + "\nuser = u\npassword = wrong-one", "not authorised"},
    };
    // Filled in the order of `cases`, so index i means the same case in both lists. The bridges
    // run side by side, and the 10 seconds the mute port takes overlap with the other waits.
    std::vector<std::unique_ptr<Child>> bridges;
    for (const auto& c : cases) {
        // The size before the push is the number of the case, 0 for the first. It goes into the
        // file names, the client id and the line's name, so bridges running at once do not share a
        // log or an identity at a broker.
        const std::string n = std::to_string(bridges.size());
        const std::string conf = dir.File("cause" + n + ".conf", "[broker]\n" + c.broker + "\nclient_id = cause-" + n +
                                                                   "\n[line a" + n + "]\nport = /dev/null\n"
                                                                   "module = address=1\n");
        bridges.push_back(std::make_unique<Child>(std::vector<std::string>{DALVEX_BRIDGE_PATH, "--config", conf},
                                                  d + "/cause" + n + ".log"));
    }
    for (std::size_t i = 0; i < bridges.size(); ++i)
        EXPECT_TRUE(bridges[i]->WaitLog(cases[i].says)) << cases[i].what << ": " << bridges[i]->Log();
    // Three refused attempts seen by the broker (1 s and 2 s apart), and by then the others
    // tried as often: still one line each.
    const auto brokerLog = [&] {
        // Opens the file anew on each call, since the broker goes on writing to it while the loop
        // below looks for further refusals.
        std::ifstream in(closedDir + "/mosquitto.log");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const auto until = std::chrono::steady_clock::now() + kCeiling;
    // Ends at the third refusal or at the deadline, whichever comes first. The check after the
    // loop tells the two apart and prints the broker's log if time ran out.
    while (Occurrences(brokerLog(), "not authorised") < 3 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(100ms);
    EXPECT_GE(Occurrences(brokerLog(), "not authorised"), 3u) << brokerLog();
    for (std::size_t i = 0; i < bridges.size(); ++i) {
        EXPECT_EQ(bridges[i]->Kill(SIGTERM), 0) << cases[i].what;
        const std::string log = bridges[i]->Log();
        // Counted after the bridge has ended, so its log is complete. Exactly one line fails both
        // a bridge that stays silent and one that repeats the cause at every attempt.
        EXPECT_EQ(Occurrences(log, "dalvex-bridge: broker "), 1u) << cases[i].what << ": " << log;
        // The generic wording would tell an operator nothing about the cause, so it must not
        // appear even beside the specific reason.
        EXPECT_FALSE(Has(log, "A TLS error")) << cases[i].what << ": " << log;
    }
}
