// dalvex-bridge at a plant line PC's size: 4 lines of 8 modules each (ktq-sim, paced like
// a real line with --line-time) at 115200 baud, a 1 s period, into mosquitto on loopback,
// read by a QoS 1 subscriber. Rows "name<TAB>value<TAB>note": the bridge's processor use
// over the span, the median, 99th percentile and worst of reply-to-receipt latency, a
// module's mean period (drift shows here), and the rounds received against the rounds
// polled.
//
// The latency runs from the reading's own time stamp (taken by the bridge as the reply
// is in, in milliseconds) to the subscriber's receipt: the bridge's publishing, the
// broker and the subscriber's library. The stamp's whole milliseconds add half a
// millisecond on average.
//
// With --unpaced the simulators send a reply in one piece, as a USB adapter's latency
// timer or a UART's FIFO hands it over, instead of a byte at a time: the difference is
// the serial worker's wake-ups, the rest is the bridge's own.
//
//   bridge_bench [--seconds N] [--unpaced]   (default 60 s; at least 5)

#include "BrokerSupport.h"
#include "SimProcess.h"
#include "TempDir.h"

#include <mosquitto.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <map>
#include <mutex>

using namespace brokertest;

namespace {

constexpr int kLines = 4;
constexpr int kModules = 8;

// Processor seconds of a process so far (user + system), from /proc.
double CpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            utime = std::stoul(field);
        if (i == 15) {
            stime = std::stoul(field);
            break;
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double NowSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// "2026-12-18T08:09:10.045+00:00" (the bridge runs with TZ=UTC) as seconds.
double StampSeconds(const std::string& payload)
{
    const auto at = payload.find("\"time\":\"");
    if (at == std::string::npos)
        return -1;
    std::tm tm{};
    const char* p = payload.c_str() + at + 8;
    const char* rest = ::strptime(p, "%Y-%m-%dT%H:%M:%S", &tm);
    if (!rest || *rest != '.')
        return -1;
    return static_cast<double>(::timegm(&tm)) + std::atoi(rest + 1) / 1000.0;
}

struct Received {
    std::mutex mutex;
    bool measuring = false;
    std::size_t all = 0; // every reading, from before the bridge started to after it stopped
    std::vector<double> latencies; // seconds
    std::map<std::string, std::vector<double>> stamps; // a module's state topic: its readings' times
};

void OnMessage(mosquitto*, void* self, const mosquitto_message* m)
{
    const double now = NowSeconds();
    auto* r = static_cast<Received*>(self);
    const std::string payload(static_cast<const char*>(m->payload), static_cast<std::size_t>(m->payloadlen));
    const double stamp = StampSeconds(payload);
    std::lock_guard lock(r->mutex);
    ++r->all;
    if (!r->measuring || stamp < 0)
        return;
    r->latencies.push_back(now - stamp);
    r->stamps[m->topic].push_back(stamp);
}

void Row(const std::string& name, const std::string& value, const std::string& note)
{
    std::printf("%s\t%s\t%s\n", name.c_str(), value.c_str(), note.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = 60;
    bool paced = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::max(5, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--unpaced") == 0)
            paced = false;
    }
    const std::string kind = paced ? "bridge" : "bridge, unpaced";
    if (Mosquitto().empty()) {
        Row("bridge", "SKIPPED", "mosquitto is not installed (scripts/setup)");
        return 0;
    }
    TempDir dir("dalvex-bridge-bench");
    Broker broker(dir.Path());
    if (!broker.Up()) {
        Row("bridge", "FAILED", "mosquitto did not start");
        return 1;
    }
    std::vector<std::unique_ptr<SimProcess>> sims;
    std::string config = "[broker]\nurl = " + broker.Url() + "\nclient_id = bench\n";
    for (int l = 0; l < kLines; ++l) {
        std::vector<std::string> args{"--no-publish", "--baud", "115200"};
        if (paced)
            args.push_back("--line-time");
        for (int a = 1; a <= kModules; ++a) {
            args.push_back("--module");
            args.push_back("address=" + std::to_string(a) + ",baud=115200,values=wave");
        }
        sims.push_back(std::make_unique<SimProcess>(KTQ_SIM_PATH, args));
        if (sims.back()->Path().empty()) {
            Row("bridge", "FAILED", "a simulator did not start");
            return 1;
        }
        config += "[line l" + std::to_string(l) + "]\nport = " + sims.back()->Path() + "\nbaud = 115200\nperiod = 1\n";
        for (int a = 1; a <= kModules; ++a)
            config += "module = address=" + std::to_string(a) + "\n";
    }

    Received received;
    mosquitto_lib_init();
    mosquitto* sub = mosquitto_new("bench-subscriber", true, &received);
    mosquitto_message_callback_set(sub, OnMessage);
    if (mosquitto_connect(sub, "127.0.0.1", broker.Port(), 30) != MOSQ_ERR_SUCCESS ||
        mosquitto_subscribe(sub, nullptr, "dalvex/+/+/state", 1) != MOSQ_ERR_SUCCESS ||
        mosquitto_loop_start(sub) != MOSQ_ERR_SUCCESS) {
        Row("bridge", "FAILED", "the subscriber did not connect");
        return 1;
    }

    ::setenv("TZ", "UTC", 1);
    Child bridge({DALVEX_BRIDGE_PATH, "--config", dir.File("bench.conf", config)}, dir.Path() + "/bridge.log");
    // Every line open and its first round done before the span starts.
    if (!bridge.WaitLog("l3, module 8: online") || !bridge.WaitLog("l0, module 8: online")) {
        Row("bridge", "FAILED", "the bridge did not read every line: " + bridge.Log());
        return 1;
    }
    std::this_thread::sleep_for(2s);
    {
        std::lock_guard lock(received.mutex);
        received.measuring = true;
    }
    const pid_t pid = bridge.Pid();
    const double start = NowSeconds();
    const double cpuStart = CpuSeconds(pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double cpuEnd = CpuSeconds(pid);
    const double span = NowSeconds() - start;
    {
        std::lock_guard lock(received.mutex);
        received.measuring = false;
    }
    bridge.Kill(SIGTERM);
    // The bridge's own count of what it handed to the broker, every one of which a QoS 1
    // subscriber gets.
    const std::string log = bridge.Log();
    const auto said = log.find("stopped: ");
    std::size_t published = 0;
    if (said != std::string::npos)
        std::sscanf(log.c_str() + said, "stopped: %*s readings, %zu published", &published);
    const auto until = std::chrono::steady_clock::now() + kCeiling;
    while (std::chrono::steady_clock::now() < until) {
        {
            std::lock_guard lock(received.mutex);
            if (received.all >= published)
                break;
        }
        std::this_thread::sleep_for(20ms);
    }
    mosquitto_disconnect(sub);
    mosquitto_loop_stop(sub, false);
    mosquitto_destroy(sub);

    std::lock_guard lock(received.mutex);
    char text[128];
    std::snprintf(text, sizeof text, "%.2f %%", 100.0 * (cpuEnd - cpuStart) / span);
    Row(kind + ": processor use, 4 x 8 modules", text,
        std::string("of one core, over ") + std::to_string(seconds) + " s" +
            (paced ? ", replies a byte at a time (--line-time)" : ", replies in one piece"));
    auto& l = received.latencies;
    std::sort(l.begin(), l.end());
    if (!l.empty()) {
        std::snprintf(text, sizeof text, "%.2f ms", 1000.0 * l[l.size() / 2]);
        Row(kind + ": reply to subscriber, median", text, "QoS 1, loopback broker; stamp in whole ms");
        std::snprintf(text, sizeof text, "%.2f ms", 1000.0 * l[l.size() * 99 / 100]);
        Row(kind + ": reply to subscriber, 99th pct", text, "");
        std::snprintf(text, sizeof text, "%.2f ms", 1000.0 * l.back());
        Row(kind + ": reply to subscriber, worst", text, std::to_string(l.size()) + " readings");
    }
    // A round missed shows as a gap of two periods between a module's readings.
    std::size_t gaps = 0;
    double longest = 0;
    for (auto& [topic, times] : received.stamps) {
        std::sort(times.begin(), times.end());
        for (std::size_t i = 1; i < times.size(); ++i) {
            longest = std::max(longest, times[i] - times[i - 1]);
            gaps += times[i] - times[i - 1] > 1.5;
        }
    }
    // Rounds on their deadlines: a module's readings 1 s apart on average, not 1 s plus
    // each wake-up's lateness (which loses a round every few minutes).
    double periods = 0;
    std::size_t counted = 0;
    for (auto& [topic, times] : received.stamps)
        if (times.size() > 1) {
            periods += (times.back() - times.front()) / static_cast<double>(times.size() - 1);
            ++counted;
        }
    if (counted) {
        std::snprintf(text, sizeof text, "%.5f s", periods / static_cast<double>(counted));
        Row(kind + ": mean period of a module's readings", text, "1 s asked; stamps in whole ms");
    }
    std::snprintf(text, sizeof text, "%zu of %zu", received.all, published);
    char gap[32];
    std::snprintf(gap, sizeof gap, "%.3f", longest);
    Row(kind + ": readings received (QoS 1)", text,
        "of those published; " + std::to_string(received.stamps.size()) + " modules, " + std::to_string(gaps) +
            " rounds missing in the span, longest gap " + gap + " s");
    return received.all >= published && published > 0 && gaps == 0 ? 0 : 1;
}
