// dalvex-bridge as a program: two lines of ktq-sim (one module silent), a real broker on
// loopback and a subscriber, as a plant's systems see it: readings, availability, the
// bridge's status and last will, discovery, a broker that restarts, a line that vanishes,
// and configurations it refuses.

#include "BrokerSupport.h"
#include "SimProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using namespace brokertest;

namespace {

const std::string kStateA1 = "dalvex/hall_a/pump_1/state";
const std::string kStateA2 = "dalvex/hall_a/2/state";
const std::string kStateB7 = "dalvex/line_b/7/state";
const std::string kAvailA1 = "dalvex/hall_a/pump_1/availability";
const std::string kAvailA2 = "dalvex/hall_a/2/availability";
const std::string kAvailB7 = "dalvex/line_b/7/availability";
const std::string kStatus = "dalvex/bridge/test-bridge/status";

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class DalvexBridge : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (Mosquitto().empty())
            GTEST_SKIP() << "mosquitto is not installed (scripts/setup installs it)";
        broker = std::make_unique<Broker>(dir.Path());
        ASSERT_TRUE(broker->Up()) << "mosquitto did not start";
        simA = std::make_unique<SimProcess>(
            KTQ_SIM_PATH, std::vector<std::string>{"--module", "address=1,values=4.5,1,2,3,4,5,6,19.9994",
                                                   "--module", "address=2,fault=silent"},
            dir.Path());
        ASSERT_FALSE(simA->Path().empty());
        StartLineB();
    }
    // Line B through a link of a fixed name, as a udev rule names a port.
    void StartLineB()
    {
        simB = std::make_unique<SimProcess>(
            KTQ_SIM_PATH,
            std::vector<std::string>{"--address", "7", "--type", "4V4I", "--values", "1,2,3,4,5,6,7,8", "--link",
                                     dir.Path() + "/lineb"},
            dir.Path());
        ASSERT_FALSE(simB->Path().empty());
    }
    std::string Config(bool discovery) const
    {
        return dir.File("bridge.conf", "[broker]\nurl = " + broker->Url() +
                                           "\nclient_id = test-bridge\ndiscovery = " + (discovery ? "on" : "off") +
                                           "\n\n[line Hall A]\nport = " + simA->Path() +
                                           "\nperiod = 0.5\nmodule = address=1,name=Pump 1\nmodule = address=2\n"
                                           "\n[line Line B]\nport = " +
                                           dir.Path() + "/lineb\nperiod = 0.5\nmodule = address=7,type=4V4I\n");
    }
    std::unique_ptr<Child> Bridge(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{DALVEX_BRIDGE_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return std::make_unique<Child>(argv, dir.Path() + "/bridge.log");
    }

    TempDir dir{"dalvex-bridge-test"};
    std::unique_ptr<Broker> broker;
    std::unique_ptr<SimProcess> simA, simB;
};

} // namespace

TEST_F(DalvexBridge, PublishesReadingsAvailabilityStatusAndDiscovery)
{
    Subscriber sub(broker->Port());
    ASSERT_TRUE(sub.Ok());
    auto bridge = Bridge({"--config", Config(true)});

    ASSERT_TRUE(sub.WaitLast(kStatus, "online")) << bridge->Log();
    ASSERT_TRUE(sub.WaitCount(kStateA1, 2)) << bridge->Log();
    ASSERT_TRUE(sub.WaitCount(kStateA2, 2)) << bridge->Log();
    ASSERT_TRUE(sub.WaitCount(kStateB7, 2)) << bridge->Log();
    ASSERT_TRUE(sub.WaitLast(kAvailA1, "online"));
    ASSERT_TRUE(sub.WaitLast(kAvailA2, "offline"));
    ASSERT_TRUE(sub.WaitLast(kAvailB7, "online"));
    // One config a channel of each module.
    const auto discovery = [](const std::vector<Message>& all, bool retained) {
        std::size_t n = 0;
        for (const Message& m : all)
            n += m.topic.rfind("homeassistant/sensor/", 0) == 0 && (m.retain || !retained);
        return n;
    };
    ASSERT_TRUE(sub.WaitFor([&](const auto& all) { return discovery(all, false) >= 24; }));

    auto all = sub.All();
    const std::string a1 = Subscriber::Last(all, kStateA1)->payload;
    EXPECT_TRUE(Has(a1, R"("ok":true,"error":null,"values":{"ai0":4.5,"ai1":1,)")) << a1;
    EXPECT_TRUE(Has(a1, R"("ai7":19.999})")) << a1; // cut, never rounded up
    EXPECT_TRUE(Has(a1, R"("units":{"ai0":"mA",)")) << a1;
    EXPECT_TRUE(Has(Subscriber::Last(all, kStateA2)->payload,
                    R"("ok":false,"error":"no-reply","values":{"ai0":null,)"));
    const std::string b7 = Subscriber::Last(all, kStateB7)->payload;
    EXPECT_TRUE(Has(b7, R"("units":{"ai0":"V","ai1":"V","ai2":"V","ai3":"V","ai4":"mA",)")) << b7;
    const Message* ai4 = Subscriber::Last(all, "homeassistant/sensor/dalvex_line_b_7_ai4/config");
    ASSERT_NE(ai4, nullptr);
    EXPECT_TRUE(Has(ai4->payload, R"("state_topic":"dalvex/line_b/7/state")")) << ai4->payload;
    EXPECT_TRUE(Has(ai4->payload, R"("device_class":"current")")) << ai4->payload;
    EXPECT_TRUE(Has(ai4->payload, "dalvex/bridge/test-bridge/status")) << ai4->payload;

    // What a subscriber that comes later finds kept: the status, availability and
    // configs; readings are never kept, a late one would be taken for a current one.
    {
        Subscriber late(broker->Port(), "late");
        ASSERT_TRUE(late.WaitFor([&](const auto& now) {
            return discovery(now, true) >= 24 && Subscriber::Last(now, kStatus) &&
                   Subscriber::Last(now, kAvailA2) && Subscriber::Last(now, kStateA1);
        }));
        const auto kept = late.All();
        EXPECT_TRUE(Subscriber::Last(kept, kStatus)->retain);
        EXPECT_EQ(Subscriber::Last(kept, kAvailA2)->payload, "offline");
        for (const Message& m : kept)
            EXPECT_FALSE(m.retain && Has(m.topic, "/state")) << m.topic;
    }

    // Home Assistant restarted: the configs again.
    const std::size_t before = discovery(sub.All(), false);
    sub.Publish("homeassistant/status", "online");
    EXPECT_TRUE(sub.WaitFor([&](const auto& now) { return discovery(now, false) >= before + 24; }));

    // A clean stop: every module and the bridge offline, the ports let go.
    EXPECT_EQ(bridge->Kill(SIGTERM), 0) << bridge->Log();
    EXPECT_TRUE(sub.WaitLast(kStatus, "offline"));
    EXPECT_TRUE(sub.WaitLast(kAvailA1, "offline"));
    EXPECT_TRUE(sub.WaitLast(kAvailB7, "offline"));
    EXPECT_TRUE(Has(bridge->Log(), "stopped")) << bridge->Log();
}

// Ctrl-C and a closed terminal stop it as cleanly as the service manager's SIGTERM.
TEST_F(DalvexBridge, InterruptAndHangUpAreCleanStops)
{
    for (const int signal : {SIGINT, SIGHUP}) {
        Subscriber sub(broker->Port(), "watch-" + std::to_string(signal));
        auto bridge = Bridge({"--config", Config(false)});
        ASSERT_TRUE(sub.WaitLast(kAvailB7, "online")) << bridge->Log();
        EXPECT_EQ(bridge->Kill(signal), 0) << bridge->Log();
        EXPECT_TRUE(sub.WaitLast(kAvailB7, "offline")) << signal;
        EXPECT_TRUE(sub.WaitLast(kStatus, "offline")) << signal;
    }
}

TEST_F(DalvexBridge, ALostBridgeIsTheBrokersLastWill)
{
    auto bridge = Bridge({"--config", Config(false)});
    {
        Subscriber sub(broker->Port());
        ASSERT_TRUE(sub.WaitLast(kStatus, "online")) << bridge->Log();
    }
    Subscriber sub(broker->Port(), "second");
    bridge->Kill(SIGKILL);
    EXPECT_TRUE(sub.WaitLast(kStatus, "offline"));
}

TEST_F(DalvexBridge, PollsOnWithoutABrokerAndPublishesTheCurrentReadingsWhenItReturns)
{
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
    EXPECT_TRUE(sub.WaitLast(kAvailA2, "offline"));
    EXPECT_TRUE(sub.WaitCount(kStateA1, 2));
    EXPECT_EQ(bridge->Kill(SIGTERM), 0) << bridge->Log();
}

// A broker that takes messages but acknowledges none (stopped, its connections up): what
// waits for it is bounded, readings beyond are dropped, and polling goes on.
TEST_F(DalvexBridge, ALaggingBrokerCostsDroppedReadingsNotMemory)
{
    Subscriber sub(broker->Port());
    const std::string conf = dir.File("fast.conf", "[broker]\nurl = " + broker->Url() +
                                                       "\nclient_id = test-bridge\n[line a]\nport = " + simA->Path() +
                                                       "\nbaud = 9600\nperiod = 0.1\nmodule = address=1\n"
                                                       "[line b]\nport = " + simB->Path() +
                                                       "\nperiod = 0.1\nmodule = address=7,type=4V4I\n");
    auto bridge = Bridge({"--config", conf});
    ASSERT_TRUE(sub.WaitCount("dalvex/a/1/state", 1)) << bridge->Log();
    broker->Signal(SIGSTOP);
    EXPECT_TRUE(bridge->WaitLog("the broker lags: 256 messages unacknowledged")) << bridge->Log();
    broker->Signal(SIGCONT);
    EXPECT_TRUE(bridge->WaitLog("the broker caught up")) << bridge->Log();
    const std::size_t before = Subscriber::Count(sub.All(), "dalvex/b/7/state");
    EXPECT_TRUE(sub.WaitCount("dalvex/b/7/state", before + 5));
    EXPECT_EQ(bridge->Kill(SIGTERM), 0) << bridge->Log();
    const std::string log = bridge->Log();
    const auto stop = log.find("stopped: ");
    ASSERT_NE(stop, std::string::npos) << log;
    unsigned long reads = 0, published = 0, dropped = 0, away = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + stop,
                          "stopped: %lu readings, %lu published, %lu dropped for a broker that lagged, %lu while",
                          &reads, &published, &dropped, &away),
              4)
        << log;
    EXPECT_GT(dropped, 0u);
    EXPECT_EQ(published + dropped + away, reads) << log;
    EXPECT_LT(away, 10u) << log; // only before the first connection: the broker was never lost
}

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
    EXPECT_TRUE(Has(bridge->Log(), "line Line B:")) << bridge->Log();
    EXPECT_EQ(bridge->Kill(SIGTERM), 0) << bridge->Log();
}

// A configuration it cannot run is refused before anything opens, naming the file, line
// and key; --check says so too, and a good one passes. No broker needed.
TEST(DalvexBridgeConfig, RefusesABadConfigurationWithStatus2)
{
    TempDir dir{"dalvex-bridge-test"};
    const std::string head = "[broker]\nurl = mqtt://127.0.0.1:1\n[line a]\nport = /dev/null\n";
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> args;
        int status;
        std::string says;
    } cases[] = {
        {"bad key", head + "module = address=1\nbuad = 9600\n", {}, 2, "bad.conf:6: buad: unknown key"},
        {"bad value, checked", head + "module = address=300\n", {"--check"}, 2, "bad.conf:5: module: address:"},
        {"no modules", head, {}, 2, "line 'a': no modules"},
        {"bad option", head + "module = address=1\n", {"--discovery=a+b"}, 2, "--discovery:"},
        {"good, checked", head + "module = address=1\n", {"--check"}, 0, "bad.conf: good: broker 127.0.0.1:1"},
        {"no CA file", "[broker]\nurl = mqtts://127.0.0.1:1\nca_file = /nonexistent/ca.pem\n[line a]\nport = /dev/null\n"
                       "module = address=1\n",
         {"--check"}, 2, "bad.conf: ca_file: /nonexistent/ca.pem cannot be read"},
    };
    for (const auto& c : cases) {
        const std::string file = dir.File("bad.conf", c.text);
        std::vector<std::string> argv{DALVEX_BRIDGE_PATH, "--config", file};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const std::string log = dir.Path() + "/" + std::to_string(&c - cases) + ".log";
        Child bridge(argv, log);
        EXPECT_EQ(bridge.Wait(), c.status) << c.what << ": " << bridge.Log();
        EXPECT_TRUE(Has(bridge.Log(), c.says)) << c.what << ": " << bridge.Log();
    }
}

// The broker's password: a warning when every user may read the file, never printed.
TEST(DalvexBridgeConfig, WarnsOfAPasswordOthersMayRead)
{
    TempDir dir{"dalvex-bridge-test"};
    const std::string file = dir.File("pw.conf", "[broker]\nurl = mqtt://127.0.0.1:1\nuser = u\npassword = Hunter2x\n"
                                                 "[line a]\nport = /dev/null\nmodule = address=1\n");
    for (const mode_t mode : {0644, 0640}) {
        ::chmod(file.c_str(), mode);
        Child bridge({DALVEX_BRIDGE_PATH, "--config", file, "--check"}, dir.Path() + "/" + std::to_string(mode) + ".log");
        EXPECT_EQ(bridge.Wait(), 0) << bridge.Log();
        EXPECT_EQ(Has(bridge.Log(), "warning: " + file), mode == 0644) << bridge.Log();
        EXPECT_FALSE(Has(bridge.Log(), "Hunter2x")) << bridge.Log();
    }
}

// mqtts:// with the plant's certificate authority: the bridge verifies the broker (the
// certificate names 127.0.0.1) and publishes over TLS; the subscriber reads the plain side.
TEST_F(DalvexBridge, PublishesOverTlsWithACertificateAuthority)
{
    if (std::system("command -v openssl >/dev/null") != 0)
        GTEST_SKIP() << "openssl is not installed";
    const std::string d = dir.Path();
    const std::string make =
        "cd '" + d + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt -days 2 "
        "-subj /CN=dalvex-test-ca && openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr "
        "-subj /CN=127.0.0.1 && printf 'subjectAltName=IP:127.0.0.1\\n' > san.ext && openssl x509 -req "
        "-in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out server.crt -days 2 -extfile san.ext "
        ">/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    // A broker started as root reads its files as the mosquitto user.
    ::chmod(d.c_str(), 0711);
    for (const char* f : {"/ca.crt", "/server.crt", "/server.key"})
        ::chmod((d + f).c_str(), 0644);
    int tlsPort = 0;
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
    EXPECT_EQ(bridge->Kill(SIGTERM), 0) << bridge->Log();

    // Another authority's broker is never trusted: the bridge polls on, unconnected.
    const std::string other = dir.File("other.conf", "[broker]\nurl = mqtts://127.0.0.1:" + std::to_string(tlsPort) +
                                                         "\nca_file = /etc/ssl/certs/ca-certificates.crt\nclient_id = "
                                                         "other-bridge\n[line a]\nport = " + simA->Path() +
                                                         "\nmodule = address=1\n");
    if (::access("/etc/ssl/certs/ca-certificates.crt", R_OK) == 0) {
        auto untrusting = Bridge({"--config", other});
        EXPECT_TRUE(untrusting->WaitLog("not reachable")) << untrusting->Log();
        EXPECT_TRUE(untrusting->WaitLog("module 1: online")) << untrusting->Log();
        EXPECT_EQ(Subscriber::Count(sub.All(), "dalvex/bridge/other-bridge/status"), 0u);
        EXPECT_EQ(untrusting->Kill(SIGTERM), 0) << untrusting->Log();
    }
}
