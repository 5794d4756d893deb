// The real ktq-sim on its pseudo-terminal: first line, replies, links, exit; and, against
// standard masters, the line settings it answers at and a configuration that moves it.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <set>
#include <pty.h>
#include <sys/stat.h>
#include <thread>
#ifdef HAVE_LIBMODBUS
#include <modbus.h>
#endif

#include "SimTestSupport.h"

using namespace simtest;

namespace {

const Bytes kRead = ReadRequest(1, 0, 16);

bool IsLink(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool WaitForStderr(const SimProcess& sim, const std::string& text)
{
    for (int i = 0; i < 500; ++i) {
        if (sim.Stderr().find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Opens the simulator's port as a master program at other settings would: raw, at `speed`,
// with the flags a pseudo-terminal keeps for a module port's parity and stop bits (it drops
// PARENB): 'N' sets two stop bits, 'O' sets PARODD.
int OpenAt(const std::string& path, speed_t speed, char parity)
{
    const int fd = OpenRaw(path);
    if (fd < 0)
        return -1;
    termios tio{};
    tcgetattr(fd, &tio);
    tio.c_cflag &= ~(PARENB | PARODD | CSTOPB);
    if (parity == 'N')
        tio.c_cflag |= CSTOPB;
    if (parity == 'O')
        tio.c_cflag |= PARODD;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string LinkTarget(const std::string& path)
{
    char buffer[256];
    const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
    return n < 0 ? "" : std::string(buffer, static_cast<std::size_t>(n));
}

} // namespace

TEST(KtqSimProcess, AnswersOnItsTerminalAndCleansUp)
{
    TempDir runtime;
    SimProcess sim(KTQ_SIM_PATH, {"--values", "1,2,3,4,5,6,7,-8.5"}, runtime.Path());
    ASSERT_EQ(sim.Path().rfind("/dev/pts/", 0), 0u) << sim.Path();
    const std::string link = runtime.Path() + "/dalvex/ktq-sim0";
    EXPECT_EQ(LinkTarget(link), sim.Path());
    struct stat st {};
    ASSERT_EQ(stat((runtime.Path() + "/dalvex").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const int fd = OpenRaw(sim.Path());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(WriteAll(fd, kRead));
    const Bytes reply = ReadUpTo(fd, 37);
    ASSERT_EQ(reply.size(), 37u);
    EXPECT_TRUE(CrcValid(reply));
    EXPECT_EQ(Hex({reply.begin() + 31, reply.begin() + 35}), "C1 08 00 00 ");
    close(fd);

    // A peer that closed the slave does not end the simulator: a second one is served too.
    const int again = OpenRaw(sim.Path());
    ASSERT_TRUE(WriteAll(again, ReadRequest(1, 2, 2)));
    EXPECT_EQ(ReadUpTo(again, 9).size(), 9u);
    close(again);

    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_FALSE(IsLink(link));
}

TEST(KtqSimProcess, SecondSimulatorTakesTheNextNumber)
{
    TempDir runtime;
    SimProcess first(KTQ_SIM_PATH, {}, runtime.Path());
    SimProcess second(KTQ_SIM_PATH, {}, runtime.Path());
    EXPECT_EQ(LinkTarget(runtime.Path() + "/dalvex/ktq-sim0"), first.Path());
    EXPECT_EQ(LinkTarget(runtime.Path() + "/dalvex/ktq-sim1"), second.Path());
    EXPECT_EQ(first.Stop(), 0);
    EXPECT_EQ(second.Stop(), 0);
    EXPECT_FALSE(IsLink(runtime.Path() + "/dalvex/ktq-sim1"));
}

TEST(KtqSimProcess, ExtraLinkIsMadeAndRemovedButNeverOverAFile)
{
    TempDir runtime;
    const std::string link = runtime.Path() + "/my-module";
    {
        SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--link", link}, runtime.Path());
        EXPECT_EQ(LinkTarget(link), sim.Path());
        EXPECT_FALSE(IsLink(runtime.Path() + "/dalvex/ktq-sim0"));
        EXPECT_EQ(sim.Stop(), 0);
        EXPECT_FALSE(IsLink(link));
    }
    std::ofstream(link) << "keep me";
    SimProcess refused(KTQ_SIM_PATH, {"--no-publish", "--link", link}, runtime.Path());
    EXPECT_EQ(refused.Wait(), 1);
    EXPECT_NE(refused.Stderr().find("not a link"), std::string::npos) << refused.Stderr();
    EXPECT_EQ(ReadFile(link), "keep me");
}

TEST(KtqSimProcess, RefusesAFolderOthersCanWrite)
{
    TempDir runtime;
    const std::string dir = runtime.Path() + "/dalvex";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    SimProcess sim(KTQ_SIM_PATH, {}, runtime.Path());
    EXPECT_EQ(sim.Wait(), 1);
    EXPECT_NE(sim.Stderr().find("writable by others"), std::string::npos) << sim.Stderr();
}

TEST(KtqSimProcess, BadArgumentsExitWith2)
{
    TempDir runtime;
    SimProcess sim(KTQ_SIM_PATH, {"--address", "300"}, runtime.Path());
    EXPECT_EQ(sim.Wait(), 2);
    EXPECT_NE(sim.Stderr().find("--address"), std::string::npos);
}

// A module list that is no file of text: refused before any byte is read (a device
// would never end, a FIFO never open), with one line naming the path, and exit 2.
TEST(KtqSimProcess, ModuleListThatIsNoTextFileIsRefusedAtOnce)
{
    TempDir runtime;
    const std::string fifo = runtime.Path() + "/list-fifo", big = runtime.Path() + "/big.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    {
        std::ofstream out(big, std::ios::binary);
        const std::string line = "address=1\n";
        for (std::size_t n = 0; n <= (std::size_t{1} << 20) / line.size(); ++n) // past 1 MiB
            out << line;
    }
    const struct {
        std::string path;
        const char* says;
    } cases[] = {{fifo, " is no regular file"},
                 {"/dev/full", " is no regular file"},
                 {"/dev/zero", " is no regular file"},
                 {runtime.Path(), " is a directory"},
                 {big, " is larger than 1024 KiB"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--modules", c.path}, runtime.Path());
        EXPECT_EQ(sim.Wait(), 2);
        const std::string err = sim.Stderr();
        EXPECT_EQ(err.rfind("ktq-sim: --modules: " + c.path + c.says, 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

// Where the pieces fall and when is the engine's to show on its virtual clock; a
// reader here may wake after all of them. What the process must do is send them all.
TEST(KtqSimProcess, SplitReplyArrivesWhole)
{
    TempDir runtime;
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--fault", "split"}, runtime.Path());
    const int fd = OpenRaw(sim.Path());
    ASSERT_TRUE(WriteAll(fd, kRead));
    const Bytes all = ReadUpTo(fd, 37, 5000);
    EXPECT_EQ(all.size(), 37u);
    EXPECT_TRUE(CrcValid(all));
    close(fd);
}

TEST(KtqSimProcess, ServesAPortGivenByPathAndSetsItToAMovedModule)
{
    // A pseudo-terminal stands in for the serial port; the test holds its master.
    int master = -1, slave = -1;
    char name[64];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    TempDir runtime;
    SimProcess sim(KTQ_SIM_PATH, {"--port", name, "--parity", "none", "--baud", "19200",
                                  "--no-publish", "--address", "9"},
                   runtime.Path());
    EXPECT_EQ(sim.Path(), name);
    ASSERT_TRUE(WriteAll(master, ReadRequest(9, 0, 16)));
    const Bytes reply = ReadUpTo(master, 37);
    EXPECT_EQ(reply.size(), 37u);
    EXPECT_TRUE(CrcValid(reply));

    // A real port is the line: it takes the module's new settings with the module.
    ASSERT_TRUE(WriteAll(master, ConfigFrame({4, 1, 0, 3840, 1, 0x0400, 960})));
    ASSERT_TRUE(WaitForStderr(sim, std::string(name) + " now at 38400 8N2")) << sim.Stderr();
    termios tio{};
    ASSERT_EQ(tcgetattr(slave, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), speed_t{B38400});
    EXPECT_TRUE(tio.c_cflag & CSTOPB);
    ASSERT_TRUE(WriteAll(master, ReadRequest(4, 0, 16)));
    EXPECT_EQ(ReadUpTo(master, 37).size(), 37u);
    EXPECT_EQ(sim.Stop(), 0);
    close(master);
    close(slave);
}

// --- against standard masters ------------------------------------------------------------------

namespace {

enum class Peer { Libmodbus, Mbpoll, Pymodbus };

struct PeerLine {
    int baud;
    char parity; // 'N', 'E' or 'O'
    int stopBits;
};

struct Step {
    Peer peer;
    PeerLine line;
    int address;
    bool answers;
};

std::string Describe(const Step& s)
{
    static const char* const names[] = {"libmodbus", "mbpoll", "pymodbus"};
    return std::string(names[static_cast<int>(s.peer)]) + " at " + std::to_string(s.line.baud) +
           " 8" + s.line.parity + std::to_string(s.line.stopBits) + ", address " +
           std::to_string(s.address);
}

// What one read of input registers 0 and 1 gave.
struct Outcome {
    bool available = true; // the peer is installed
    bool answered = false;
    float value = 0;       // channel 0
    std::string detail;    // the peer's words, for failures
};

std::string Run(const std::string& command, int& status)
{
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        status = -1;
        return output;
    }
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    status = pclose(pipe);
    return output;
}

// Each master waits a second for a reply: long enough for a loaded machine, short enough for
// the cases that must stay silent.
Outcome Read(Peer peer, const std::string& path, int address, const PeerLine& line)
{
    Outcome o;
    switch (peer) {
    case Peer::Libmodbus: {
#ifndef HAVE_LIBMODBUS
        o.available = false;
#else
        modbus_t* ctx = modbus_new_rtu(path.c_str(), line.baud, line.parity, 8, line.stopBits);
        if (!ctx) {
            o.detail = "modbus_new_rtu failed";
            return o;
        }
        modbus_set_slave(ctx, address);
        modbus_set_response_timeout(ctx, 1, 0);
        if (modbus_connect(ctx) == 0) {
            std::uint16_t regs[2] = {};
            o.answered = modbus_read_input_registers(ctx, 0, 2, regs) == 2;
            o.detail = o.answered ? "" : modbus_strerror(errno);
            o.value = modbus_get_float_abcd(regs);
            modbus_close(ctx);
        } else {
            o.detail = std::string("connect: ") + modbus_strerror(errno);
        }
        modbus_free(ctx);
#endif
        break;
    }
    case Peer::Mbpoll: {
        if (std::system("command -v mbpoll >/dev/null 2>&1") != 0) {
            o.available = false;
            break;
        }
        const char* parity = line.parity == 'N' ? "none" : line.parity == 'E' ? "even" : "odd";
        int status = 0;
        // -B: high word first; mbpoll counts registers from 1.
        o.detail = Run("mbpoll -m rtu -a " + std::to_string(address) + " -b " +
                           std::to_string(line.baud) + " -P " + parity + " -s " +
                           std::to_string(line.stopBits) + " -t 3:float -B -r 1 -c 1 -1 -o 1 " +
                           path,
                       status);
        const std::size_t at = o.detail.find("[1]:");
        o.answered = status == 0 && at != std::string::npos;
        if (o.answered)
            o.value = std::strtof(o.detail.c_str() + at + 4, nullptr);
        break;
    }
    case Peer::Pymodbus: {
        if (std::system("/usr/bin/python3 -c 'import pymodbus.client, serial' >/dev/null 2>&1") != 0) {
            o.available = false;
            break;
        }
        int status = 0;
        o.detail = Run(std::string("/usr/bin/python3 ") + PYMODBUS_MASTER_PATH + " " + path + " " +
                           std::to_string(line.baud) + " " + line.parity + " " +
                           std::to_string(line.stopBits) + " " + std::to_string(address),
                       status);
        unsigned high = 0, low = 0;
        o.answered = status == 0 && std::sscanf(o.detail.c_str(), "registers %u %u", &high, &low) == 2;
        const std::uint32_t bits = high << 16 | low;
        std::memcpy(&o.value, &bits, sizeof o.value);
        break;
    }
    }
    return o;
}

// Checks each step in turn against one simulator; a step whose peer is missing is left out.
void RunSteps(const SimProcess& sim, const std::vector<Step>& steps)
{
    for (const Step& step : steps) {
        const Outcome o = Read(step.peer, sim.Path(), step.address, step.line);
        if (!o.available)
            continue;
        EXPECT_EQ(o.answered, step.answers) << Describe(step) << ": " << o.detail << "\n"
                                            << sim.Stderr();
    }
}

#ifdef HAVE_LIBMODBUS
// A configuration frame sent by libmodbus, which puts its own CRC on it. libmodbus puts the
// port's earlier settings back when it closes, so it stays open until the simulator has logged
// `receipt`: until then the simulator may not yet have read the settings the frame came at.
bool SendConfig(const SimProcess& sim, const PeerLine& line, const std::uint16_t (&words)[7],
                const std::string& receipt)
{
    const Bytes whole = ConfigFrame(words);
    const Bytes frame(whole.begin(), whole.end() - 2); // without its CRC
    modbus_t* ctx = modbus_new_rtu(sim.Path().c_str(), line.baud, line.parity, 8, line.stopBits);
    if (!ctx)
        return false;
    const bool sent = modbus_connect(ctx) == 0 &&
                      modbus_send_raw_request(ctx, frame.data(), static_cast<int>(frame.size())) ==
                          static_cast<int>(frame.size()) + 2 &&
                      WaitForStderr(sim, receipt);
    modbus_close(ctx);
    modbus_free(ctx);
    return sent;
}
#endif

const PeerLine k9600E1{9600, 'E', 1}, k9600N2{9600, 'N', 2}, k9600N1{9600, 'N', 1},
    k9600O1{9600, 'O', 1}, k19200O1{19200, 'O', 1}, k19200E1{19200, 'E', 1};

struct LineCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<Step> steps; // against one simulator, in turn
};
void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.name;
}
class KtqSimLine : public testing::TestWithParam<LineCase> {};

} // namespace

// Masters that reopen the port at other settings between requests: the simulator reads the
// settings afresh at each request and answers only those that match its own.
TEST_P(KtqSimLine, AnswersOnlyMastersAtItsSettings)
{
    const LineCase& c = GetParam();
    TempDir runtime;
    std::vector<std::string> args{"--no-publish"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SimProcess sim(KTQ_SIM_PATH, args, runtime.Path());
    ASSERT_FALSE(sim.Path().empty());
    RunSteps(sim, c.steps);
    EXPECT_EQ(sim.Stop(), 0);
}

// pymodbus cannot set a parity on a pseudo-terminal, so it meets only modules without one.
INSTANTIATE_TEST_SUITE_P(
    Masters, KtqSimLine,
    testing::Values(
        LineCase{"Default9600Even", {},
                 {{Peer::Libmodbus, k9600E1, 1, true},
                  {Peer::Mbpoll, k19200E1, 1, false}, // mbpoll's own default speed
                  {Peer::Mbpoll, k9600E1, 1, true}}},
        LineCase{"Odd19200",
                 {"--baud", "19200", "--parity", "odd", "--address", "3"},
                 {{Peer::Mbpoll, k19200O1, 3, true},
                  {Peer::Libmodbus, k9600O1, 3, false},
                  {Peer::Libmodbus, k19200O1, 3, true},
                  {Peer::Mbpoll, k19200E1, 3, false},
                  {Peer::Libmodbus, k19200O1, 3, true}}},
        LineCase{"NoParityTwoStopBits",
                 {"--parity", "none"},
                 {{Peer::Pymodbus, k9600N2, 1, true},
                  {Peer::Mbpoll, k9600N1, 1, false},
                  {Peer::Libmodbus, k9600N2, 1, true}}}),
    [](const auto& info) { return info.param.name; });

TEST(KtqSimProcess, ConfigurationMovesTheModuleToItsNewSettings)
{
#ifndef HAVE_LIBMODBUS
    GTEST_SKIP() << "libmodbus is not installed";
#else
    TempDir runtime;
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish"}, runtime.Path());
    ASSERT_FALSE(sim.Path().empty());
    // Address 7, M1 RTU 19200 odd, M2 RTU 9600 even.
    ASSERT_TRUE(SendConfig(sim, k9600E1, {7, 1, 0x0600, 1920, 1, 0x0400, 960},
                           "address 7, M1 RTU 19200 Odd"))
        << sim.Stderr();
    ASSERT_TRUE(WaitForStderr(sim, "address 1 became address 7, M1 RTU 19200 Odd")) << sim.Stderr();
    RunSteps(sim, {{Peer::Mbpoll, k19200O1, 7, true},
                   {Peer::Libmodbus, k9600E1, 1, false},
                   {Peer::Libmodbus, k19200O1, 7, true}});

    // M1 in ASCII: no RTU answers there any more.
    ASSERT_TRUE(SendConfig(sim, k19200O1, {7, 0, 0x0600, 1920, 1, 0x0400, 960},
                           "address 7, M1 ASCII 19200 Odd"))
        << sim.Stderr();
    ASSERT_TRUE(WaitForStderr(sim, "address 7 became address 7, M1 ASCII")) << sim.Stderr();
    RunSteps(sim, {{Peer::Mbpoll, k19200O1, 7, false}});
    EXPECT_EQ(sim.Stop(), 0);
#endif
}

TEST(KtqSimProcess, ModulesFromAFileAndTheCommandLineShareTheLine)
{
    TempDir runtime;
    const std::string file = runtime.Path() + "/modules";
    std::ofstream(file) << "# a line of three\n"
                           "address=5,baud=19200,parity=odd,values=5,0,0,0,0,0,0,0\n"
                           "address=6, values=6,0,0,0,0,0,0,0   # shares its address\n";
    SimProcess sim(KTQ_SIM_PATH,
                   {"--no-publish", "--modules", file, "--module", "address=6,values=7,0,0,0,0,0,0,0"},
                   runtime.Path());
    ASSERT_FALSE(sim.Path().empty()) << sim.Stderr();
    const Outcome five = Read(Peer::Mbpoll, sim.Path(), 5, k19200O1);
    if (five.available) {
        EXPECT_TRUE(five.answered) << five.detail;
        EXPECT_EQ(five.value, 5.0f);
    }
#ifdef HAVE_LIBMODBUS
    RunSteps(sim, {{Peer::Libmodbus, k9600E1, 5, false}});
    // Both modules at 6 answer on top of each other: a reply whose CRC fails.
    modbus_t* ctx = modbus_new_rtu(sim.Path().c_str(), 9600, 'E', 8, 1);
    ASSERT_NE(ctx, nullptr);
    modbus_set_slave(ctx, 6);
    modbus_set_response_timeout(ctx, 1, 0);
    ASSERT_EQ(modbus_connect(ctx), 0);
    std::uint16_t regs[2] = {};
    EXPECT_EQ(modbus_read_input_registers(ctx, 0, 2, regs), -1);
    EXPECT_EQ(errno, EMBBADCRC) << modbus_strerror(errno);
    modbus_close(ctx);
    modbus_free(ctx);
#endif
    EXPECT_EQ(sim.Stop(), 0);
}

TEST(KtqSimProcess, LineTimeAndDelayNeverHurryAReply)
{
    TempDir runtime;
    SimProcess sim(KTQ_SIM_PATH,
                   {"--no-publish", "--baud", "1200", "--line-time", "--delay", "100"},
                   runtime.Path());
    const int fd = OpenAt(sim.Path(), B1200, 'E');
    ASSERT_GE(fd, 0);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(WriteAll(fd, kRead));
    const Bytes reply = ReadUpTo(fd, 37, 3000);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(reply.size(), 37u);
    EXPECT_TRUE(CrcValid(reply));
    // 100 ms late, then 37 characters of 11 bits at 1200 baud: 339 ms on the wire.
    EXPECT_GE(took, std::chrono::milliseconds(439));
    close(fd);
}

TEST(KtqSimProcess, StrayBytesFollowRepliesAndComeOnAQuietLine)
{
    TempDir runtime;
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--fault", "stray"}, runtime.Path());
    const int fd = OpenRaw(sim.Path());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(WriteAll(fd, kRead));
    const Bytes got = ReadUpTo(fd, 38, 2000);
    ASSERT_EQ(got.size(), 38u) << Hex(got);
    EXPECT_TRUE(CrcValid({got.begin(), got.begin() + 37}));
    EXPECT_EQ(got.back(), 0x00);
    // Nothing asked: one comes anyway within its second.
    EXPECT_EQ(Hex(ReadUpTo(fd, 1, 3000)), "00 ");
    close(fd);
}

// The technician's hands through the control FIFO: the line starts empty, a factory
// module answers once plugged, keeps its new address after a configuration frame, and
// is gone once unplugged by that address.
TEST(KtqSimProcess, ControlFifoPlugsAndUnplugsModules)
{
    TempDir runtime;
    const std::string fifo = runtime.Path() + "/control";
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--control", fifo}, runtime.Path());
    ASSERT_FALSE(sim.Path().empty()) << sim.Stderr();
    const auto tell = [&](const std::string& line) {
        std::ofstream(fifo) << line << "\n";
    };
    const int fd = OpenRaw(sim.Path());
    ASSERT_GE(fd, 0);
    const auto answers = [&](std::uint8_t address) {
        WriteAll(fd, ReadRequest(address, 0, 16));
        return ReadUpTo(fd, 37, 300).size() == 37;
    };
    EXPECT_FALSE(answers(1));
    tell("plug");
    ASSERT_TRUE(WaitForStderr(sim, "plugged KTQ-8I at address 1")) << sim.Stderr();
    EXPECT_TRUE(answers(1));

    ASSERT_TRUE(WriteAll(fd, ConfigFrame({4, 1, 0x0400, 960, 1, 0x0400, 960})));
    ASSERT_TRUE(WaitForStderr(sim, "became address 4")) << sim.Stderr();
    EXPECT_TRUE(answers(4));
    tell("unplug 1");
    ASSERT_TRUE(WaitForStderr(sim, "no module at address 1")) << sim.Stderr();
    tell("unplug 4");
    ASSERT_TRUE(WaitForStderr(sim, "unplugged address 4")) << sim.Stderr();
    EXPECT_FALSE(answers(4));
    close(fd);
    EXPECT_EQ(sim.Stop(), 0);
    struct stat st {};
    EXPECT_NE(lstat(fifo.c_str(), &st), 0) << "the FIFO is removed";
}

// The calibrator's hands through the same FIFO: set values reach the registers, noise
// makes them move within its bounds, and what is no command is answered on the standard
// error without a control byte of its own and without stopping the next line.
TEST(KtqSimProcess, ControlFifoSetsInputsAndAnswersBadLinesReadably)
{
    TempDir runtime;
    const std::string fifo = runtime.Path() + "/control";
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--control", fifo}, runtime.Path());
    ASSERT_FALSE(sim.Path().empty()) << sim.Stderr();
    const auto tell = [&](const std::string& line) { std::ofstream(fifo) << line << "\n"; };
    const int fd = OpenRaw(sim.Path());
    ASSERT_GE(fd, 0);
    const auto channels = [&] {
        WriteAll(fd, kRead);
        const Bytes reply = ReadUpTo(fd, 37, 2000);
        std::array<float, 8> v{};
        for (std::size_t k = 0; reply.size() == 37 && k < 8; ++k) {
            const std::uint8_t* p = &reply[3 + 4 * k];
            v[k] = std::bit_cast<float>(std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                                        std::uint32_t{p[2]} << 8 | p[3]);
        }
        return v;
    };
    tell("plug");
    ASSERT_TRUE(WaitForStderr(sim, "plugged KTQ-8I at address 1")) << sim.Stderr();
    tell("set 1 ai0=12.5,ai3=nan");
    ASSERT_TRUE(WaitForStderr(sim, "set address 1: ai0=12.5 ai3=nan")) << sim.Stderr();
    auto v = channels();
    EXPECT_EQ(v[0], 12.5f);
    EXPECT_TRUE(std::isnan(v[3]));
    EXPECT_EQ(v[1], 8.0f) << "a channel not named keeps its value";

    tell("set 1 ai0=\x1b[31m4");
    tell(std::string(5000, 'z'));
    tell("set 2 ai0=4");
    ASSERT_TRUE(WaitForStderr(sim, "set: no module at address 2")) << sim.Stderr();
    EXPECT_NE(sim.Stderr().find("ai0='\\x1b[31m4' is no number"), std::string::npos) << sim.Stderr();
    EXPECT_EQ(sim.Stderr().find('\x1b'), std::string::npos);
    EXPECT_NE(sim.Stderr().find("1 line(s) longer than 1024 bytes ignored"), std::string::npos) << sim.Stderr();

    tell("set 1 ai0=16,noise=0.05");
    ASSERT_TRUE(WaitForStderr(sim, "ai0=16 noise=0.05")) << sim.Stderr();
    std::set<float> seen;
    for (int i = 0; i < 10; ++i) {
        v = channels();
        EXPECT_NEAR(v[0], 16.0f, 0.0501f);
        seen.insert(v[0]);
    }
    EXPECT_GT(seen.size(), 1u) << "noise makes readings move";
    close(fd);
    EXPECT_EQ(sim.Stop(), 0);
}
