// Plugging and unplugging modules: the engine's hands, the control FIFO's commands, and
// the real simulator taking them from its FIFO while a master reads the line.

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

#include "sim/SimControl.h"
#include "SimEngine.h"

using namespace simtest;
using namespace std::chrono_literals;

namespace {

constexpr std::uint16_t kRtu = 1, kEven = 0x0400;

KtqSimulator::Settings EmptyLine()
{
    KtqSimulator::Settings s;
    s.modules.clear();
    return s;
}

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
    EXPECT_EQ(e.sim.Unplug(1), 1u);
    EXPECT_TRUE(e.Feed(ReadRequest(1, 0, 16)).empty());
    EXPECT_EQ(e.sim.Unplug(1), 0u);
}

TEST(KtqSimulatorPlug, AConfiguredModuleIsUnpluggedByItsNewAddress)
{
    Engine e(EmptyLine());
    e.sim.Plug(At(1));
    e.sim.Plug(At(9)); // a neighbour the frame reaches too: it moves as well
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
    EXPECT_EQ(e.sim.UnplugAll(), 1u);
    EXPECT_FALSE(e.sim.NextDeadline().has_value());
    e.sim.Plug(At(1)); // the next one, fresh: no move is waiting for it
    e.Wait(1s);
    EXPECT_EQ(Hex(e.Feed(ReadRequest(1, 0, 16))), Hex(ExpectedRead(1, 0, 16)));
}

struct CommandCase {
    const char* line;
    bool ok;
    SimControl::Command::Kind kind;
    int address; // the module's (plug) or the one named (unplug)
    std::uint32_t baud;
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

TEST(SimControl, RefusesAPathThatIsNoFifoAndRemovesItsOwn)
{
    TempDir dir;
    const std::string file = dir.Path() + "/file", fifo = dir.Path() + "/fifo";
    std::ofstream(file) << "keep";
    std::string error;
    SimControl control;
    EXPECT_FALSE(control.Open(file, error));
    EXPECT_NE(error.find("not a FIFO"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(file), "keep");

    ASSERT_TRUE(control.Open(fifo, error)) << error;
    // A writer that comes and goes leaves no end of input behind.
    for (const char* text : {"plug\nunp", "lug all\n"}) {
        const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(w, 0);
        ASSERT_EQ(::write(w, text, std::strlen(text)), static_cast<ssize_t>(std::strlen(text)));
        ::close(w);
    }
    EXPECT_EQ(control.ReadLines(), (std::vector<std::string>{"plug", "unplug all"}));
    EXPECT_TRUE(control.ReadLines().empty());
    control.Close();
    struct stat st {};
    EXPECT_NE(::lstat(fifo.c_str(), &st), 0);
}
