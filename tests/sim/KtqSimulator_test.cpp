// Protocol engine on a fake clock: framing, replies, configuration and fault shapes.

#include <gtest/gtest.h>

#include <random>

#include "SimEngine.h"

using namespace simtest;
using namespace std::chrono_literals;

namespace {

// A refusal is the slave address, the function with its top bit set, one code byte and the CRC:
// function 0x04 refused with code 2 goes out as 01 84 02 plus CRC.
Bytes Exception(std::uint8_t slave, std::uint8_t function, std::uint8_t code)
{
    return WithCrc({slave, static_cast<std::uint8_t>(function | 0x80), code});
}

// Reads the whole block: 16 registers are eight floats, so a good reply is 3 header bytes, 32 data
// bytes and 2 CRC bytes, the 37 that several tests check by size alone.
const Bytes kRead = ReadRequest(1, 0, 16);

} // namespace

TEST(KtqSimulatorTiming, SilenceIsThreeAndAHalfCharacters)
{
    // A character takes 11 bits on the line, so 3.5 of them are 38.5 bits: 38.5 / 9600 s is 4010.4
    // us, rounded up to 4011. Above 19200 baud the pause is fixed at 1750 us, although 38400 would
    // work out at only 1003.
    EXPECT_EQ(KtqSimulator::Silence(9600), Micros{4011});
    EXPECT_EQ(KtqSimulator::Silence(1200), Micros{32084});
    EXPECT_EQ(KtqSimulator::Silence(19200), Micros{2006});
    EXPECT_EQ(KtqSimulator::Silence(38400), Micros{1750});
    EXPECT_EQ(KtqSimulator::Silence(115200), Micros{1750});
}

TEST(KtqSimulatorRead, FullBlockIsTheDocumentedReply)
{
    // Module 1 with 4, 20, 12.345, 4.024, 9.999, 0, 0, 0: the documented 37 bytes.
    KtqSimulator::Settings s;
    s.modules[0].values = std::array<float, 8>{4.0f, 20.0f, 12.345f, 4.024f, 9.999f, 0, 0, 0};
    Engine e(s);
    // Literal bytes instead of ExpectedRead, so float layout and CRC are checked against something
    // the helpers did not compute. The 23 bytes listed are the header and five floats, high byte
    // first (12.345 is 41 45 85 1F). Growing to 35 adds twelve zero bytes for the last three
    // channels, and the CRC follows.
    Bytes expected{0x01, 0x04, 0x20, 0x40, 0x80, 0x00, 0x00, 0x41, 0xA0, 0x00, 0x00, 0x41, 0x45,
                   0x85, 0x1F, 0x40, 0x80, 0xC4, 0x9C, 0x41, 0x1F, 0xFB, 0xE7};
    expected.resize(35, 0x00);
    expected.push_back(0x8E);
    expected.push_back(0x31);
    EXPECT_EQ(Hex(e.Feed({0x01, 0x04, 0x00, 0x00, 0x00, 0x10, 0xF1, 0xC6})), Hex(expected));
}

struct Window {
    std::uint16_t first, count;
};
// GoogleTest finds this function through the argument's type and prints its text for a failing
// case; without it the parameter would show as raw bytes.
void PrintTo(const Window& w, std::ostream* os)
{
    *os << "start " << w.first << " count " << w.count;
}
class KtqSimulatorReadWindow : public testing::TestWithParam<Window> {};

// Register r holds one half of value r / 2, the high word when r is even, so a window may cut a
// float in two. Start 3, count 5 is the low word of value 1, then values 2 and 3 whole: 10 data
// bytes.
TEST_P(KtqSimulatorReadWindow, AnswersAtOnceWithTheRegistersAsked)
{
    Engine e;
    const auto [first, count] = GetParam();
    // Answered as soon as the eight bytes are in: no waiting for the silence.
    EXPECT_EQ(Hex(e.Feed(ReadRequest(1, first, count))), Hex(ExpectedRead(1, first, count)));
    // One second is far beyond the 4011 us of silence, so a second answer to the same bytes, given
    // when the silence ends, would show here.
    EXPECT_TRUE(e.Wait(1s).empty());
}

INSTANTIATE_TEST_SUITE_P(Windows, KtqSimulatorReadWindow,
                         testing::Values(Window{0, 16}, Window{0, 1}, Window{1, 1}, Window{3, 5},
                                         Window{14, 2}, Window{15, 1}, Window{8, 8}));

struct Refusal {
    // Also becomes the suffix of the test's name, so it has to be unique in the list and made of
    // letters and digits.
    const char* name;
    Bytes request;
    Bytes reply;
    bool needsSilence; // function without a known frame length
};
void PrintTo(const Refusal& r, std::ostream* os)
{
    *os << r.name;
}
class KtqSimulatorException : public testing::TestWithParam<Refusal> {};

// Checks the moment of the reply as well as its bytes. The 5 ms just outlast the silence at 9600
// baud, and whichever result should not hold the reply must be empty, which rules out a reply that
// comes too early, too late or twice.
TEST_P(KtqSimulatorException, AnswersWithTheExceptionCode)
{
    Engine e;
    const Refusal& r = GetParam();
    const Bytes first = e.Feed(r.request);
    const Bytes later = e.Wait(5ms);
    EXPECT_EQ(Hex(r.needsSilence ? later : first), Hex(r.reply));
    EXPECT_TRUE((r.needsSilence ? first : later).empty());
}

// Code 1 refuses the function, code 2 a window not inside registers 0 to 15. HugeStartWraps guards
// the sum: 0xFFFF + 2 is 65537, which is 1 in 16 bits and would pass for a window inside the
// block. WriteMultiple needs no silence because its byte count of 4 gives the length: 7 + 4 + 2 =
// 13 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, KtqSimulatorException,
    testing::Values(
        Refusal{"HoldingRegisters", ReadRequest(1, 0, 16, 0x03), Exception(1, 0x03, 1), false},
        Refusal{"WriteSingle", WithCrc({1, 0x06, 0, 1, 0, 3}), Exception(1, 0x06, 1), false},
        Refusal{"WriteMultiple", WithCrc({1, 0x10, 0, 1, 0, 2, 4, 0, 0x0A, 1, 2}),
                Exception(1, 0x10, 1), false},
        Refusal{"UnknownFunction", WithCrc({1, 0x41, 7, 7}), Exception(1, 0x41, 1), true},
        Refusal{"StartPastEnd", ReadRequest(1, 16, 1), Exception(1, 0x04, 2), false},
        Refusal{"CountTooLarge", ReadRequest(1, 0, 17), Exception(1, 0x04, 2), false},
        Refusal{"WindowCrossesEnd", ReadRequest(1, 15, 2), Exception(1, 0x04, 2), false},
        Refusal{"CountZero", ReadRequest(1, 0, 0), Exception(1, 0x04, 2), false},
        Refusal{"HugeStartWraps", ReadRequest(1, 0xFFFF, 2), Exception(1, 0x04, 2), false}),
    [](const auto& info) { return info.param.name; });

TEST(KtqSimulatorSilent, OtherAddressBroadcastAndBadCrcGetNothing)
{
    Bytes badCrc = kRead;
    // Turns the final C6 into C7; the rest is still a proper read of module 1, so the CRC is the
    // sole reason for the silence.
    badCrc.back() ^= 0x01;
    for (const Bytes& request : {ReadRequest(2, 0, 16), ReadRequest(0, 0, 16), badCrc,
                                 ReadRequest(2, 0, 16, 0x03), WithCrc({0, 0x41, 1})}) {
        Engine e;
        EXPECT_TRUE(e.Feed(request).empty()) << Hex(request);
        EXPECT_TRUE(e.Wait(1s).empty()) << Hex(request);
        // The line is in step again for the next frame.
        EXPECT_EQ(e.Feed(kRead).size(), 37u) << Hex(request);
    }
}

TEST(KtqSimulatorFraming, GarbageBeforeAFrameIsSkipped)
{
    // The garbage runs straight into the request and the reply must come from Feed itself, so no
    // pause helps to find the frame. The hard cases look like frames: 01 10 with byte count FF
    // announces 7 + 255 + 2 = 264 bytes, and waiting for them would swallow the request.
    for (const Bytes& garbage : {Bytes{0x00}, Bytes{0x01, 0x04, 0x00}, Bytes{0xFF, 0xFE, 0x12},
                                 Bytes{0x01, 0x10, 0x00, 0x00, 0x00, 0x40, 0xFF},
                                 Bytes{0x01, 0x04, 0x00, 0x00, 0x00, 0x10, 0xF1, 0xC7}}) {
        Engine e;
        Bytes stream = garbage;
        stream.insert(stream.end(), kRead.begin(), kRead.end());
        EXPECT_EQ(Hex(e.Feed(stream)), Hex(ExpectedRead(1, 0, 16))) << Hex(garbage);
    }
}

TEST(KtqSimulatorFraming, FrameCompletedLaterIsAnsweredOnItsLastByte)
{
    Engine e;
    // Braces around two iterators build a Bytes from that range, here 01 04 00.
    EXPECT_TRUE(e.Feed({kRead.begin(), kRead.begin() + 3}).empty());
    EXPECT_TRUE(e.Wait(1ms).empty());
    // An unfinished frame has to leave a deadline, or a caller that sleeps until NextDeadline
    // would not learn when the silence ends it.
    ASSERT_TRUE(e.sim.NextDeadline().has_value());
    EXPECT_EQ(Hex(e.Feed({kRead.begin() + 3, kRead.end()})), Hex(ExpectedRead(1, 0, 16)));
}

TEST(KtqSimulatorFraming, ByteByByteWithinTheSilence)
{
    Engine e;
    Bytes out;
    // Silence counts from the last byte, not from the start of the frame: the eight bytes are
    // spread over 21 ms, yet no gap is longer than 3 ms. Since out is overwritten on each turn,
    // the comparison sees what the last byte brought.
    for (std::uint8_t b : kRead) {
        out = e.Feed({b});
        e.Wait(3ms);
    }
    EXPECT_EQ(Hex(out), Hex(ExpectedRead(1, 0, 16)));
}

TEST(KtqSimulatorFraming, SilenceInsideAFrameBreaksIt)
{
    Engine e;
    EXPECT_TRUE(e.Feed({kRead.begin(), kRead.begin() + 4}).empty());
    EXPECT_TRUE(e.Wait(5ms).empty());
    // The first half was given up during the 5 ms of quiet, so these four bytes stand alone and
    // complete nothing.
    EXPECT_TRUE(e.Feed({kRead.begin() + 4, kRead.end()}).empty());
    EXPECT_TRUE(e.Wait(5ms).empty());
    // Also when the caller misses the deadline and the rest arrives late.
    Engine late;
    late.Feed({kRead.begin(), kRead.begin() + 4});
    // Moves the clock without calling Advance, so Receive has to see from its own time argument
    // that the silence passed before it adds the new bytes.
    late.now += 10ms;
    EXPECT_TRUE(late.Feed({kRead.begin() + 4, kRead.end()}).empty());
    late.Wait(5ms);
    EXPECT_EQ(Hex(late.Feed(kRead)), Hex(ExpectedRead(1, 0, 16)));
}

TEST(KtqSimulatorFraming, SilenceFollowsTheBaudRate)
{
    KtqSimulator::Settings s = Engine::Settings();
    // A module hears the line only when both have the same settings, so port and line change
    // together. The 20 ms gap is inside the silence at 1200 baud but would break the frame at
    // 9600.
    s.modules[0].m1.baud = 1200;
    s.line = Line(1200, SimLine::Parity::Even); // 32 ms of silence ends a frame
    Engine e(s);
    e.Feed({kRead.begin(), kRead.begin() + 4});
    e.Wait(20ms);
    EXPECT_EQ(e.Feed({kRead.begin() + 4, kRead.end()}).size(), 37u);
}

TEST(KtqSimulatorFraming, BackToBackRequestsGetTwoReplies)
{
    Engine e;
    // One Feed returns both replies joined in the order of the requests: 9 bytes for two
    // registers, then 13 for four.
    Bytes two = ReadRequest(1, 0, 2);
    const Bytes second = ReadRequest(1, 4, 4);
    two.insert(two.end(), second.begin(), second.end());
    Bytes expected = ExpectedRead(1, 0, 2);
    const Bytes expected2 = ExpectedRead(1, 4, 4);
    expected.insert(expected.end(), expected2.begin(), expected2.end());
    EXPECT_EQ(Hex(e.Feed(two)), Hex(expected));
}

TEST(KtqSimulatorFraming, SurvivesAFloodOfRandomBytes)
{
    Engine e;
    // The fixed seed gives the same flood on each run, so a failure can be repeated.
    std::mt19937 random(7);
    // Has to stay a multiple of 4096: the loop below takes its end as i + 4096, which would run
    // past the buffer on a shorter last piece.
    Bytes flood(64 * 1024);
    for (auto& b : flood)
        b = static_cast<std::uint8_t>(random());
    // In pieces, as a port delivers them, then all at once.
    for (std::size_t i = 0; i < flood.size(); i += 4096)
        e.Feed({flood.begin() + i, flood.begin() + i + 4096});
    e.Feed(flood);
    // Lets the silence end any partial frame the flood left behind, so the read starts on a quiet
    // line.
    e.Wait(1s);
    e.Log();
    EXPECT_EQ(Hex(e.Feed(kRead)), Hex(ExpectedRead(1, 0, 16)));
}

// Configuration words: address, then mode, parity and baud code of M1 and of M2.
constexpr std::uint16_t kAscii = 0, kRtu = 1, kNone = 0, kEven = 0x0400, kOdd = 0x0600;

struct MoveCase {
    const char* name;
    // The port the PC is wired to. Its half of the words decides where the module is found after
    // the move.
    KtqSimulator::Side side;
    // Baud words here are the rate divided by ten, 1920 for 19200. The first word must fit in a
    // byte, because the test narrows it to the address.
    std::uint16_t words[7];
    SimLine line; // where the PC finds it afterwards, at address words[0]
    const char* log;
};
void PrintTo(const MoveCase& c, std::ostream* os)
{
    *os << c.name;
}
class KtqSimulatorMove : public testing::TestWithParam<MoveCase> {};

TEST_P(KtqSimulatorMove, TakesItsNewSetUpAfterTheDelayAndOnlyThen)
{
    const MoveCase& c = GetParam();
    const auto address = static_cast<std::uint8_t>(c.words[0]);
    KtqSimulator::Settings s = Engine::Settings();
    s.side = c.side;
    Engine e(s);
    EXPECT_TRUE(e.Feed(ConfigFrame(c.words)).empty());
    // The frame gets no reply; its one effect so far is a move due exactly 200 ms later, which the
    // waits of 199 ms and 1 ms below close in on from both sides.
    EXPECT_EQ(e.sim.NextDeadline(), e.now + 200ms);
    // Until then it is the module it was.
    e.Wait(199ms);
    EXPECT_EQ(Hex(e.Feed(kRead)), Hex(ExpectedRead(1, 0, 16)));
    EXPECT_TRUE(e.Feed(ReadRequest(address, 0, 16)).empty());
    // Throws away what has been logged so far, so the comparison below sees the line of the move
    // alone.
    e.Log();
    e.Wait(1ms);
    EXPECT_EQ(e.Log(), c.log);
    EXPECT_EQ(e.sim.Modules()[0].address, address);
    // The new address at the old settings, and the old address anywhere: nothing.
    EXPECT_TRUE(e.Feed(ReadRequest(address, 0, 16)).empty());
    e.sim.SetLine(c.line);
    EXPECT_TRUE(e.Feed(kRead).empty());
    EXPECT_EQ(Hex(e.Feed(ReadRequest(address, 0, 16))), Hex(ExpectedRead(address, 0, 16)));
    EXPECT_TRUE(e.Wait(1s).empty());
}

// The wired port leaves 9600 8E1 in all three cases. It has to, because the test expects the new
// address to be silent until the line follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, KtqSimulatorMove,
    testing::Values(
        MoveCase{"M1ToOddAt19200", KtqSimulator::Side::M1, {7, kRtu, kOdd, 1920, kRtu, kEven, 960},
                 Line(19200, SimLine::Parity::Odd),
                 "address 1 became address 7, M1 RTU 19200 Odd, M2 RTU 9600 Even\n"},
        MoveCase{"M1ToNoParityAboveTheModbusRange", KtqSimulator::Side::M1,
                 {255, kRtu, kNone, 11520, kAscii, kOdd, 120}, Line(115200, SimLine::Parity::None),
                 "address 1 became address 255, M1 RTU 115200 None, M2 ASCII 1200 Odd\n"},
        // M1 turns to ASCII, which does not matter to a PC on M2.
        MoveCase{"WiredToM2", KtqSimulator::Side::M2, {9, kAscii, kOdd, 1920, kRtu, kNone, 480},
                 Line(4800, SimLine::Parity::None),
                 "address 1 became address 9, M1 ASCII 19200 Odd, M2 RTU 4800 None\n"}),
    [](const auto& info) { return info.param.name; });

TEST(KtqSimulatorConfig, AsciiOnTheWiredPortSilencesRtuUntilAFrameSetsItBack)
{
    Engine e;
    // Only the mode of M1 changes; baud and parity stay as they were, so the silence that follows
    // is due to ASCII alone.
    e.Feed(ConfigFrame({1, kAscii, kEven, 960, kRtu, kEven, 960}));
    e.Wait(200ms);
    EXPECT_TRUE(e.Feed(kRead).empty());
    EXPECT_TRUE(e.Wait(1s).empty());
    // Its own configuration frame still reaches it.
    e.Feed(ConfigFrame({1, kRtu, kEven, 960, kRtu, kEven, 960}));
    e.Wait(200ms);
    EXPECT_EQ(Hex(e.Feed(kRead)), Hex(ExpectedRead(1, 0, 16)));
}

TEST(KtqSimulatorConfig, FrameAtOtherSettingsIsNotHeard)
{
    Engine e;
    e.sim.SetLine(Line(19200, SimLine::Parity::Even));
    e.Feed(ConfigFrame({3, kRtu, kOdd, 1920, kRtu, kEven, 960}));
    // The frame is decoded and logged although no module hears it, but it must not schedule a
    // move, hence no deadline.
    EXPECT_EQ(e.Log(), "address 3, M1 RTU 19200 Odd, M2 RTU 9600 Even\n"
                       "no module heard it: none has its M1 at 19200 8E1\n");
    EXPECT_FALSE(e.sim.NextDeadline().has_value());
    e.Wait(1s);
    e.sim.SetLine(Line(9600, SimLine::Parity::Even));
    EXPECT_EQ(Hex(e.Feed(kRead)), Hex(ExpectedRead(1, 0, 16)));
}

TEST(KtqSimulatorConfig, BadCrcOrUnknownCodeIsLoggedAndIgnored)
{
    Bytes badCrc = ConfigFrame({3, 0, 0x0600, 11520, 1, 0, 5670});
    badCrc[29] ^= 0x40;
    // The log must be exactly the one line given. Codes are matched, not calculated: 5760, which
    // is 57600 divided by ten, is refused. Parity is reported in decimal, 0x0500 as 1280.
    const struct {
        Bytes frame;
        const char* log;
    } cases[] = {
        {badCrc, "ignored: config frame with bad CRC\n"},
        {ConfigFrame({3, 0, 0x0600, 5760, 1, 0, 5670}), "ignored: unknown M1 baud code 5760\n"},
        {ConfigFrame({3, 2, 0x0600, 11520, 1, 0, 5670}), "ignored: unknown M1 mode code 2\n"},
        {ConfigFrame({3, 0, 0x0600, 11520, 1, 0x0500, 5670}),
         "ignored: unknown M2 parity code 1280\n"},
        {ConfigFrame({0, 0, 0x0600, 11520, 1, 0, 5670}), "ignored: address 0 outside 1..255\n"},
    };
    for (const auto& c : cases) {
        Engine e;
        EXPECT_TRUE(e.Feed(c.frame).empty());
        // Outlasts the 200 ms delay, so a frame taken by mistake would have moved the module
        // before its address is checked.
        EXPECT_TRUE(e.Wait(1s).empty());
        EXPECT_EQ(e.Log(), c.log) << Hex(c.frame);
        EXPECT_EQ(e.sim.Modules()[0].address, 1);
        EXPECT_EQ(e.Feed(kRead).size(), 37u);
    }
}

TEST(KtqSimulatorVerbose, LogsFramesInAndOut)
{
    KtqSimulator::Settings s = Engine::Settings();
    s.verbose = true;
    Engine e(s);
    // The leading 00 belongs to no frame and is logged as skipped ahead of it. One register from 0
    // is the high word of 4.0f, hence 40 80 in the reply.
    e.Feed({0x00, 0x01, 0x04, 0x00, 0x00, 0x00, 0x01, 0x31, 0xCA});
    EXPECT_EQ(e.Log(), "skipped 1 byte(s)\nin:  01 04 00 00 00 01 31 CA\n"
                       "out: 01 04 02 40 80 89 50\n");
}

TEST(KtqSimulatorValues, DefaultsFollowTheType)
{
    // Plain Settings, because Engine::Settings would fill in kValues and hide the defaults.
    KtqSimulator::Settings s;
    s.modules[0].type = KtqModule::KTQ_8I;
    Engine e(s);
    const auto values = e.sim.ValuesAt(e.now);
    EXPECT_EQ(values[0], 4.0f);
    EXPECT_EQ(values[5], 12.345f);
}

TEST(KtqSimulatorValues, WaveStaysInRangeAndMoves)
{
    for (auto type : {KtqModule::KTQ_8I, KtqModule::KTQ_8V, KtqModule::KTQ_4V4I}) {
        KtqSimulator::Settings s;
        s.modules[0].type = type;
        s.modules[0].wave = true;
        KtqSimulator sim(s);
        std::array<float, 8> first = sim.ValuesAt(Micros{0});
        bool moved[8] = {};
        // Takes 80 samples over 20 s. A channel counts as moved once a single sample differs from
        // the one at time 0, while the range is checked on each sample.
        for (int ms = 0; ms < 20000; ms += 250) {
            const auto v = sim.ValuesAt(Micros{ms * 1000});
            for (int k = 0; k < 8; ++k) {
                const bool current = KtqModule::UnitOf(type, k) == KtqModule::Unit::mA;
                EXPECT_GE(v[k], current ? 4.0f : 0.0f);
                EXPECT_LE(v[k], current ? 20.0f : 10.0f);
                moved[k] |= v[k] != first[k];
            }
        }
        for (int k = 0; k < 8; ++k)
            EXPECT_TRUE(moved[k]) << "channel " << k;
        // Channels are out of step with one another.
        EXPECT_NE(first[0], first[2]);
    }
}

TEST(KtqSimulatorFault, SilentSendsNothing)
{
    Engine e(Engine::Settings(Fault::Silent));
    EXPECT_TRUE(e.Feed(kRead).empty());
    EXPECT_TRUE(e.Wait(1s).empty());
}

TEST(KtqSimulatorFault, BadCrcFlipsTheLastByte)
{
    Engine e(Engine::Settings(Fault::BadCrc));
    Bytes expected = ExpectedRead(1, 0, 16);
    // Flips all eight bits of the last CRC byte and nothing before it, so a master can notice this
    // fault only by checking the CRC.
    expected.back() ^= 0xFF;
    const Bytes got = e.Feed(kRead);
    EXPECT_EQ(Hex(got), Hex(expected));
    EXPECT_FALSE(CrcValid(got));
}

TEST(KtqSimulatorFault, WrongAddressIsAValidReplyFromTheNextAddress)
{
    Engine e(Engine::Settings(Fault::WrongAddress));
    // The CRC covers the changed address and is valid, which leaves the address itself as the only
    // sign of the fault.
    EXPECT_EQ(Hex(e.Feed(kRead)), Hex(ExpectedRead(2, 0, 16)));
}

TEST(KtqSimulatorFault, GarbageHasTheReplyLengthButNotItsBytes)
{
    Engine e(Engine::Settings(Fault::Garbage));
    const Bytes first = e.Feed(kRead);
    const Bytes second = e.Feed(kRead);
    EXPECT_EQ(first.size(), 37u);
    EXPECT_NE(Hex(first), Hex(ExpectedRead(1, 0, 16)));
    EXPECT_NE(Hex(first), Hex(second));
}

TEST(KtqSimulatorFault, SplitSendsThePiecesWithPauses)
{
    Engine e(Engine::Settings(Fault::Split));
    Bytes got = e.Feed(kRead);
    // The 37 bytes leave as 12, 12 and 13, 16 ms apart. That is longer than the silence at 9600
    // baud, so a master that ends frames on silence would see three fragments.
    EXPECT_EQ(got.size(), 12u);
    EXPECT_EQ(e.sim.NextDeadline(), e.now + 16ms);
    EXPECT_TRUE(e.Wait(15ms).empty());
    const Bytes second = e.Wait(1ms);
    EXPECT_EQ(second.size(), 12u);
    const Bytes third = e.Wait(16ms);
    got.insert(got.end(), second.begin(), second.end());
    got.insert(got.end(), third.begin(), third.end());
    EXPECT_EQ(Hex(got), Hex(ExpectedRead(1, 0, 16)));
    EXPECT_FALSE(e.sim.NextDeadline().has_value());
}

TEST(KtqSimulatorFault, ExtraAppendsBytesAfterAWholeReply)
{
    Engine e(Engine::Settings(Fault::Extra));
    Bytes expected = ExpectedRead(1, 0, 16);
    expected.insert(expected.end(), KtqSimulator::kExtraBytes.begin(),
                    KtqSimulator::kExtraBytes.end());
    EXPECT_EQ(Hex(e.Feed(kRead)), Hex(expected));
}

TEST(KtqSimulatorFault, ExceptionAnswersEveryRequestWithCode4)
{
    Engine e(Engine::Settings(Fault::Exception));
    EXPECT_EQ(Hex(e.Feed(kRead)), Hex(Exception(1, 0x04, 4)));
    // Function 0x03 is otherwise refused with code 1; under this fault code 4 wins.
    EXPECT_EQ(Hex(e.Feed(ReadRequest(1, 0, 16, 0x03))), Hex(Exception(1, 0x03, 4)));
}

TEST(KtqSimulatorFault, FaultsLeaveOtherSlavesAlone)
{
    // Silent is left out because it would pass whatever the address, and Stray has its own check
    // for another slave.
    for (Fault f : {Fault::BadCrc, Fault::WrongAddress, Fault::Garbage, Fault::Split, Fault::Extra,
                    Fault::Exception}) {
        Engine e(Engine::Settings(f));
        EXPECT_TRUE(e.Feed(ReadRequest(5, 0, 16)).empty()) << KtqSimulator::FaultName(f);
        EXPECT_TRUE(e.Wait(1s).empty()) << KtqSimulator::FaultName(f);
    }
}

TEST(KtqSimulatorDelay, RepliesComeTheDelayLateInTheirOrder)
{
    KtqSimulator::Settings s = Engine::Settings();
    s.modules[0].delay = 50ms;
    Engine e(s);
    EXPECT_TRUE(e.Feed(kRead).empty());
    EXPECT_EQ(e.sim.NextDeadline(), e.now + 50ms);
    EXPECT_TRUE(e.Wait(20ms).empty());
    // A second request while the first reply waits is answered 50 ms after it came.
    EXPECT_TRUE(e.Feed(ReadRequest(1, 4, 2)).empty());
    // Counted from the first request, the second comes at 20 ms. The line is quiet at 49, the
    // first reply leaves at 50, the line is quiet again at 69 and the second reply leaves at 70.
    EXPECT_TRUE(e.Wait(29ms).empty());
    EXPECT_EQ(Hex(e.Wait(1ms)), Hex(ExpectedRead(1, 0, 16)));
    EXPECT_TRUE(e.Wait(19ms).empty());
    EXPECT_EQ(Hex(e.Wait(1ms)), Hex(ExpectedRead(1, 4, 2)));
    EXPECT_FALSE(e.sim.NextDeadline().has_value());
}

TEST(KtqSimulatorStray, AByteFollowsEachReplyAndComesOnAQuietLine)
{
    Engine e(Engine::Settings(Fault::Stray));
    // The reply itself is whole and right.
    EXPECT_EQ(Hex(e.Feed(kRead)), Hex(ExpectedRead(1, 0, 16)));
    EXPECT_EQ(e.sim.NextDeadline(), e.now + 5ms);
    EXPECT_TRUE(e.Wait(4ms).empty());
    EXPECT_EQ(Hex(e.Wait(1ms)), "00 ");
    // Then one a second while nothing else happens...
    EXPECT_TRUE(e.Wait(999ms).empty());
    EXPECT_EQ(Hex(e.Wait(1ms)), "00 ");
    EXPECT_EQ(Hex(e.Wait(1s)), "00 ");
    // ...counted from the last byte on the line, even one that made no frame.
    e.Wait(500ms);
    // Restarts the one-second count. Without this byte the next stray one would be due 500 ms from
    // here, inside the 999 ms that must stay empty.
    EXPECT_TRUE(e.Feed({0x01}).empty());
    EXPECT_TRUE(e.Wait(999ms).empty());
    EXPECT_EQ(Hex(e.Wait(1ms)), "00 ");
    // Another slave's request brings no reply and no stray byte after one.
    EXPECT_TRUE(e.Feed(ReadRequest(2, 0, 16)).empty());
    EXPECT_TRUE(e.Wait(999ms).empty());
}
