// The line as the engine sees it: modules answer only at their own settings, several share the
// line, a configuration moves them, bytes can take the time a real line takes.

#include <gtest/gtest.h>

#include "SimEngine.h"

using namespace simtest;
using namespace std::chrono_literals;
using Parity = SimLine::Parity;
using Side = KtqSimulator::Side;
using Mode = KtqSimulator::Mode;
using Port = KtqSimulator::Port;

namespace {

// The request covers sixteen registers, two for each of the eight floats, so a whole reply is 37
// bytes: address, function and byte count, then 32 bytes of data and two of CRC. The byte counts
// and times further down all rest on that length.
const Bytes kRead = ReadRequest(1, 0, 16);
const std::array<float, 8> kOther{1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f, 8.5f};

// Sets only the M1 port; M2, the delay and the fault stay at the defaults of Module, so a test
// that needs them changed does it on the returned copy.
KtqSimulator::Module ModuleAt(std::uint8_t address, std::uint32_t baud, Parity parity,
                              const std::array<float, 8>& values = kValues)
{
    KtqSimulator::Module m;
    m.address = address;
    m.m1 = {Mode::Rtu, baud, parity};
    m.values = values;
    return m;
}

// Everything the PC gets for one request.
Bytes Ask(Engine& e, const Bytes& request)
{
    // Feed returns only what comes out at once. The wait of one second adds delayed or paced bytes
    // and leaves the line quiet before the next request; a 37-byte reply at 9600 takes about 42.4
    // ms.
    Bytes got = e.Feed(request);
    const Bytes later = e.Wait(1s);
    got.insert(got.end(), later.begin(), later.end());
    return got;
}

} // namespace

// What a mismatch gives with --mismatch garbage.
enum class Garbage { Reply, Nothing, Garbled };

// One row serves both mismatch modes, and the two expectations may differ: OddWithTwoStopBits
// stays silent in one mode and gives an intact reply in the other.
struct LineCase {
    const char* name;
    Side side;
    Port m1, m2;
    SimLine line;
    bool answers;    // with silence on a mismatch
    Garbage garbage; // with garbage on a mismatch
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.name;
}
class KtqSimulatorLine : public testing::TestWithParam<LineCase> {};

TEST_P(KtqSimulatorLine, AnswersOnlyAtTheSettingsOfTheWiredPort)
{
    const LineCase& c = GetParam();
    // A new engine for each mode keeps state left by the first pass out of the second.
    for (auto mismatch : {KtqSimulator::Mismatch::Silence, KtqSimulator::Mismatch::Garbage}) {
        KtqSimulator::Settings s = Engine::Settings();
        s.side = c.side;
        s.modules[0].m1 = c.m1;
        s.modules[0].m2 = c.m2;
        s.mismatch = mismatch;
        Engine e(s);
        // This sets the PC's end of the line. The module keeps the settings given above, so the
        // two can disagree.
        e.sim.SetLine(c.line);
        const Bytes got = Ask(e, kRead);
        const Garbage expected = mismatch == KtqSimulator::Mismatch::Silence
                                     ? (c.answers ? Garbage::Reply : Garbage::Nothing)
                                     : c.garbage;
        const char* mode = mismatch == KtqSimulator::Mismatch::Silence ? "silence" : "garbage";
        switch (expected) {
        case Garbage::Reply:
            EXPECT_EQ(Hex(got), Hex(ExpectedRead(1, 0, 16))) << mode;
            break;
        case Garbage::Nothing:
            EXPECT_TRUE(got.empty()) << mode << ": " << Hex(got);
            break;
        // What the garbled bytes are is left open: something must arrive, and it must not pass as
        // a frame.
        case Garbage::Garbled:
            EXPECT_FALSE(got.empty()) << mode;
            EXPECT_FALSE(CrcValid(got)) << mode << ": " << Hex(got);
            break;
        }
        // Another address stays quiet whatever the settings.
        EXPECT_TRUE(Ask(e, ReadRequest(2, 0, 16)).empty()) << mode;
    }
}

// Cases wired to M1 leave M2 at its default. The two WiredToM2 cases give the ports different
// settings, so a line matching M1 must still count as a mismatch. An ASCII port and a speed of 0
// give nothing even in garbage mode. The lambda turns each name into part of the test name, so
// names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, KtqSimulatorLine,
    testing::Values(
        LineCase{"SameSettings", Side::M1, {Mode::Rtu, 9600, Parity::Even}, {},
                 Line(9600, Parity::Even), true, Garbage::Reply},
        LineCase{"OtherBaud", Side::M1, {Mode::Rtu, 9600, Parity::Even}, {},
                 Line(19200, Parity::Even), false, Garbage::Garbled},
        LineCase{"OddForEven", Side::M1, {Mode::Rtu, 9600, Parity::Even}, {},
                 Line(9600, Parity::Odd), false, Garbage::Garbled},
        LineCase{"NoParityTwoStopBits", Side::M1, {Mode::Rtu, 2400, Parity::None}, {},
                 Line(2400, Parity::None), true, Garbage::Reply},
        LineCase{"EvenForNoParity", Side::M1, {Mode::Rtu, 9600, Parity::None}, {},
                 Line(9600, Parity::Even), false, Garbage::Garbled},
        // A receiver checks only the first stop bit: a second one it expects goes unnoticed.
        LineCase{"OddWithTwoStopBits", Side::M1, {Mode::Rtu, 9600, Parity::Odd}, {},
                 SimLine{9600, Parity::Odd, 2}, false, Garbage::Reply},
        LineCase{"SpeedNoModuleHas", Side::M1, {Mode::Rtu, 9600, Parity::Even}, {},
                 SimLine{0, Parity::Even, 1}, false, Garbage::Nothing},
        LineCase{"AsciiPort", Side::M1, {Mode::Ascii, 9600, Parity::Even}, {},
                 Line(9600, Parity::Even), false, Garbage::Nothing},
        LineCase{"WiredToM2", Side::M2, {Mode::Ascii, 9600, Parity::Even},
                 {Mode::Rtu, 19200, Parity::Odd}, Line(19200, Parity::Odd), true, Garbage::Reply},
        LineCase{"WiredToM2AtM1Settings", Side::M2, {Mode::Rtu, 9600, Parity::Even},
                 {Mode::Rtu, 19200, Parity::Odd}, Line(9600, Parity::Even), false,
                 Garbage::Garbled}),
    [](const auto& info) { return info.param.name; });

TEST(KtqSimulatorModules, ASearchFindsEachModuleAtItsOwnSettings)
{
    KtqSimulator::Settings s;
    s.modules = {ModuleAt(5, 19200, Parity::Odd), ModuleAt(6, 9600, Parity::Even, kOther),
                 ModuleAt(200, 9600, Parity::None)};
    Engine e(s);
    // The last search pairs the speed of module 5 with the parity of module 6. No module has both,
    // so it must find none: speed and parity have to match together.
    const struct {
        SimLine line;
        std::vector<int> found;
    } searches[] = {{Line(19200, Parity::Odd), {5}},
                    {Line(9600, Parity::Even), {6}},
                    {Line(9600, Parity::None), {200}},
                    {Line(19200, Parity::Even), {}}};
    for (const auto& search : searches) {
        e.sim.SetLine(search.line);
        std::vector<int> found;
        // 1 to 247 are the addresses Modbus allows a single device. Going upwards also gives the
        // found list the order in which the expected ones are written.
        for (int address = 1; address <= 247; ++address) {
            const Bytes reply = e.Feed(ReadRequest(static_cast<std::uint8_t>(address), 0, 16));
            if (reply.empty())
                continue;
            // Any bytes count as a find, and the whole reply is then compared, so an answer
            // carrying another module's values fails too.
            found.push_back(address);
            EXPECT_EQ(Hex(reply), Hex(ExpectedRead(static_cast<std::uint8_t>(address), 0, 16,
                                                   address == 6 ? kOther : kValues)));
        }
        EXPECT_EQ(found, search.found) << search.line.Text();
    }
}

TEST(KtqSimulatorModules, ConfigurationMovesOnlyTheModulesThatHearIt)
{
    KtqSimulator::Settings s;
    s.modules = {ModuleAt(5, 19200, Parity::Odd), ModuleAt(6, 9600, Parity::Even),
                 ModuleAt(7, 9600, Parity::Even)};
    s.modules.push_back(ModuleAt(8, 9600, Parity::Even));
    // This module shares the line settings of 6 and 7, so only its fault can keep it from moving.
    s.modules.back().fault = KtqSimulator::Fault::IgnoreConfig;
    Engine e(s);
    // Modules 6 and 7 both take address 9 at 4800 8N2 (and now collide there); module 8
    // hears the frame but ignores it.
    e.Feed(ConfigFrame({9, 1, 0, 480, 1, 0x0400, 960}));
    // The configuration needs time to take effect, so the modules are read only after this wait.
    e.Wait(200ms);
    const auto& modules = e.sim.Modules();
    EXPECT_EQ(modules[0].address, 5);
    EXPECT_EQ(modules[0].m1, (Port{Mode::Rtu, 19200, Parity::Odd}));
    // The 480 in the frame shows up as 4800 baud on M1, while M2 ends at 9600 Even.
    for (int k : {1, 2}) {
        EXPECT_EQ(modules[k].address, 9);
        EXPECT_EQ(modules[k].m1, (Port{Mode::Rtu, 4800, Parity::None}));
        EXPECT_EQ(modules[k].m2, (Port{Mode::Rtu, 9600, Parity::Even}));
    }
    EXPECT_EQ(modules[3].address, 8);
    EXPECT_EQ(modules[3].m1, (Port{Mode::Rtu, 9600, Parity::Even}));
}

// OneReply means the first module's reply arrives intact. Spoilt means a reply of the usual length
// and header whose CRC fails.
enum class Heard { OneReply, Spoilt };
struct CollisionCase {
    const char* name;
    KtqSimulator::Module second; // beside ModuleAt(1, 9600, Even) with kValues
    Heard heard;
    bool lineTime = false;
};
void PrintTo(const CollisionCase& c, std::ostream* os)
{
    *os << c.name;
}
class KtqSimulatorCollision : public testing::TestWithParam<CollisionCase> {};

TEST_P(KtqSimulatorCollision, TwoModulesAtOneAddress)
{
    const CollisionCase& c = GetParam();
    KtqSimulator::Settings s;
    s.modules = {ModuleAt(1, 9600, Parity::Even), c.second};
    s.lineTime = c.lineTime;
    Engine e(s);
    const Bytes got = Ask(e, kRead);
    const Bytes first = ExpectedRead(1, 0, 16);
    switch (c.heard) {
    case Heard::OneReply:
        EXPECT_EQ(Hex(got), Hex(first));
        break;
    case Heard::Spoilt:
        // Overlapping replies merge into the length of one, they don't add up. The assertion also
        // stops the test before the next line reads three bytes from a shorter result.
        ASSERT_EQ(got.size(), first.size()) << Hex(got);
        // Address, function and byte count are equal in both replies and must survive, so the
        // damage has to lie after them.
        EXPECT_EQ(Hex({got.begin(), got.begin() + 3}), Hex({first.begin(), first.begin() + 3}));
        EXPECT_FALSE(CrcValid(got)) << Hex(got);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KtqSimulatorCollision,
    testing::Values(
        // Two drivers never start on one bit edge: even equal replies come out spoilt.
        CollisionCase{"SameValues", ModuleAt(1, 9600, Parity::Even), Heard::Spoilt},
        CollisionCase{"SameValuesAtLineTime", ModuleAt(1, 9600, Parity::Even), Heard::Spoilt, true},
        CollisionCase{"OtherValues", ModuleAt(1, 9600, Parity::Even, kOther), Heard::Spoilt},
        CollisionCase{"OtherSettings", ModuleAt(1, 19200, Parity::Even, kOther), Heard::OneReply},
        CollisionCase{"OneAnswersLater",
                      [] {
                          auto m = ModuleAt(1, 9600, Parity::Even, kOther);
                          // At 9600 the first reply would fill the line for about 42.4 ms, so an
                          // answer starting 20 ms later still falls inside it.
                          m.delay = 20ms;
                          return m;
                      }(),
                      Heard::Spoilt}),
    [](const auto& info) { return info.param.name; });

struct PaceCase {
    const char* name;
    SimLine line;
    // Both times are rounded up from the exact total, not summed from rounded characters: 37 x 11
    // bits at 9600 is 42395.8 us, so 42396, where 37 x 1146 would give 42402.
    Micros firstByte, wholeReply; // after the request, for the 37-byte reply
};
void PrintTo(const PaceCase& c, std::ostream* os)
{
    *os << c.name;
}
class KtqSimulatorLineTime : public testing::TestWithParam<PaceCase> {};

TEST_P(KtqSimulatorLineTime, EachByteComesWhenItsLastBitWould)
{
    const PaceCase& c = GetParam();
    KtqSimulator::Settings s = Engine::Settings();
    // The module follows the line of the case, otherwise it would not hear the request.
    s.modules[0].m1 = {Mode::Rtu, c.line.baud, c.line.parity};
    s.line = c.line;
    s.lineTime = true;
    Engine e(s);
    EXPECT_TRUE(e.Feed(kRead).empty());
    // Four waits pin both ends to the microsecond. At 9600 they are 1145, 1, 41249 and 1 us, 42396
    // in all, and must bring 0, 1, 35 and 1 bytes.
    EXPECT_TRUE(e.Wait(c.firstByte - 1us).empty());
    Bytes got = e.Wait(1us);
    EXPECT_EQ(got.size(), 1u);
    const Bytes middle = e.Wait(c.wholeReply - c.firstByte - 1us);
    EXPECT_EQ(middle.size(), 35u);
    const Bytes last = e.Wait(1us);
    EXPECT_EQ(last.size(), 1u);
    got.insert(got.end(), middle.begin(), middle.end());
    got.insert(got.end(), last.begin(), last.end());
    EXPECT_EQ(Hex(got), Hex(ExpectedRead(1, 0, 16)));
    // With the last byte out, nothing may remain scheduled.
    EXPECT_FALSE(e.sim.NextDeadline().has_value());
}

// 11 bits a character: 1145.8 us at 9600, 9166.7 us at 1200, 95.5 us at 115200.
INSTANTIATE_TEST_SUITE_P(
    Rates, KtqSimulatorLineTime,
    testing::Values(PaceCase{"At9600Even", Line(9600, Parity::Even), 1146us, 42396us},
                    PaceCase{"At1200None", Line(1200, Parity::None), 9167us, 339167us},
                    PaceCase{"At115200Odd", Line(115200, Parity::Odd), 96us, 3533us}),
    [](const auto& info) { return info.param.name; });

// One pair of wires both ways: a request that comes while a reply is on the wire meets it.
TEST(KtqSimulatorHalfDuplex, ARequestDuringAReplySpoilsItAndIsLost)
{
    const Bytes other = ReadRequest(2, 0, 16);
    KtqSimulator::Settings s = Engine::Settings();
    // A copy of the first module, so both hear the same line and send the same values; only the
    // address tells their replies apart.
    s.modules.push_back(s.modules[0]);
    s.modules[1].address = 2;
    s.lineTime = true;
    s.verbose = true;
    for (const bool halfDuplex : {true, false}) {
        s.halfDuplex = halfDuplex;
        Engine e(s);
        Bytes got = e.Feed(kRead);
        // Ten characters of the reply are out (1145.8 us each at 9600), the eleventh on its way.
        const Bytes start = e.Wait(11500us);
        ASSERT_EQ(start.size(), 10u);
        got.insert(got.end(), start.begin(), start.end());
        const Bytes also = e.Feed(other);
        got.insert(got.end(), also.begin(), also.end());
        const Bytes rest = e.Wait(1s);
        got.insert(got.end(), rest.begin(), rest.end());
        const Bytes reply = ExpectedRead(1, 0, 16);
        if (!halfDuplex) {
            // The second reply follows the first whole, with no bytes mixed in.
            EXPECT_EQ(Hex(got), Hex(reply) + Hex(ExpectedRead(2, 0, 16))) << "full duplex: both answered";
            continue;
        }
        // Spoilt bytes are changed, not dropped, so the length stays at 37, and no second reply is
        // added.
        ASSERT_EQ(got.size(), reply.size()) << "the request to address 2 is lost: " << Hex(got);
        // The first ten bytes had already arrived and can't change; the damage must show among the
        // other 27.
        EXPECT_EQ(Hex({got.begin(), got.begin() + 10}), Hex({reply.begin(), reply.begin() + 10}));
        EXPECT_NE(Hex({got.begin() + 10, got.end()}), Hex({reply.begin() + 10, reply.end()}));
        EXPECT_NE(e.Log().find("collision"), std::string::npos);
    }

    // A request that comes while the module is still turning round is heard.
    s.halfDuplex = true;
    // Only address 1 gets the delay, as the copy was made earlier. The second request comes at 20
    // ms, before the reply due at 50 ms, so the wires are still idle. The replies are expected in
    // the order of the requests.
    s.modules[0].delay = 50ms;
    Engine e(s);
    EXPECT_TRUE(e.Feed(kRead).empty());
    EXPECT_TRUE(e.Wait(20ms).empty());
    EXPECT_TRUE(e.Feed(other).empty());
    // Both answer, whole, one after the other.
    EXPECT_EQ(Hex(e.Wait(1s)), Hex(ExpectedRead(1, 0, 16)) + Hex(ExpectedRead(2, 0, 16)));
}
