// Plugging and unplugging modules: the engine's hands, the control FIFO's commands, and
// the real simulator taking them from its FIFO while a master reads the line.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

#include "sim/SimControl.h"
#include "SimEngine.h"

using namespace simtest;
using namespace std::chrono_literals;

namespace {

constexpr std::uint16_t kRtu = 1, kEven = 0x0400;

// Default settings already hold one module, the one Engine::Settings fills in through modules[0],
// so it has to be cleared away for a line with nothing on it.
KtqSimulator::Settings EmptyLine()
{
    KtqSimulator::Settings s;
    s.modules.clear();
    return s;
}

// Carries kValues so that its replies match ExpectedRead without naming the values again.
KtqSimulator::Module At(std::uint8_t address)
{
    KtqSimulator::Module m;
    m.address = address;
    m.values = kValues;
    return m;
}

} // namespace

TEST(KtqSimulatorPlug, AModuleAnswersOnlyWhilePlugged)
{
    Engine e(EmptyLine());
    EXPECT_TRUE(e.Feed(ReadRequest(1, 0, 16)).empty());
    e.sim.Plug(At(1));
    EXPECT_EQ(Hex(e.Feed(ReadRequest(1, 0, 16))), Hex(ExpectedRead(1, 0, 16)));
    // Unplug returns how many modules it removed, so an address nobody has gives 0 rather than an
    // error.
    EXPECT_EQ(e.sim.Unplug(1), 1u);
    EXPECT_TRUE(e.Feed(ReadRequest(1, 0, 16)).empty());
    EXPECT_EQ(e.sim.Unplug(1), 0u);
}

TEST(KtqSimulatorPlug, AConfiguredModuleIsUnpluggedByItsNewAddress)
{
    Engine e(EmptyLine());
    e.sim.Plug(At(1));
    e.sim.Plug(At(9)); // a neighbour the frame reaches too: it moves as well
    // The frame names the new address but not whom it is meant for, so both modules become address
    // 5. That is why unplugging 1 finds none and unplugging 5 removes two.
    e.Feed(ConfigFrame({5, kRtu, kEven, 960, kRtu, kEven, 960}));
    e.Wait(200ms);
    EXPECT_EQ(e.sim.Unplug(1), 0u);
    EXPECT_EQ(e.sim.Unplug(5), 2u);
    EXPECT_TRUE(e.sim.Modules().empty());
}

TEST(KtqSimulatorPlug, UnpluggedBeforeItsMoveTakesTheMoveAlong)
{
    Engine e(EmptyLine());
    e.sim.Plug(At(1));
    e.Feed(ConfigFrame({5, kRtu, kEven, 960, kRtu, kEven, 960}));
    // Comes before the 200 ms are over, so the move is still pending. It has to go with its
    // module, or NextDeadline would still announce it and the next module at address 1 could be
    // carried off to 5.
    EXPECT_EQ(e.sim.UnplugAll(), 1u);
    EXPECT_FALSE(e.sim.NextDeadline().has_value());
    e.sim.Plug(At(1)); // the next one, fresh: no move is waiting for it
    e.Wait(1s);
    EXPECT_EQ(Hex(e.Feed(ReadRequest(1, 0, 16))), Hex(ExpectedRead(1, 0, 16)));
}

struct CommandCase {
    const char* line;
    // When false, only the error text is compared, and kind, address and baud in that row are
    // fillers.
    bool ok;
    SimControl::Command::Kind kind;
    int address; // the module's (plug) or the one named (unplug)
    std::uint32_t baud;
    // A part of the message, looked up with find, so the wording around it may change without
    // breaking the case.
    const char* error;
};

TEST(SimControl, CommandsAreParsedWithTheFactorySettingForWhatIsLeftOut)
{
    using K = SimControl::Command::Kind;
    const CommandCase cases[] = {
        {"plug", true, K::Plug, 1, 9600, ""},
        {"  plug  \r", true, K::Plug, 1, 9600, ""},
        {"plug baud=19200,parity=odd", true, K::Plug, 1, 19200, ""},
        {"plug address=7,type=4V4I,fault=ignore-config", true, K::Plug, 7, 9600, ""},
        {"unplug 12", true, K::Unplug, 12, 0, ""},
        {"unplug all", true, K::UnplugAll, 0, 0, ""},
        {"unplug", false, K::Plug, 0, 0, "not an address from 1 to 255 or all"},
        {"unplug 256", false, K::Plug, 0, 0, "not an address from 1 to 255 or all"},
        {"unplug 3x", false, K::Plug, 0, 0, "not an address from 1 to 255 or all"},
        {"plug baud=1234", false, K::Plug, 0, 0, "baud='1234' is not one of"},
        {"plug colour=red", false, K::Plug, 0, 0, "unknown field 'colour'"},
        {"connect", false, K::Plug, 0, 0, "no command"},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.line);
        std::string error;
        const auto command = SimControl::Parse(c.line, error);
        // Has to be an ASSERT, since the accepted cases go on to dereference the command.
        ASSERT_EQ(command.has_value(), c.ok) << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(command->kind, c.kind);
        if (c.kind == K::Plug) {
            EXPECT_EQ(command->module.address, c.address);
            EXPECT_EQ(command->module.m1.baud, c.baud);
        } else if (c.kind == K::Unplug) {
            EXPECT_EQ(command->address, c.address);
        }
    }
}

struct SetCase {
    const char* line;
    const char* error; // empty: taken
    int address;
    std::array<float, 8> values; // those given; kUnset for the rest
    float noise;                 // kUnset when not given
};
// Marks a channel or noise the command did not give. The parsed optionals are read with
// value_or(kUnset), so absence and value are checked by one comparison; this works as long as no
// case sets -999 itself.
constexpr float kUnset = -999.0f;
constexpr std::array<float, 8> kNone{kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset};

TEST(SimControl, SetTakesChannelsAndNoiseAndRefusesTheRestReadably)
{
    const std::array<float, 8> one{12.5f, kUnset, kUnset, -0.25f, kUnset, kUnset, kUnset, 20.0f};
    // Accepted lines may mix upper and lower case and put spaces around the comma and the equals
    // sign. The comma always separates fields, so ai0=4,5 fails on the field '5' and is not read
    // as a decimal comma. 1e99 is refused because it is beyond the range of a float.
    const SetCase cases[] = {
        {"set 3 ai0=12.5,AI3=-0.25, ai7 = 20", "", 3, one, kUnset},
        {"set 255 noise=0.01", "", 255, kNone, 0.01f},
        {"set 1 ai2=4,noise=0", "", 1, {kUnset, kUnset, 4.0f, kUnset, kUnset, kUnset, kUnset, kUnset}, 0.0f},
        {"set 3", "nothing to set", 0, kNone, kUnset},
        {"set 0 ai0=4", "not an address from 1 to 255", 0, kNone, kUnset},
        {"set ai0=4", "not an address from 1 to 255", 0, kNone, kUnset},
        {"set 3 ai8=4", "'ai8' is no channel", 0, kNone, kUnset},
        {"set 3 ai0=4mA", "ai0='4mA' is no number", 0, kNone, kUnset},
        {"set 3 ai0=", "ai0='' is no number", 0, kNone, kUnset},
        {"set 3 ai0=4,ai0=5", "ai0= is given twice", 0, kNone, kUnset},
        {"set 3 ai0", "'ai0' is not aiN=VALUE", 0, kNone, kUnset},
        {"set 3 noise=-1", "not a number from 0 to 100", 0, kNone, kUnset},
        {"set 3 noise=nan", "not a number from 0 to 100", 0, kNone, kUnset},
        {"set 3 ai0=1e99", "is no number", 0, kNone, kUnset},
        // Numbers by the one strict reader every input shares.
        {"set 03 ai0=.5,ai3=1E-05", "", 3, {0.5f, kUnset, kUnset, 1e-5f, kUnset, kUnset, kUnset, kUnset}, kUnset},
        {"set +3 ai0=4", "not an address from 1 to 255", 0, kNone, kUnset}, // changed: was 3
        {"set 3 ai0=+4", "ai0='+4' is no number", 0, kNone, kUnset},         // changed: was 4
        {"set 3 ai0=0x10", "ai0='0x10' is no number", 0, kNone, kUnset},     // changed: was 16
        {"set 3 ai0=nan(1)", "ai0='nan(1)' is no number", 0, kNone, kUnset}, // changed: was NaN
        {"set 3 ai0=4,5", "'5' is not aiN=VALUE", 0, kNone, kUnset},
        {"set 3 noise=+0.5", "not a number from 0 to 100", 0, kNone, kUnset}, // changed: was 0.5
        // What the operator's terminal is shown holds no control byte.
        {"set 3 ai0=\x1b[2J", "ai0='\\x1b[2J' is no number", 0, kNone, kUnset},
        {"\x07oops", "'\\x07oops' is no command", 0, kNone, kUnset},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.line);
        std::string error;
        const auto command = SimControl::Parse(c.line, error);
        if (*c.error) {
            ASSERT_FALSE(command);
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            // Input quoted in a message must have its control bytes spelled out, ESC as the four
            // characters \x1b. The cast matters where char is signed: a byte from 0x80 up would be
            // negative there and wrongly count as below 0x20.
            for (const char ch : error)
                EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20) << error;
            continue;
        }
        ASSERT_TRUE(command) << error;
        EXPECT_EQ(command->kind, SimControl::Command::Kind::Set);
        EXPECT_EQ(command->address, c.address);
        for (std::size_t k = 0; k < 8; ++k)
            EXPECT_EQ(command->inputs.values[k].value_or(kUnset), c.values[k]) << "ai" << k;
        EXPECT_EQ(command->inputs.noise.value_or(kUnset), c.noise);
    }
    std::string error;
    // Checked apart from the table because NaN is not equal to itself. A channel may be set to NaN
    // or infinity, while noise=nan is refused above.
    const auto special = SimControl::Parse("set 3 ai0=nan,ai1=-inf", error);
    ASSERT_TRUE(special) << error;
    EXPECT_TRUE(std::isnan(*special->inputs.values[0]));
    EXPECT_EQ(*special->inputs.values[1], -std::numeric_limits<float>::infinity());
}

TEST(KtqSimulatorSet, InputsReachTheReadsAndNoiseStaysWithinItsBounds)
{
    Engine e(Engine::Settings());
    // Plugged after the module at address 1, so it has index 1 in the ValuesAt calls below,
    // whereas SetInputs goes by the address 2.
    KtqSimulator::Module wave = At(2);
    wave.wave = true;
    e.sim.Plug(wave);
    std::string error;
    const auto set = SimControl::Parse("set 1 ai1=7.5,ai6=nan", error);
    ASSERT_TRUE(set) << error;
    EXPECT_EQ(SimControl::Apply(*set, e.sim), "set address 1: ai1=7.5 ai6=nan");
    auto expected = kValues;
    expected[1] = 7.5f;
    // The reply is compared as bytes, so NaN can be checked here although comparing it as a float
    // would fail.
    expected[6] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(Hex(e.Feed(ReadRequest(1, 0, 16))), Hex(ExpectedRead(1, 0, 16, expected)));

    // A waving module held by the calibrator stops waving.
    ASSERT_EQ(e.sim.SetInputs(2, SimControl::Parse("set 2 ai0=5", error)->inputs), 1u);
    const auto held = e.sim.ValuesAt(e.now, 1);
    e.Wait(std::chrono::seconds(3));
    // Compares all eight channels after 3 s, so naming ai0 alone must also stop the wave on the
    // other seven.
    EXPECT_EQ(e.sim.ValuesAt(e.now, 1), held);
    EXPECT_EQ(held[0], 5.0f);

    ASSERT_EQ(e.sim.SetInputs(1, SimControl::Parse("set 1 noise=0.01", error)->inputs), 1u);
    bool moved = false;
    // Samples 200 times over 1.4 s. Channel 1 has to stay near 7.5, which shows that setting noise
    // alone keeps the values set before; the bound is a little above 0.01 to allow for float
    // rounding.
    for (int i = 0; i < 200; ++i) {
        e.Wait(std::chrono::milliseconds(7));
        const auto v = e.sim.ValuesAt(e.now, 0);
        EXPECT_NEAR(v[0], kValues[0], 0.0100001f);
        EXPECT_NEAR(v[1], 7.5f, 0.0100001f);
        moved = moved || v[0] != kValues[0];
    }
    EXPECT_TRUE(moved) << "noise makes the readings move";
    EXPECT_EQ(e.sim.SetInputs(9, {}), 0u);
    EXPECT_EQ(SimControl::Apply(*SimControl::Parse("set 9 ai0=1", error), e.sim), "set: no module at address 9");
}

TEST(SimControl, RefusesAPathThatIsNoFifoAndRemovesItsOwn)
{
    TempDir dir;
    const std::string file = dir.Path() + "/file", fifo = dir.Path() + "/fifo";
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // Open sees it.
    std::ofstream(file) << "keep";
    std::string error;
    SimControl control;
    EXPECT_FALSE(control.Open(file, error));
    EXPECT_NE(error.find("not a FIFO"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(file), "keep");

    ASSERT_TRUE(control.Open(fifo, error)) << error;
    // A writer that comes and goes leaves no end of input behind.
    for (const char* text : {"plug\nunp", "lug all\n"}) {
        // Opening a FIFO for writing with O_NONBLOCK fails when nobody has it open for reading, so
        // a valid descriptor also shows that the control still holds its end after the first
        // writer has gone. The text is cut inside a word, and the unfinished "unp" has to wait for
        // "lug all" from the second writer.
        const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(w, 0);
        ASSERT_EQ(::write(w, text, std::strlen(text)), static_cast<ssize_t>(std::strlen(text)));
        ::close(w);
    }
    EXPECT_EQ(control.ReadLines(), (std::vector<std::string>{"plug", "unplug all"}));
    EXPECT_TRUE(control.ReadLines().empty());

    // Lines longer than the bound are dropped whole, ended in one write or never ended for
    // a while; the lines around them still count.
    const auto write = [&](const std::string& text) {
        const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(w, 0);
        for (std::size_t at = 0; at < text.size();) {
            const ssize_t n = ::write(w, text.data() + at, text.size() - at);
            ASSERT_GT(n, 0);
            at += static_cast<std::size_t>(n);
        }
        ::close(w);
    };
    // One byte over the bound, the shortest line that has to be dropped.
    const std::string longLine(SimControl::kMaxLine + 1, 'x');
    write("plug\n" + longLine + "\nunplug 3\n");
    EXPECT_EQ(control.ReadLines(), (std::vector<std::string>{"plug", "unplug 3"}));
    // No newline yet, so the line stays open after its bytes are discarded. The next write begins
    // with the rest of it, which must be dropped up to the newline and not be taken for a command.
    write(std::string(3 * SimControl::kMaxLine, 'y'));
    EXPECT_TRUE(control.ReadLines().empty());
    write("still the same line\nset 1 ai0=4\n");
    EXPECT_EQ(control.ReadLines(), (std::vector<std::string>{"set 1 ai0=4"}));
    // Counts lines, not writes or reads: the x line is one, and the y line is one although it came
    // in two pieces. Taking the count resets it to 0.
    EXPECT_EQ(control.TakeOverlong(), 2u);
    EXPECT_EQ(control.TakeOverlong(), 0u);
    control.Close();
    struct stat st {};
    // Close must have removed the FIFO that Open created; lstat looks at the path itself and fails
    // once nothing is there.
    EXPECT_NE(::lstat(fifo.c_str(), &st), 0);
}
