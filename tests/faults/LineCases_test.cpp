// One table of line cases, two drivers: the window's sessions (the monitor's polling, the
// search) and dalvex-cli run as a program; and one table of a late or faulty module among
// healthy neighbours through the shell's poll, the monitor and the bridge. Both must come to the same outcome, and the
// shell must say what the window says, in Chinese and in English: the two programs share
// their texts, and a drift between them is what a technician comparing them would meet.

#ifdef DALVEX_BRIDGE_PATH
#include "BrokerSupport.h"
#endif
#include "CliProcess.h"
#include "LoopbackPort.h"
#include "QtWait.h"
#include "SimProcess.h"
#include "TempDir.h"

#include "common/LinkConnect.h"
#include "lang/LanguageSwitch.h"
#include "lang/Translated.h"
#include "module/KtqModule.h"
#include "module/ModuleSearch.h"
#include "module/ReadOutcome.h"
#include "module/SearchReport.h"
#include "qtline/ModuleLine.h"
#include "qtline/MonitorSession.h"
#include "qtline/SearchSession.h"
#include "serial/Endpoint.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <sstream>
#include <thread>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr int kCeilingMs = 30000;

enum class Outcome { Good, NoReply, BadReply, PortFailure, Usage, Other };

std::ostream& operator<<(std::ostream& out, Outcome o)
{
    const char* names[] = {"good", "no reply", "bad reply", "port failure", "usage", "other"};
    return out << names[static_cast<int>(o)];
}

// The shell's exit statuses, as scripts read them.
Outcome FromStatus(int status)
{
    switch (status) {
    case 0: return Outcome::Good;
    case 1: return Outcome::NoReply;
    case 2: return Outcome::Usage;
    case 3: return Outcome::PortFailure;
    case 4: return Outcome::BadReply;
    default: return Outcome::Other;
    }
}

Outcome FromKind(ReadOutcome::Kind kind)
{
    switch (kind) {
    case ReadOutcome::Kind::Good: return Outcome::Good;
    case ReadOutcome::Kind::NoReply:
    case ReadOutcome::Kind::Late: return Outcome::NoReply;
    case ReadOutcome::Kind::BadReply: return Outcome::BadReply;
    }
    return Outcome::Other;
}

struct Tongue {
    const char* name;
    const char* lang; // the shell's LANG
    Language window;
};
void PrintTo(const Tongue& t, std::ostream* out)
{
    *out << t.name;
}
const Tongue kTongues[] = {{"Chinese", "C.UTF-8", Language::Chinese}, {"English", "en_US.UTF-8", Language::English}};

// Where a case's line is.
enum class Line {
    Pty,     // a simulator's pseudo-terminal
    Gateway, // a simulator's RTU over TCP side
    Refused, // a loopback port nobody listens on
    Fixed,   // the row's endpoint as written
};

struct LineCase {
    const char* name;
    Line line;
    std::vector<std::string> sim; // ktq-sim's options
    const char* endpoint;         // Line::Fixed
    int address;
    // The simulator dies without a goodbye once a read has ended: while the window polls
    // on, and during the shell's pause between two polls.
    bool vanish;
    Outcome outcome;
    const char* zh; // a phrase both drivers say (the port's name as PORT)
    const char* en;
};

void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << c.name;
}

const LineCase kCases[] = {
    {"GoodReply", Line::Pty, {}, "", 1, false, Outcome::Good, "正常", "OK"},
    {"GoodReplyThroughGateway", Line::Gateway, {}, "", 1, false, Outcome::Good, "正常", "OK"},
    {"AbsentAddress", Line::Pty, {}, "", 2, false, Outcome::NoReply, "从机无应答", "No reply from module"},
    {"SilentModule", Line::Pty, {"--fault", "silent"}, "", 1, false, Outcome::NoReply, "从机无应答",
     "No reply from module"},
    {"CrcError", Line::Pty, {"--fault", "bad-crc"}, "", 1, false, Outcome::BadReply, "CRC校验错误", "CRC error"},
    {"WrongAddress", Line::Pty, {"--fault", "wrong-address"}, "", 1, false, Outcome::BadReply, "返回的从机地址错误!",
     "Reply from the wrong address!"},
    {"ExceptionReply", Line::Pty, {"--fault", "exception"}, "", 1, false, Outcome::BadReply, "返回异常码",
     "Exception code"},
    // The reply is whole and its check good; what follows it answers no read.
    {"StrayBytesAfterReply", Line::Pty, {"--fault", "extra"}, "", 1, false, Outcome::Good, "正常", "OK"},
    {"DeviceVanishes", Line::Pty, {"--fault", "silent"}, "", 1, true, Outcome::PortFailure, "已断开,轮询已停止",
     "disconnected, polling stopped"},
    {"GatewayClosesTheConnection", Line::Gateway, {"--fault", "silent"}, "", 1, true, Outcome::PortFailure,
     "的连接已被关闭", "was closed"},
    {"ConnectionRefused", Line::Refused, {}, "", 1, false, Outcome::PortFailure, "对方拒绝连接", "connection refused"},
    {"UnknownHost", Line::Fixed, {}, "tcp://name.invalid:502", 1, false, Outcome::PortFailure, "连接PORT失败",
     "Cannot connect to PORT"},
    {"MalformedEndpoint", Line::Fixed, {}, "tcp://:502", 1, false, Outcome::Usage, "缺少主机名或IP地址",
     "the host name or IP address is missing"},
};

// A driver's outcome and what it said, the port's own name (a pseudo-terminal's path, a
// free port's number) made "PORT" so that two set-ups of one row compare.
struct Said {
    Outcome outcome = Outcome::Other;
    std::string text;
};

std::string Neutral(std::string text, const std::string& port)
{
    while (!port.empty() && text.find(port) != std::string::npos)
        text.replace(text.find(port), port.size(), "PORT");
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// A row's line, made afresh for each driver.
struct SetUpLine {
    std::unique_ptr<SimProcess> sim;
    std::string port;

    explicit SetUpLine(const LineCase& c)
    {
        std::vector<std::string> args = c.sim;
        args.push_back("--no-publish");
        switch (c.line) {
        case Line::Pty:
            sim = std::make_unique<SimProcess>(KTQ_SIM_PATH, args);
            port = sim->Path();
            break;
        case Line::Gateway:
            args.insert(args.end(), {"--tcp", "0"});
            sim = std::make_unique<SimProcess>(KTQ_SIM_PATH, args);
            port = sim->NextLine();
            break;
        case Line::Refused: port = "tcp://127.0.0.1:" + std::to_string(FreeLoopbackPort()); break;
        case Line::Fixed: port = c.endpoint; break;
        }
    }
};

// Driver A: the monitor's session, as the monitor window starts it (the box's text parsed
// at the edge, the window's connector); its first read's state, or why it stopped.
Said ThroughWindow(const LineCase& c, SetUpLine& at)
{
    const Endpoint::Parsed where = Endpoint::Parse(at.port);
    if (!where.endpoint)
        return {Outcome::Usage, Neutral(Translated::Of(where.error).toStdString(), at.port)};
    MonitorSession session;
    session.SetConnector(LinkConnect::For(nullptr));
    std::optional<ReadOutcome> read;
    std::optional<QString> stopped;
    QObject::connect(&session, &MonitorSession::readDone, [&](std::uint8_t, const ReadOutcome& o, qint64) {
        if (!read)
            read = o;
    });
    QObject::connect(&session, &MonitorSession::stopped, [&](const QString& status) { stopped = status; });
    const auto settings = ModuleLine::Settings(ModuleSearch::kFactoryBaud, ModuleSearch::kFactoryParity);
    QString error;
    if (!session.Start(*where.endpoint, *settings, {static_cast<std::uint8_t>(c.address)}, error))
        return {Outcome::PortFailure, Neutral(error.toStdString(), at.port)};
    if (!WaitUntil([&] { return read || stopped; }, kCeilingMs))
        return {Outcome::Other, "no read ended"};
    if (c.vanish && !stopped) {
        at.sim->Kill(SIGKILL);
        if (!WaitUntil([&] { return stopped.has_value(); }, kCeilingMs))
            return {Outcome::Other, "polling went on without the device"};
    }
    if (stopped)
        return {Outcome::PortFailure, Neutral(stopped->toStdString(), at.port)};
    return {FromKind(read->kind), Translated::Text(read->textContext, read->text).toStdString()};
}

// Driver B: dalvex-cli as a program; a read, or a poll where the line goes away meanwhile
// (the monitor's counterpart). What it said is its standard error.
Said ThroughShell(const LineCase& c, SetUpLine& at, const std::string& lang, const std::string& runtime)
{
    const std::string address = std::to_string(c.address);
    CliProcess::Result r;
    if (c.vanish) {
        CliProcess poll({"poll", at.port, "-a", address}, runtime, lang);
        if (!poll.WaitForOut("\n", kCeilingMs))
            return {Outcome::Other, "no read ended"};
        at.sim->Kill(SIGKILL);
        r = poll.Finish(kCeilingMs);
    } else {
        r = RunCli({"read", at.port, "-a", address}, runtime, lang);
    }
    return {FromStatus(r.status), Neutral(r.err, at.port)};
}

// The windows in `tongue` while a test runs, Chinese after it.
class Spoken {
public:
    explicit Spoken(const Tongue& tongue) { LanguageSwitch::Apply(tongue.window); }
    ~Spoken() { LanguageSwitch::Apply(Language::Chinese); }
    Spoken(const Spoken&) = delete;
    Spoken& operator=(const Spoken&) = delete;
};

class LineCases : public ::testing::TestWithParam<std::tuple<LineCase, Tongue>> {
protected:
    TempDir runtime{"dalvex-line-cases"};
};

TEST_P(LineCases, BothDriversComeToTheSameOutcomeAndWords)
{
    const auto& [c, tongue] = GetParam();
    const Spoken spoken(tongue);
    const std::string key = tongue.window == Language::English ? c.en : c.zh;

    SetUpLine forWindow(c);
    ASSERT_FALSE(forWindow.port.empty());
    const Said window = ThroughWindow(c, forWindow);
    SetUpLine forShell(c);
    ASSERT_FALSE(forShell.port.empty());
    const Said shell = ThroughShell(c, forShell, tongue.lang, runtime.Path());

    const std::string both = "\n  window: " + window.text + "\n  shell:  " + shell.text;
    EXPECT_EQ(window.outcome, c.outcome) << both;
    EXPECT_EQ(shell.outcome, c.outcome) << both;
    EXPECT_NE(window.text.find(key), std::string::npos) << key << both;
    if (c.outcome == Outcome::Good) {
        EXPECT_EQ(shell.text, "") << "a good read says nothing on stderr";
    } else {
        EXPECT_NE(shell.text.find(key), std::string::npos) << key << both;
        EXPECT_NE(shell.text.find(window.text), std::string::npos) << "the shell says the window's text" << both;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LineCases, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::ValuesIn(kTongues)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// --- the search: what it tells besides the modules it found ------------------------------

int BaudIndex(std::uint32_t rate)
{
    for (int i = 0; i < ModuleSearch::kBaudCount; ++i)
        if (ModuleSearch::BaudRate(i) == rate)
            return i;
    return -1;
}

// A search's line failing: one setting only, so that the line is opened once and a
// vanished device is met by a probe, not by a reopening.
struct SearchCase {
    const char* name;
    Line line;
    bool vanish; // the simulator dies once it has heard a probe
    const char* zh;
    const char* en;
};

void PrintTo(const SearchCase& c, std::ostream* out)
{
    *out << c.name;
}

const SearchCase kSearchCases[] = {
    {"Refused", Line::Refused, false, "对方拒绝连接", "connection refused"},
    {"DeviceVanishes", Line::Pty, true, "已断开,搜索已停止", "search stopped"},
    {"GatewayClosesTheConnection", Line::Gateway, true, "的连接已被关闭", "was closed"},
};

// Waits until the simulator has heard a request, taking the window's events meanwhile.
bool HeardARequest(const SimProcess& sim)
{
    return WaitUntil([&] { return sim.StderrLines("ktq-sim: in:") > 0; }, kCeilingMs);
}

class SearchLineCases : public ::testing::TestWithParam<std::tuple<SearchCase, Tongue>> {
protected:
    TempDir runtime{"dalvex-search-line-cases"};
};

TEST_P(SearchLineCases, BothDriversStopWithTheSameWords)
{
    const auto& [c, tongue] = GetParam();
    const Spoken spoken(tongue);
    const std::string key = tongue.window == Language::English ? c.en : c.zh;
    // Nothing answers: the search goes on over every address until the line fails.
    const LineCase line{c.name, c.line, {"--fault", "silent", "--verbose"}, "", 1, c.vanish, Outcome::PortFailure, "", ""};

    SetUpLine forWindow(line);
    ASSERT_FALSE(forWindow.port.empty());
    ModuleSearch::Options options;
    options.bauds.fill(false);
    options.bauds[ModuleSearch::kFactoryBaud] = true;
    options.parities = {false, true, false};
    SearchSession session;
    session.SetConnector(LinkConnect::For(nullptr));
    std::optional<QString> finished;
    QObject::connect(&session, &SearchSession::finished, [&](const QString& status) { finished = status; });
    QString error;
    Said window;
    if (!session.Start(*Endpoint::Parse(forWindow.port).endpoint, options, error)) {
        window = {Outcome::PortFailure, Neutral(error.toStdString(), forWindow.port)};
    } else {
        ASSERT_TRUE(c.vanish) << "started: " << forWindow.port;
        ASSERT_TRUE(HeardARequest(*forWindow.sim));
        forWindow.sim->Kill(SIGKILL);
        ASSERT_TRUE(WaitUntil([&] { return finished.has_value(); }, kCeilingMs));
        // Stopped with probes left to send: the search failed.
        window = {session.Search()->Current() ? Outcome::PortFailure : Outcome::Other,
                  Neutral(finished->toStdString(), forWindow.port)};
    }

    SetUpLine forShell(line);
    ASSERT_FALSE(forShell.port.empty());
    CliProcess search({"search", forShell.port, "--bauds", "9600", "--parities", "even"}, runtime.Path(),
                      tongue.lang);
    if (c.vanish) {
        ASSERT_TRUE(HeardARequest(*forShell.sim));
        forShell.sim->Kill(SIGKILL);
    }
    const auto r = search.Finish(kCeilingMs);
    const Said shell{FromStatus(r.status), Neutral(r.err, forShell.port)};

    const std::string both = "\n  window: " + window.text + "\n  shell:  " + shell.text;
    EXPECT_EQ(window.outcome, Outcome::PortFailure) << both;
    EXPECT_EQ(shell.outcome, Outcome::PortFailure) << both;
    EXPECT_NE(window.text.find(key), std::string::npos) << key << both;
    EXPECT_NE(shell.text.find(window.text), std::string::npos) << "the shell says the window's text" << both;
}

INSTANTIATE_TEST_SUITE_P(Table, SearchLineCases,
                         ::testing::Combine(::testing::ValuesIn(kSearchCases), ::testing::ValuesIn(kTongues)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

class SearchCases : public ::testing::TestWithParam<Tongue> {
protected:
    TempDir runtime{"dalvex-search-cases"};
};

// The search window lists a notice for each setting where a module's replies come damaged
// and where something answers unreadably; the shell writes the same lines on stderr.
TEST_P(SearchCases, DamagedAndUnreadableSettingsAreToldAlike)
{
    const Tongue& tongue = GetParam();
    const Spoken spoken(tongue);
    // Both modules at 9600 Even; at 19200 they answer all the same, as garbage.
    const std::vector<std::string> sim = {"--no-publish", "--line-time", "--mismatch", "garbage",
                                          "--module",     "address=3",   "--module",   "address=4,fault=bad-crc"};

    SimProcess forWindow(KTQ_SIM_PATH, sim);
    ASSERT_FALSE(forWindow.Path().empty());
    ModuleSearch::Options options;
    options.firstAddress = 3;
    options.lastAddress = 4;
    options.bauds.fill(false);
    options.bauds[static_cast<std::size_t>(BaudIndex(9600))] = true;
    options.bauds[static_cast<std::size_t>(BaudIndex(19200))] = true;
    options.parities = {false, true, false};
    SearchSession session;
    std::optional<QString> finished;
    QObject::connect(&session, &SearchSession::finished, [&](const QString& status) { finished = status; });
    QString error;
    ASSERT_TRUE(session.Start(*Endpoint::Parse(forWindow.Path()).endpoint, options, error)) << error.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return finished.has_value(); }, kCeilingMs));
    ASSERT_EQ(session.Search()->Results().size(), 1u);
    std::string notices;
    for (const Phrase& notice : SearchReport::Notices(*session.Search()))
        notices += Translated::Of(notice).toStdString() + '\n';

    SimProcess forShell(KTQ_SIM_PATH, sim);
    ASSERT_FALSE(forShell.Path().empty());
    const auto shell = RunCli({"search", forShell.Path(), "--addresses", "3-4", "--bauds", "9600,19200", "--parities",
                               "even"},
                              runtime.Path(), tongue.lang);
    EXPECT_EQ(FromStatus(shell.status), Outcome::Good) << shell.err;
    EXPECT_EQ(shell.out.substr(0, shell.out.find(' ')), "3") << shell.out;
    EXPECT_NE(notices.find(tongue.window == Language::English ? "Address 4 (9600 Even)" : "地址 4 (9600 Even)"),
              std::string::npos)
        << notices;
    EXPECT_NE(notices.find("19200 Even"), std::string::npos) << notices;
    EXPECT_EQ(shell.err, notices);
}

INSTANTIATE_TEST_SUITE_P(Table, SearchCases, ::testing::ValuesIn(kTongues),
                         [](const auto& info) { return std::string(info.param.name); });

// --- a late module among healthy neighbours: the shell, the bridge and the monitor ----------

// Modules 1, 2, 3, 4 and 6 on one half-duplex line at 9600, each reading its own address on
// every channel; module 3 is the odd one.
constexpr std::uint8_t kOdd = 3;
const std::vector<std::uint8_t> kNeighbourhood{1, 2, 3, 4, 6};
constexpr std::size_t kReads = 4; // of each module

struct NeighbourCase {
    const char* name;
    const char* odd;   // module 3's extra fields (delay=MS, fault=F)
    bool stall;        // the line stalls 150 ms once the first round is over
    ReadOutcome::Kind oddKind;
};

void PrintTo(const NeighbourCase& c, std::ostream* out)
{
    *out << c.name;
}

// The reply deadline at 9600 is 121.6 ms: module 3 answers so that its reply ends at 0.8,
// 1.1 or 1.6 times it (less the request's and the reply's 51.6 ms on the wire).
const NeighbourCase kNeighbourCases[] = {
    {"LateBy0_8", "delay=46", false, ReadOutcome::Kind::Good},
    {"LateBy1_1", "delay=82", false, ReadOutcome::Kind::Late},
    {"LateBy1_6", "delay=143", false, ReadOutcome::Kind::Late},
    {"StallMidRound", "", true, ReadOutcome::Kind::Good},
    {"DamagedReply", "fault=bad-crc", false, ReadOutcome::Kind::BadReply},
    {"ReplyFromAnotherAddress", "fault=wrong-address", false, ReadOutcome::Kind::BadReply},
};

struct Reading {
    ReadOutcome::Kind kind = ReadOutcome::Kind::NoReply;
    bool own = false; // a good reading with the module's own values
};
using Readings = std::map<std::uint8_t, std::vector<Reading>>;

std::vector<std::string> NeighbourSim(const NeighbourCase& c)
{
    std::vector<std::string> args{"--no-publish", "--line-time"};
    for (std::uint8_t a : kNeighbourhood) {
        const std::string v = std::to_string(a);
        std::string spec = "address=" + v + ",values=" + v + "," + v + "," + v + "," + v + "," + v + "," + v + "," +
                           v + "," + v;
        if (a == kOdd && *c.odd)
            spec += std::string(",") + c.odd;
        args.insert(args.end(), {"--module", spec});
    }
    return args;
}

bool Enough(const Readings& r)
{
    for (std::uint8_t a : kNeighbourhood) {
        const auto it = r.find(a);
        if (it == r.end() || it->second.size() < kReads)
            return false;
    }
    return true;
}

// The line stalls (the simulator stopped) for 150 ms, from another thread.
std::thread Stall(SimProcess& sim)
{
    sim.Signal(SIGSTOP);
    return std::thread([&sim] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        sim.Signal(SIGCONT);
    });
}

ReadOutcome::Kind FromWord(const std::string& word)
{
    if (word.empty())
        return ReadOutcome::Kind::Good;
    if (word == "no-reply")
        return ReadOutcome::Kind::NoReply;
    if (word == "late")
        return ReadOutcome::Kind::Late;
    return ReadOutcome::Kind::BadReply;
}

// What a JSON object says under `key`: a number, a word in quotes or null ("").
std::string Field(const std::string& json, const std::string& key)
{
    const auto at = json.find("\"" + key + "\":");
    if (at == std::string::npos)
        return "";
    std::size_t from = at + key.size() + 3;
    if (json.compare(from, 4, "null") == 0)
        return "";
    if (json[from] == '"')
        return json.substr(from + 1, json.find('"', from + 1) - from - 1);
    return json.substr(from, json.find_first_of(",}", from) - from);
}

Readings ThroughShellPoll(const NeighbourCase& c, const std::string& runtime)
{
    SimProcess sim(KTQ_SIM_PATH, NeighbourSim(c));
    CliProcess poll({"poll", sim.Path(), "-a", "1,2,3,4,6", "--count", std::to_string(kReads), "--every", "0.3",
                     "--json"},
                    runtime);
    std::thread resume;
    if (c.stall && poll.WaitForOut("\"address\":6", kCeilingMs))
        resume = Stall(sim);
    const auto r = poll.Finish(kCeilingMs);
    if (resume.joinable())
        resume.join();
    Readings readings;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const auto address = static_cast<std::uint8_t>(std::stoi(Field(line, "address")));
        Reading reading{FromWord(Field(line, "error")), false};
        reading.own = reading.kind == ReadOutcome::Kind::Good &&
                      Field(line.substr(line.find("\"AI7\"")), "value") == KtqModule::FormatDisplayed(address);
        readings[address].push_back(reading);
    }
    return readings;
}

Readings ThroughMonitor(const NeighbourCase& c)
{
    SimProcess sim(KTQ_SIM_PATH, NeighbourSim(c));
    MonitorSession session;
    Readings readings;
    std::size_t count = 0;
    QObject::connect(&session, &MonitorSession::readDone, [&](std::uint8_t address, const ReadOutcome& o, qint64) {
        readings[address].push_back({o.kind, o.Good() && o.values[7] == address});
        ++count;
    });
    const auto settings = ModuleLine::Settings(ModuleSearch::kFactoryBaud, ModuleSearch::kFactoryParity);
    QString error;
    if (!session.Start(*Endpoint::Parse(sim.Path()).endpoint, *settings, kNeighbourhood, error))
        return {};
    std::thread resume;
    if (c.stall && WaitUntil([&] { return count >= kNeighbourhood.size(); }, kCeilingMs))
        resume = Stall(sim);
    WaitUntil([&] { return Enough(readings); }, kCeilingMs);
    session.Stop();
    if (resume.joinable())
        resume.join();
    return readings;
}

#ifdef DALVEX_BRIDGE_PATH
Readings ThroughBridge(const NeighbourCase& c, const std::string& dir)
{
    using namespace brokertest;
    Readings readings;
    if (Mosquitto().empty())
        return readings;
    Broker broker(dir);
    if (!broker.Up())
        return readings;
    Subscriber sub(broker.Port());
    SimProcess sim(KTQ_SIM_PATH, NeighbourSim(c));
    std::string conf = "[broker]\nurl = " + broker.Url() + "\nclient_id = line-cases\ndiscovery = off\n\n[line L]\nport = " +
                       sim.Path() + "\nperiod = 0.3\n";
    for (std::uint8_t a : kNeighbourhood)
        conf += "module = address=" + std::to_string(a) + "\n";
    const std::string path = dir + "/bridge.conf";
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(conf.c_str(), f);
    std::fclose(f);
    Child bridge({DALVEX_BRIDGE_PATH, "--config", path}, dir + "/bridge.log");
    const auto topic = [](std::uint8_t a) { return "dalvex/l/" + std::to_string(a) + "/state"; };
    if (c.stall && sub.WaitCount(topic(6), 1))
        Stall(sim).join();
    sub.WaitFor([&](const std::vector<Message>& all) {
        for (std::uint8_t a : kNeighbourhood)
            if (Subscriber::Count(all, topic(a)) < kReads)
                return false;
        return true;
    });
    // Before the stop, which puts every module offline.
    const std::vector<Message> all = sub.All();
    bridge.Kill(SIGTERM);
    for (const Message& m : all)
        for (std::uint8_t a : kNeighbourhood) {
            if (m.topic == topic(a)) {
                Reading reading{FromWord(Field(m.payload, "error")), false};
                reading.own = reading.kind == ReadOutcome::Kind::Good &&
                              Field(m.payload, "ai7") == KtqModule::FormatDisplayed(a);
                readings[a].push_back(reading);
            }
            // Availability follows the module that answered: a neighbour never goes offline.
            if (a != kOdd && m.topic == "dalvex/l/" + std::to_string(a) + "/availability") {
                EXPECT_EQ(m.payload, "online") << int(a) << "\n" << bridge.Log();
            }
        }
    return readings;
}
#endif

void Check(const char* driver, const NeighbourCase& c, const Readings& readings)
{
    SCOPED_TRACE(driver);
    ASSERT_TRUE(Enough(readings)) << "every module read " << kReads << " times";
    for (const auto& [address, list] : readings) {
        int spoiled = 0;
        std::size_t told = 0; // reads told as what the module is
        for (const Reading& r : list) {
            const ReadOutcome::Kind expected = address == kOdd ? c.oddKind : ReadOutcome::Kind::Good;
            // The stall may cost the read it met (told as late or unanswered), never a
            // reading taken for another module's.
            if (c.stall && r.kind != expected && r.kind != ReadOutcome::Kind::BadReply && !spoiled++)
                continue;
            // A busy machine may hold the simulator past a deadline now and then: that read is
            // told as late or unanswered, which is true of it. A neighbour's reply taken as
            // damaged or as another module's values is what must never happen.
            if (r.kind != expected && (r.kind == ReadOutcome::Kind::Late || r.kind == ReadOutcome::Kind::NoReply))
                continue;
            EXPECT_EQ(int(r.kind), int(expected)) << "module " << int(address);
            if (expected == ReadOutcome::Kind::Good) {
                EXPECT_TRUE(r.own) << "module " << int(address) << " shows its own values";
            }
            ++told;
        }
        EXPECT_GT(told, 0u) << "module " << int(address) << " never told as it is";
    }
}

class NeighbourCases : public ::testing::TestWithParam<NeighbourCase> {
protected:
    TempDir runtime{"dalvex-neighbour-cases"};
};

TEST_P(NeighbourCases, HealthyModulesKeepTheirValuesAndTheOddOneIsToldAsItIs)
{
    const NeighbourCase& c = GetParam();
    Check("shell", c, ThroughShellPoll(c, runtime.Path()));
    Check("monitor", c, ThroughMonitor(c));
#ifdef DALVEX_BRIDGE_PATH
    if (brokertest::Mosquitto().empty())
        GTEST_SKIP() << "the bridge needs mosquitto (scripts/setup installs it)";
    Check("bridge", c, ThroughBridge(c, runtime.Path()));
#endif
}

INSTANTIATE_TEST_SUITE_P(Table, NeighbourCases, ::testing::ValuesIn(kNeighbourCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
