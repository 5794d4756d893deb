// dalvex-cli as a whole program, on pseudo-terminals: against ktq-sim (several modules,
// faults, hidden settings, a configuration that moves it) and against a standard
// pymodbus slave. What scripts rely on: the printed text, the exit status, stderr.

#include "CliProcess.h"
#include "CsvRows.h"
#include "LoopbackPort.h"
#include "NullModem.h"
#include "PymodbusSlave.h"
#include "SimTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <unistd.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <regex>
#include <string>
#include <vector>

using namespace simtest;

namespace {

const std::string kStamp = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)";

class DalvexCli : public ::testing::Test {
protected:
    // A simulator publishing its port as ktq-sim0 in the private runtime folder.
    std::unique_ptr<SimProcess> Sim(std::vector<std::string> args)
    {
        args.push_back("--verbose");
        auto sim = std::make_unique<SimProcess>(KTQ_SIM_PATH, args, runtime.Path());
        EXPECT_FALSE(sim->Path().empty());
        return sim;
    }
    CliProcess::Result Run(const std::vector<std::string>& args, const std::string& lang = "C")
    {
        return RunCli(args, runtime.Path(), lang);
    }

    TempDir runtime{"dalvex-cli-test"};
};

int Lines(const std::string& text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

// --- read: the three formats, values as the window's boxes show them -------------------

TEST_F(DalvexCli, ReadPrintsTheWindowsDigitsInEachFormat)
{
    auto sim = Sim({"--type", "4V4I", "--values", "4.5,1.23456,-1.9999,12345.6789,nan,inf,-inf,0.0005"});
    struct Case {
        std::vector<std::string> args;
        std::string expected; // a regular expression over the whole output
    };
    const std::string channels =
        R"(\[\{"name":"AI0","value":4.5,"unit":"V"\},\{"name":"AI1","value":1.234,"unit":"V"\},)"
        R"(\{"name":"AI2","value":-1.999,"unit":"V"\},\{"name":"AI3","value":12345.679,"unit":"V"\},)"
        R"(\{"name":"AI4","value":null,"text":"NaN","unit":"mA"\},\{"name":"AI5","value":null,"text":"\+Inf","unit":"mA"\},)"
        R"(\{"name":"AI6","value":null,"text":"-Inf","unit":"mA"\},\{"name":"AI7","value":0,"unit":"mA"\}\])";
    const Case cases[] = {
        {{"read", "ktq-sim0", "-t", "4V4I"},
         "AI0  4\\.5 V\nAI1  1\\.234 V\nAI2  -1\\.999 V\nAI3  12345\\.679 V\n"
         "AI4  NaN mA\nAI5  \\+Inf mA\nAI6  -Inf mA\nAI7  0 mA\n"},
        {{"read", "ktq-sim0", "--type=4V4I", "--json"},
         R"(\{"port":"ktq-sim0","address":1,"baud":9600,"parity":"even","type":"4V4I","time":")" + kStamp +
             R"(","channels":)" + channels + "\\}\n"},
        {{"read", "ktq-sim0", "-t4V4I", "--csv"},
         R"(time,AI0 \(V\),AI1 \(V\),AI2 \(V\),AI3 \(V\),AI4 \(mA\),AI5 \(mA\),AI6 \(mA\),AI7 \(mA\)
)" + kStamp + R"(,4\.5,1\.234,-1\.999,12345\.679,NaN,\+Inf,-Inf,0
)"},
        // The units follow the type only; 8I is the default.
        {{"read", sim->Path()}, "AI0  4\\.5 mA\n(AI\\d  \\S+ mA\n){7}"},
    };
    for (const Case& c : cases) {
        const auto r = Run(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(std::regex_match(r.out, std::regex(c.expected))) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(DalvexCli, ReadsAStandardSlave)
{
    if (!PymodbusSlave::Available())
        GTEST_SKIP() << "python3-pymodbus is not installed";
    NullModem cable;
    ASSERT_TRUE(cable.Ready());
    PymodbusSlave slave(PYMODBUS_SLAVE_PATH, cable.b.path, 7, "1.5,-2.25,3,4,5,6,7,8.125");
    ASSERT_TRUE(slave.Ready());
    // The slave may still be opening its line: the first reads may go unanswered.
    CliProcess::Result r;
    for (int attempt = 0; attempt < 20 && r.status != 0; ++attempt)
        r = Run({"read", cable.a.path, "-a", "7", "-p", "none", "-t", "8V"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "AI0  1.5 V\nAI1  -2.25 V\nAI2  3 V\nAI3  4 V\nAI4  5 V\nAI5  6 V\nAI6  7 V\nAI7  8.125 V\n");

    // An interpreted slave on a busy machine may answer after the line's deadline now and
    // then: that read is told as late, which is right, so a round may be asked again.
    r = {};
    for (int attempt = 0; attempt < 5 && r.status != 0; ++attempt)
        r = Run({"poll", cable.a.path, "-a", "7", "-p", "none", "--count", "2", "--every", "0.05", "--csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto rows = CsvRows::Parse(r.out);
    ASSERT_EQ(rows.size(), 3u) << r.out;
    EXPECT_EQ(rows[1][3], "1.5");
    EXPECT_EQ(rows[2][11], "正常");
}

// --- exit statuses and the window's messages -------------------------------------------

TEST_F(DalvexCli, EveryFailureHasItsStatusAndTheWindowsWords)
{
    struct Case {
        const char* name;
        std::vector<std::string> sim;
        std::vector<std::string> args;
        std::string lang;
        int status;
        std::string err; // a regular expression over the whole of stderr
    };
    const std::string refused = "tcp://127.0.0.1:" + std::to_string(FreeLoopbackPort());
    const Case cases[] = {
        {"no reply", {}, {"read", "ktq-sim0", "-a", "2"}, "C", 1, "从机无应答 \\(地址 2, 9600 Even\\)\n"},
        {"no reply, English", {}, {"read", "ktq-sim0", "-a", "2", "-b", "19200", "-p", "none"}, "en_US.UTF-8", 1,
         "No reply from module \\(address 2, 19200 None\\)\n"},
        {"CRC", {"--fault", "bad-crc"}, {"read", "ktq-sim0"}, "C", 4, "CRC校验错误\n"},
        {"wrong address", {"--fault", "wrong-address"}, {"read", "ktq-sim0"}, "zh_CN.UTF-8", 4, "返回的从机地址错误!\n"},
        {"exception", {"--fault", "exception"}, {"read", "ktq-sim0"}, "C", 4, "返回异常码\\d!\n"},
        {"exception, English", {"--fault", "exception"}, {"read", "ktq-sim0"}, "en_GB.UTF-8", 4, "Exception code \\d \\(.*\\)!\n"},
        {"missing port", {}, {"read", "ttyDOESNOTEXIST9"}, "C", 3,
         "Open ttyDOESNOTEXIST9 Error \\(No such file or directory\\),请重新配置串口!\n"},
        {"missing port, English", {}, {"read", "ttyDOESNOTEXIST9"}, "en_US.UTF-8", 3,
         "Open ttyDOESNOTEXIST9 Error \\(No such file or directory\\), check the port settings!\n"},
        // A gateway's failures in the shell's language, with the system's reason once.
        {"refused, English", {}, {"read", refused}, "en_US.UTF-8", 3,
         "Cannot connect to tcp://127\\.0\\.0\\.1:\\d+: connection refused \\([^()]*\\)\n"},
        {"unknown host, English", {}, {"read", "tcp://name.invalid:502"}, "en_US.UTF-8", 3,
         "Cannot connect to tcp://name\\.invalid:502: [^()\n]*(\\([^()]*\\))?\n"},
        {"malformed endpoint, English", {}, {"read", "tcp://:502"}, "en_US.UTF-8", 2,
         "tcp://:502: the host name or IP address is missing\n"},
        {"nothing found", {}, {"search", "ktq-sim0", "--addresses", "20-22", "--bauds", "115200"}, "C", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sim = Sim(c.sim);
        const auto r = Run(c.args, c.lang);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(std::regex_match(r.err, std::regex(c.err))) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Under --json a failed read is a line too, as poll gives it.
    auto sim = Sim({});
    const auto failed = Run({"read", "ktq-sim0", "-a", "2", "--json"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.out.find("\"ok\":false,\"state\":\"从机无应答\",\"error\":\"no-reply\"}"), std::string::npos)
        << failed.out;
}

TEST_F(DalvexCli, APortHeldByAnotherProgramIsRefusedWithTheReason)
{
    auto sim = Sim({"--wave"});
    CliProcess poller({"poll", "ktq-sim0", "--every", "0.05"}, runtime.Path());
    ASSERT_TRUE(poller.WaitForOut("mA\n"));
    const auto r = Run({"read", "ktq-sim0"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("正被其他程序使用"), std::string::npos) << r.err;
    poller.Signal(SIGTERM);
    EXPECT_EQ(poller.Finish().status, 143);
}

// Nothing reaches the line from a command line that does not parse.
TEST_F(DalvexCli, BadInputIsRefusedBeforeAnythingIsSent)
{
    auto sim = Sim({});
    struct Case {
        std::vector<std::string> args;
        std::string says; // in the message
    };
    const Case cases[] = {
        {{"read", "ktq-sim0", "-a", "0"}, "-a 的值 \"0\" 无效, 允许: 1–255"},
        {{"read", "ktq-sim0", "-a", "256"}, "1–255"},
        {{"read", "ktq-sim0", "--address=5x"}, "--address"},
        {{"read", "ktq-sim0", "-b", "9601"}, "1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200"},
        {{"read", "ktq-sim0", "-p", "mark"}, "none, even, odd"},
        {{"read", "ktq-sim0", "-t", "8X"}, "8I, 8V, 4V4I"},
        {{"read", "ktq-sim0", "--json", "--csv"}, "--json"},
        {{"read", "ktq-sim0", "--frobnicate"}, "--frobnicate"},
        {{"read", "ktq-sim0", "-a"}, "-a"},
        {{"read"}, "PORT"},
        {{"read", ""}, "PORT"},
        {{"read", "ktq-sim0", "extra"}, "extra"},
        {{"frob"}, "frob"},
        {{"poll", "ktq-sim0", "-a", "1,,3"}, "1,,3"},
        {{"poll", "ktq-sim0", "--every", "-1"}, "--every"},
        {{"poll", "ktq-sim0", "--count", "0"}, "--count"},
        {{"poll", "ktq-sim0", "--duration", "1e"}, "0.001–1e9"},
        {{"poll", "ktq-sim0", "--duration", "-1e3"}, "0.001–1e9"},
        {{"poll", "ktq-sim0", "--csv", "--modules", "/nonexistent/modules.conf"}, "/nonexistent/modules.conf"},
        {{"search", "ktq-sim0", "--addresses", "9-3"}, "--addresses"},
        {{"search", "ktq-sim0", "--bauds", "9600,300"}, "--bauds"},
        {{"search", "ktq-sim0", "--parities", ""}, "--parities"},
        {{"search", "ktq-sim0", "--csv"}, "--csv"},
        {{"configure", "ktq-sim0"}, "--new-address"},
        {{"configure", "ktq-sim0", "--new-address", "256"}, "1–255"},
        {{"configure", "ktq-sim0", "--new-address", "5", "--m1", "rtu,9600,space"}, "--m1"},
        {{"configure", "ktq-sim0", "--new-address", "5", "--m2", "ascii"}, "M2将设为ASCII模式"},
        {{"read", "127.0.0.1:0"}, "127.0.0.1:0"},
        {{"read", "tcp://[::1"}, "[::1"},
        {{"read", "ftp://x"}, "ftp://x"},
    };
    for (const Case& c : cases) {
        const auto r = Run(c.args);
        EXPECT_EQ(r.status, 2) << c.args.back() << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // No verb is no command.
    const auto none = Run({});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("Usage: dalvex-cli VERB"), std::string::npos) << none.err;
    // A module list that does not parse names its line, in the window's words.
    const std::string list = runtime.File("modules.conf", "1\t8I\tA\n2\t9Q\tB\n");
    const auto r = Run({"poll", "ktq-sim0", "--modules", list});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("第2行"), std::string::npos) << r.err;
    EXPECT_EQ(sim->StderrLines("ktq-sim: in:"), 0) << sim->Stderr();
    // A number with an exponent is a number.
    EXPECT_EQ(Run({"poll", "ktq-sim0", "--duration", "2e-1", "--every", "5e-2"}).status, 0);
}

// Behind a gateway the shell reads as on a serial port; the configuration frame, which
// is no Modbus request, does not pass a Modbus TCP gateway and nothing is sent.
TEST_F(DalvexCli, ReadsThroughAGateway)
{
    auto sim = Sim({"--tcp", "0", "--modbus-tcp", "0"});
    const std::string rtuOverTcp = sim->NextLine(), modbusTcp = sim->NextLine();
    ASSERT_EQ(rtuOverTcp.rfind("tcp://127.0.0.1:", 0), 0u) << rtuOverTcp;
    ASSERT_EQ(modbusTcp.rfind("modbus-tcp://127.0.0.1:", 0), 0u) << modbusTcp;
    for (const std::string& endpoint : {rtuOverTcp, modbusTcp, rtuOverTcp.substr(6)}) {
        const auto r = Run({"read", endpoint});
        EXPECT_EQ(r.status, 0) << endpoint << ": " << r.err;
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "AI0  4 mA") << endpoint;
    }
    const int heard = sim->StderrLines("ktq-sim: in:");
    const auto refused = Run({"configure", modbusTcp, "--new-address", "3"});
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("Modbus TCP"), std::string::npos) << refused.err;
    EXPECT_EQ(sim->StderrLines("ktq-sim: in:"), heard) << "nothing reached the module";
}

// A Modbus TCP gateway answers exception 0x0B for every address where nothing is behind
// it: that is no module and no reading, while a device's own exception is a device.
TEST_F(DalvexCli, AGatewaysNoTargetIsNoModule)
{
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t gateway = ::fork();
    if (gateway == 0) {
        ::dup2(out[1], 1);
        ::execl("/usr/bin/python3", "python3", SCRIPTED_GATEWAY_PATH, "3", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string port;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        port += c;
    ::close(out[0]);
    ASSERT_FALSE(port.empty());
    const std::string endpoint = "modbus-tcp://127.0.0.1:" + port;

    const auto search = Run({"search", endpoint, "--addresses", "1-6", "--json"});
    EXPECT_EQ(search.status, 0) << search.err;
    EXPECT_EQ(Lines(search.out), 1) << "one module, not one at every address: " << search.out;
    EXPECT_EQ(search.out.rfind("{\"address\":3,", 0), 0u) << search.out;
    const auto empty = Run({"read", endpoint, "-a", "5"});
    EXPECT_EQ(empty.status, 1) << empty.err;
    EXPECT_EQ(empty.out, "");
    EXPECT_NE(empty.err.find("网关: 目标设备无应答"), std::string::npos) << empty.err;
    const auto polled = Run({"poll", endpoint, "-a", "5", "--count", "1", "--json"});
    EXPECT_EQ(polled.status, 1);
    EXPECT_NE(polled.out.find("\"error\":\"no-reply\""), std::string::npos) << polled.out;
    ::kill(gateway, SIGTERM);
    ::waitpid(gateway, nullptr, 0);

    // A module's own exception: there, listed without readings.
    auto sim = Sim({"--fault", "exception", "--address", "4"});
    const auto refused = Run({"search", "ktq-sim0", "--addresses", "1-6", "--bauds", "9600", "--parities", "even"});
    EXPECT_EQ(refused.out.rfind("4  9600 even  有设备应答但拒绝读取 (异常码", 0), 0u) << refused.out;
    EXPECT_EQ(refused.out.find(" mA"), std::string::npos) << "no value that was not read: " << refused.out;
}

// Something listens on the loopback `port` (seen in the kernel's table: a connection to
// find out would take the server's one bridge to the line).
bool Listening(int port)
{
    std::ifstream table("/proc/net/tcp");
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        if (fields >> slot >> local >> remote >> state && local.size() > 5 &&
            local.compare(local.size() - 5, 5, wanted) == 0 && state == "0A")
            return true;
    }
    return false;
}

// A serial device server (socat: a TCP port bridged to the module's line, bytes passed
// unchanged) in front of the module: read, search and configure with its check, all as
// RTU over TCP.
TEST_F(DalvexCli, WorksThroughASerialDeviceServer)
{
    if (std::system("command -v socat >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "socat is not installed";
    auto sim = Sim({"--address", "4"});
    const int port = FreeLoopbackPort();
    ASSERT_GT(port, 0);
    const std::string listen = "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork";
    const std::string line = "FILE:" + sim->Path() + ",raw,echo=0,b9600";
    const pid_t server = ::fork();
    if (server == 0) {
        ::execlp("socat", "socat", listen.c_str(), line.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    bool up = false;
    for (int i = 0; i < 500 && !(up = Listening(port)); ++i)
        ::usleep(10000);
    ASSERT_TRUE(up);
    const std::string endpoint = "tcp://127.0.0.1:" + std::to_string(port);
    // Each connection gets a bridge of its own; the last one lets the line go before the
    // next command, or it could take bytes meant for the next.
    const std::string bridges = "pgrep -P " + std::to_string(server) + " >/dev/null";
    const auto settle = [&] {
        for (int i = 0; i < 500 && std::system(bridges.c_str()) == 0; ++i)
            ::usleep(10000);
    };

    const auto read = Run({"read", endpoint, "-a", "4"});
    settle();
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out.substr(0, read.out.find('\n')), "AI0  4 mA");
    const auto search = Run({"search", endpoint, "--addresses", "1-6"});
    EXPECT_EQ(search.status, 0) << search.err;
    EXPECT_EQ(search.out.rfind("4  9600 even", 0), 0u) << search.out;
    EXPECT_EQ(std::count(search.out.begin(), search.out.end(), '\n'), 1) << "found once: " << search.out;
    settle();
    // The look at the line waits out the network's round trip at every address: tried
    // elsewhere on a serial line, not here.
    const auto configure = Run({"configure", endpoint, "-a", "4", "--new-address", "6", "--no-line-check"});
    EXPECT_EQ(configure.status, 0) << configure.err;
    EXPECT_EQ(configure.out, "配置成功: 模块在地址 6 应答 (9600, Even, M1/M2)\n");

    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
}

TEST_F(DalvexCli, HelpAndVersion)
{
    for (const char* verb : {"ports", "read", "poll", "search", "configure"}) {
        const auto r = Run({verb, "--help"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind(std::string("Usage: dalvex-cli ") + verb, 0), 0u) << r.out;
        EXPECT_NE(r.out.find("129  stopped by SIGHUP, 130 by SIGINT"), std::string::npos);
    }
    const auto r = Run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "dalvex-cli 3.0\n") << "the version the window and the manual pages give";
}

TEST_F(DalvexCli, PortsListsAPublishedSimulatorByItsName)
{
    auto sim = Sim({});
    auto r = Run({"ports", "--json"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("{\"port\":\"ktq-sim0\",\"path\":\"" + runtime.Path() + "/dalvex/ktq-sim0\",\"description\":\"\","
                         "\"simulator\":true}"),
              std::string::npos)
        << r.out;
    r = Run({"ports"}, "en_US.UTF-8");
    EXPECT_NE(r.out.find("ktq-sim0 (simulator)\n"), std::string::npos) << r.out;
}

// --- poll ------------------------------------------------------------------------------

TEST_F(DalvexCli, PollOfThreeModulesWithOneSilentIsTheMonitorsRecording)
{
    auto sim = Sim({"--module", "address=1,type=4V4I,values=1,2,3,4,5,6,7,8", "--module", "address=2,fault=silent",
                    "--module", "address=3,values=0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5"});
    const std::string list = runtime.File("modules.conf", "# address type name\n1\t4V4I\t柜A-1\n2\t8I\t泵房, 东\n3\t8V\t\n");
    const auto r = Run({"poll", "ktq-sim0", "--modules", list, "--count", "2", "--every", "0.01", "--csv"});
    EXPECT_EQ(r.status, 1) << "a module did not answer: " << r.err;
    const std::string path = runtime.File("readings.csv", r.out);
    const auto rows = CsvRows::Read(path);
    ASSERT_EQ(rows.size(), 7u) << r.out;
    EXPECT_EQ(rows[0], (std::vector<std::string>{"time", "module", "type", "AI0", "AI1", "AI2", "AI3", "AI4", "AI5",
                                                 "AI6", "AI7", "state"}));
    const std::vector<std::string> module = {"1 柜A-1", "2 泵房, 东", "3", "1 柜A-1", "2 泵房, 东", "3"};
    for (std::size_t i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 12u);
        EXPECT_TRUE(std::regex_match(rows[i][0], std::regex(kStamp))) << rows[i][0];
        EXPECT_EQ(rows[i][1], module[i - 1]);
    }
    EXPECT_EQ(rows[1][2], "4V4I");
    EXPECT_EQ(rows[1][10], "8");
    EXPECT_EQ(rows[1][11], "正常");
    EXPECT_EQ(rows[2][3], "") << "no reply: no values";
    EXPECT_EQ(rows[2][11], "从机无应答");
    EXPECT_EQ(rows[3][2], "8V");
    EXPECT_EQ(rows[3][3], "0.5");

    // The same reads as lines and as JSON Lines.
    const auto plain = Run({"poll", "ktq-sim0", "-a", "3,2", "--count", "1", "--every", "0.01"}, "en_US.UTF-8");
    EXPECT_TRUE(std::regex_match(plain.out, std::regex(kStamp + "  3(  0\\.5 mA){8}\n" + kStamp + "  2  No reply from module\n")))
        << plain.out;
    const auto json = Run({"poll", "ktq-sim0", "-a", "2,3", "--count", "1", "--json"});
    EXPECT_TRUE(std::regex_match(
        json.out, std::regex(R"(\{"time":")" + kStamp +
                             R"(","address":2,"name":"","type":"8I","ok":false,"state":"从机无应答","error":"no-reply"\}
\{"time":")" + kStamp + R"(","address":3,"name":"","type":"8I","ok":true,"state":"正常","channels":\[.*\]\}
)")))
        << json.out;
}

// Each line reaches a pipe as it is written; a signal ends the run cleanly.
TEST_F(DalvexCli, PollFlushesEachLineAndStopsCleanlyOnASignal)
{
    auto sim = Sim({"--wave"});
    // SIGHUP: the SSH session that ran it closed.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        CliProcess poll({"poll", "ktq-sim0", "--json", "--every", "0.05"}, runtime.Path());
        ASSERT_TRUE(poll.WaitForOut("}\n")) << "the first reading, before any other";
        poll.Signal(signal);
        const auto r = poll.Finish();
        EXPECT_EQ(r.status, 128 + signal);
        EXPECT_EQ(r.out.back(), '\n') << "no line cut short";
        EXPECT_EQ(r.err, "");
    }
    // The port is let go: another run opens it at once.
    EXPECT_EQ(Run({"read", "ktq-sim0"}).status, 0);
}

// Data that never reached its file is no success; a reader that went (| head -1) ends
// the run quietly.
TEST_F(DalvexCli, StandardOutputThatFailsEndsTheRun)
{
    auto sim = Sim({});
    const std::string env = "XDG_RUNTIME_DIR='" + runtime.Path() + "' XDG_CONFIG_HOME='" + runtime.Path() +
                            "/config' LANG=C ";
    const std::string err = runtime.Path() + "/stderr";
    const auto slurp = [&] {
        std::ifstream in(err);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const std::string args : {"poll ktq-sim0 --csv --count 3", "read ktq-sim0 --json", "ports --json",
                                   "search ktq-sim0 --addresses 1-2 --bauds 9600 --parities even"}) {
        SCOPED_TRACE(args);
        const int rc = std::system((env + DALVEX_CLI_PATH + " " + args + " >/dev/full 2>'" + err + "'").c_str());
        ASSERT_TRUE(WIFEXITED(rc));
        EXPECT_EQ(WEXITSTATUS(rc), 6);
        EXPECT_NE(slurp().find("无法写入标准输出: No space left on device"), std::string::npos) << slurp();
    }
    const std::string piped = "bash -c \"" + env + DALVEX_CLI_PATH +
                              " poll ktq-sim0 --every 0.05 --count 200 2>'" + err +
                              "' | head -1 >/dev/null; exit \\${PIPESTATUS[0]}\"";
    const int rc = std::system(piped.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 128 + SIGPIPE);
    EXPECT_EQ(slurp(), "") << "quietly";
}

// A stop request while a gateway is being connected to ends the run at once, as any other.
TEST_F(DalvexCli, ASignalWhileConnectingStopsAtOnce)
{
    // A listener whose one-place queue is taken: the next connection hangs in its
    // handshake.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t size = sizeof at;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size);
    const int port = ntohs(at.sin_port);
    const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    // Its connection attempt, seen in the kernel's table (SYN_SENT).
    const auto connecting = [&] {
        std::ifstream table("/proc/net/tcp");
        char wanted[16];
        std::snprintf(wanted, sizeof wanted, ":%04X", port);
        std::string line;
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            if (fields >> slot >> local >> remote >> state && remote.size() > 5 &&
                remote.compare(remote.size() - 5, 5, wanted) == 0 && state == "02")
                return true;
        }
        return false;
    };
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        CliProcess read({"read", "tcp://127.0.0.1:" + std::to_string(port)}, runtime.Path());
        bool seen = false;
        for (int i = 0; i < 1000 && !(seen = connecting()); ++i)
            ::usleep(2000);
        ASSERT_TRUE(seen);
        read.Signal(signal);
        const auto r = read.Finish();
        EXPECT_EQ(r.status, 128 + signal) << r.err;
        EXPECT_EQ(r.err, "") << "no timeout told";
    }
    ::close(filler);
    ::close(listener);
}

TEST_F(DalvexCli, PollEndsAfterItsDuration)
{
    auto sim = Sim({});
    const auto r = Run({"poll", "ktq-sim0", "--every", "0.1", "--duration", "0.35"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_GE(Lines(r.out), 3);
    EXPECT_LE(Lines(r.out), 5);
}

// --- search ----------------------------------------------------------------------------

TEST_F(DalvexCli, SearchFindsTwoModulesAtHiddenSettings)
{
    auto sim = Sim({"--module", "address=5,baud=19200,parity=odd", "--module",
                    "address=3,baud=115200,parity=none,values=1,2,3,4,5,6,7,8"});
    const auto r = Run({"search", "ktq-sim0", "--addresses", "1-6", "--bauds", "19200,115200", "--parities",
                        "none,odd", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "no progress when stderr is no terminal";
    // The port's setting and the factory setting come first (not chosen here: skipped),
    // then the most common rate up: 19200 before 115200.
    EXPECT_TRUE(std::regex_match(
        r.out, std::regex(R"(\{"address":5,"baud":19200,"parity":"odd","type":"8I","channels":\[.*\]\}
\{"address":3,"baud":115200,"parity":"none","type":"8I","channels":\[\{"name":"AI0","value":1,"unit":"mA"\}.*\]\}
)")))
        << r.out;
}

// What the search window lists below its table, the shell says on stderr: the same
// lines, in the shell's language.
TEST_F(DalvexCli, SearchTellsOfDamagedAndUnreadableReplies)
{
    // Both modules at 9600 Even; at 19200 they answer all the same, as garbage.
    auto sim = Sim({"--line-time", "--mismatch", "garbage", "--module", "address=3", "--module",
                    "address=4,fault=bad-crc"});
    const std::vector<std::string> args = {"search", "ktq-sim0", "--addresses", "3-4", "--bauds", "9600,19200",
                                           "--parities", "even"};
    const struct {
        const char* lang;
        std::string notices;
    } cases[] = {
        {"C", "地址 4 (9600 Even): 模块存在, 链路受损, 请检查接线和终端电阻\n"
              "19200 Even: 有设备应答但无法识别, 请检查接线和设备的通信设置\n"},
        {"en_US.UTF-8", "Address 4 (9600 Even): a module is there, but the link damages its replies; check the "
                        "wiring and the termination\n"
                        "19200 Even: something answers here, unreadable; check the wiring and the device's line "
                        "settings\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        const auto r = Run(args, c.lang);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.substr(0, r.out.find(' ')), "3") << r.out;
        EXPECT_EQ(r.err, c.notices);
    }
}

TEST_F(DalvexCli, SearchStopsAtOnceOnCtrlCAndKeepsWhatItFound)
{
    auto sim = Sim({"--module", "address=2,baud=115200,parity=even"});
    // 2 then 245 more addresses at 115200, then every address at 1200: minutes of work.
    CliProcess search({"search", "ktq-sim0", "--bauds", "115200,1200", "--parities", "even"}, runtime.Path());
    ASSERT_TRUE(search.WaitForOut("\n", 20000));
    search.Signal(SIGINT);
    const auto r = search.Finish(10000);
    EXPECT_EQ(r.status, 130);
    EXPECT_EQ(r.out.rfind("2  115200 even  ", 0), 0u) << r.out;
    EXPECT_EQ(Lines(r.out), 1);
}

// --- configure -------------------------------------------------------------------------

TEST_F(DalvexCli, ConfigureSendsTheFrameAndSaysWhereTheModuleAnswers)
{
    struct Case {
        const char* name;
        std::vector<std::string> sim;
        std::vector<std::string> args;
        int status;
        std::string out;
    };
    const Case cases[] = {
        {"moved, on M1", {}, {"configure", "ktq-sim0", "--new-address", "9", "--m1", "rtu,19200,odd"}, 0,
         "配置成功: 模块在地址 9 应答 (19200, Odd, M1)\n"},
        {"moved, on M2", {"--port-side", "M2"},
         {"configure", "ktq-sim0", "--new-address", "200", "--m1", "rtu,19200,odd", "--m2", "rtu,57600,none", "--json"},
         0,
         "{\"sent\":true,\"verdict\":\"moved\",\"address\":200,\"baud\":57600,\"parity\":\"none\",\"side\":\"M2\","
         "\"message\":\"配置成功: 模块在地址 200 应答 (57600, Node, M2)\"}\n"},
        {"ignored the frame", {"--fault", "ignore-config", "--address", "4", "--baud", "4800"},
         {"configure", "ktq-sim0", "-a", "4", "-b", "4800", "--new-address", "9"}, 1,
         "配置帧已发送, 但模块未在新设置下应答: 模块仍在原设置下应答 (地址 4, 4800, Even)\n"},
        {"not verified", {}, {"configure", "ktq-sim0", "--new-address", "9", "--no-verify"}, 0, "配置帧已发送, 未检查\n"},
        {"same settings on both ports", {"--port-side", "M2"},
         {"configure", "ktq-sim0", "--new-address", "9", "--m1", "rtu,19200,odd", "--m2", "rtu,19200,odd"}, 0,
         "配置成功: 模块在地址 9 应答 (19200, Odd, M1/M2)\n"},
        {"M1 set to ASCII", {},
         {"configure", "ktq-sim0", "--new-address", "9", "--m1", "ascii", "--m2", "rtu,4800,even", "--yes"}, 1,
         "配置帧已发送: M1已按所选设为ASCII模式, 该端口不再以RTU应答; M2的新设置下无应答\n"},
        {"both ASCII", {}, {"configure", "ktq-sim0", "--new-address", "9", "--m1", "ascii", "--m2", "ascii", "--yes"},
         0, "配置帧已发送; M1和M2均为ASCII模式,无法用RTU验证\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sim = Sim(c.sim);
        const auto r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.out);
        // The frame, and the reads that followed it.
        bool heard = false;
        for (int i = 0; i < 500 && !heard; ++i, usleep(10000))
            heard = sim->StderrLines("ktq-sim: in:") >= 1;
        EXPECT_TRUE(heard) << sim->Stderr();
    }
    // Unverified, the frame still reached the module at the port's settings: it moves.
    auto sim = Sim({});
    ASSERT_EQ(Run({"configure", "ktq-sim0", "--new-address", "9", "--m1", "rtu,9600,odd", "--no-verify"}).status, 0);
    int status = -1;
    for (int attempt = 0; attempt < 50 && status != 0; ++attempt)
        status = Run({"read", "ktq-sim0", "-a", "9", "-p", "odd"}).status;
    EXPECT_EQ(status, 0) << sim->Stderr();
}

// The frame reaches every module that hears it: configure asks the line first and sends
// only to a module alone at -a; otherwise it names what answers and sends nothing.
TEST_F(DalvexCli, ConfigureLooksAtTheLineBeforeSending)
{
    const std::vector<std::string> three{"--module", "address=1", "--module", "address=2", "--module", "address=3"};
    struct Case {
        const char* name;
        std::vector<std::string> sim;
        std::vector<std::string> extra; // after configure ktq-sim0 -a 2 --new-address 10
        int status;
        bool sent;
        std::string says; // in stdout + stderr
    };
    const Case cases[] = {
        {"alone", {"--address", "2"}, {}, 0, true, "配置成功: 模块在地址 10 应答 (9600, Even, M1/M2)"},
        // Exact counts and texts: LineCheck_test; a loaded machine may let a reply come too
        // late to count.
        {"three", three, {}, 5, false, "配置帧会被所有模块接收。请只连接要配置的模块。 要一次配置所有这些模块请加 --all-modules"},
        {"three, JSON", three, {"--json"}, 5, false, "{\"sent\":false,\"verdict\":\"several\",\"addresses\":["},
        {"three, all of them", three, {"--all-modules"}, -1, true, ""},
        {"another address", {"--address", "5"}, {}, 1, false,
         "模块地址 2 无应答, 线路上应答的是地址 5 (9600 Even)"},
        {"none", {"--fault", "silent"}, {}, 1, false, "线路上没有模块应答 (9600 Even, 地址 1–255)"},
        {"none, not looked at", {"--fault", "silent"}, {"--no-line-check"}, 1, true,
         "配置帧已发送, 但模块未在新设置下应答: 模块在原设置下也无应答"},
        // Slower than a search's careful probe, well within a read's deadline at 9600
        // (121.6 ms): found, and verified where it moved.
        {"90 ms turnaround", {"--address", "2", "--delay", "90"}, {"--m1", "rtu,9600,odd"}, 0, true,
         "配置成功: 模块在地址 10 应答 (9600, Odd, M1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sim = Sim(c.sim);
        std::vector<std::string> args{"configure", "ktq-sim0", "-a", "2", "--new-address", "10"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const auto r = Run(args);
        if (c.status >= 0) {
            EXPECT_EQ(r.status, c.status) << r.out << r.err;
        }
        EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << r.out << r.err;
        if (c.sent) {
            bool heard = false;
            for (int i = 0; i < 500 && !heard; ++i, usleep(10000))
                heard = sim->StderrLines("ktq-sim: address 10, M1") >= 1;
            EXPECT_TRUE(heard) << sim->Stderr();
        } else {
            EXPECT_EQ(sim->StderrLines("ktq-sim: address 10, M1"), 0) << sim->Stderr();
        }
    }
}

// Whatever configure can give a module, read, poll and a widened search reach.
TEST_F(DalvexCli, AnAddressAbove247IsReachedEverywhere)
{
    auto sim = Sim({});
    const auto configured = Run({"configure", "ktq-sim0", "--new-address", "250"});
    ASSERT_EQ(configured.status, 0) << configured.err;
    EXPECT_EQ(configured.out, "配置成功: 模块在地址 250 应答 (9600, Even, M1/M2)\n");
    const auto read = Run({"read", "ktq-sim0", "-a", "250"});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out.substr(0, read.out.find('\n')), "AI0  4 mA");
    const auto poll = Run({"poll", "ktq-sim0", "-a", "250", "--count", "1"});
    EXPECT_EQ(poll.status, 0) << poll.err;
    const auto search = Run({"search", "ktq-sim0", "--addresses", "240-255", "--bauds", "9600", "--parities", "even"});
    EXPECT_EQ(search.status, 0) << search.err;
    EXPECT_EQ(search.out.rfind("250  9600 even", 0), 0u) << search.out;
}

// Behind an RTU over TCP gateway the line keeps the gateway's settings: moving a port off
// them is confirmed first; over Modbus TCP the frame is refused before connecting.
TEST_F(DalvexCli, ConfigureBehindAGatewayWarnsFirst)
{
    auto sim = Sim({"--tcp", "0"});
    const std::string endpoint = sim->NextLine();
    ASSERT_EQ(endpoint.rfind("tcp://127.0.0.1:", 0), 0u) << endpoint;
    const auto warned = Run({"configure", endpoint, "--new-address", "3", "--m1", "rtu,19200,odd", "--json"});
    EXPECT_EQ(warned.status, 2);
    EXPECT_NE(warned.err.find("网关串口需同步改为 19200 Odd (M1): 网关串口仍为 9600 Even 时"), std::string::npos)
        << warned.err;
    EXPECT_EQ(warned.out.rfind("{\"sent\":false,\"verdict\":\"gateway\"", 0), 0u) << warned.out;
    EXPECT_EQ(sim->StderrLines("ktq-sim: address 3, M1"), 0);

    // Nothing listens there: refused all the same, as bad usage, before any connection.
    const auto refused = Run({"configure", "modbus-tcp://127.0.0.1:1", "--new-address", "3", "--json"});
    EXPECT_EQ(refused.status, 2) << refused.err;
    EXPECT_EQ(refused.out.rfind("{\"sent\":false,\"verdict\":\"refused\"", 0), 0u) << refused.out;
    EXPECT_NE(refused.err.find("Modbus TCP"), std::string::npos) << refused.err;
}

TEST_F(DalvexCli, AModuleThatWentQuietIsReportedSo)
{
    // The PC is on M1, which goes ASCII as chosen: said so, in English too.
    auto sim = Sim({});
    const auto r = Run({"configure", "ktq-sim0", "--new-address", "9", "--m1", "ascii,9600,even", "--m2",
                        "rtu,19200,odd", "--yes"},
                       "en_US.UTF-8");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "Configuration frame sent: M1 is now in ASCII mode as chosen and no longer answers in RTU; "
                     "no answer at the new settings of M2\n");
    // Nothing answers anywhere, and no port speaks ASCII: the wiring is to be checked.
    sim.reset(); // its published name goes to the next one
    auto silent = Sim({"--fault", "silent"});
    const auto quiet = Run({"configure", "ktq-sim0", "--new-address", "9", "--m1", "rtu,19200,odd", "--no-line-check"},
                           "en_US.UTF-8");
    EXPECT_EQ(quiet.status, 1) << quiet.err;
    EXPECT_EQ(quiet.out, "Configuration sent, but the module answers neither at the new settings nor at the old ones: "
                         "check the wiring or search for the module\n");
}
