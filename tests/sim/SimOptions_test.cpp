// Command-line parsing of ktq-sim.

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "sim/SimOptions.h"

using namespace std::chrono_literals;
using Parity = SimLine::Parity;
using Port = KtqSimulator::Port;
using Mode = KtqSimulator::Mode;

namespace {

// Files the parser may read, by path; any other path cannot be read.
std::map<std::string, std::string> g_files;

bool FakeRead(const std::string& path, std::string& text, std::string& error)
{
    const auto it = g_files.find(path);
    if (it == g_files.end()) {
        error = "cannot read " + path;
        return false;
    }
    text = it->second;
    return true;
}

// Each call overwrites *error, on success too, so text from an earlier call cannot be mistaken for
// the result of this one. Leave the pointer out where only the parsed options matter.
std::optional<SimOptions> Parse(std::vector<std::string> args, std::string* error = nullptr)
{
    std::string text;
    auto o = SimOptions::Parse(args, text, FakeRead);
    if (error)
        *error = text;
    return o;
}

} // namespace

TEST(SimOptions, DefaultsAreAModuleAtAddress1On9600Even)
{
    const auto o = Parse({});
    ASSERT_TRUE(o);
    // An ASSERT, because the next line binds a reference to modules[0], which an empty list would
    // not have.
    ASSERT_EQ(o->engine.modules.size(), 1u);
    const KtqSimulator::Module& m = o->engine.modules[0];
    EXPECT_EQ(m.address, 1);
    EXPECT_EQ(m.type, KtqModule::KTQ_8I);
    EXPECT_FALSE(m.values.has_value());
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // commas inside them would split the macro's arguments.
    EXPECT_EQ(m.m1, (Port{Mode::Rtu, 9600, Parity::Even}));
    EXPECT_EQ(m.delay, 0ms);
    EXPECT_EQ(o->engine.line, SimLine::Module(9600, Parity::Even));
    EXPECT_EQ(o->engine.side, KtqSimulator::Side::M1);
    EXPECT_EQ(o->engine.mismatch, KtqSimulator::Mismatch::Silence);
    EXPECT_FALSE(o->engine.lineTime);
    EXPECT_TRUE(o->engine.halfDuplex) << "once the line is paced, it is half duplex";
    EXPECT_TRUE(o->publish);
    EXPECT_TRUE(o->device.empty());
}

TEST(SimOptions, EveryOptionIsTaken)
{
    // M2 is chosen here because M1 is the default side: only then can the checks below tell the
    // wired port from the untouched one.
    const auto o = Parse({"--address", "247", "--type", "4V4I", "--values",
                          "1,-2.5,3e1,0,nan,inf,0.001,12.345", "--fault", "stray", "--port",
                          "/dev/ttyUSB0", "--baud", "115200", "--parity", "none", "--link",
                          "/tmp/x", "--no-publish", "--verbose", "--delay", "250", "--mismatch",
                          "garbage", "--line-time", "--port-side", "M2", "--full-duplex"});
    ASSERT_TRUE(o);
    const KtqSimulator::Module& m = o->engine.modules.at(0);
    EXPECT_EQ(m.address, 247);
    EXPECT_EQ(m.type, KtqModule::KTQ_4V4I);
    ASSERT_TRUE(m.values.has_value());
    EXPECT_EQ((*m.values)[1], -2.5f);
    EXPECT_EQ((*m.values)[2], 30.0f);
    // NaN is unequal to itself, so EXPECT_EQ could not confirm it.
    EXPECT_TRUE(std::isnan((*m.values)[4]));
    EXPECT_EQ((*m.values)[7], 12.345f);
    EXPECT_EQ(m.fault, KtqSimulator::Fault::Stray);
    EXPECT_EQ(m.delay, 250ms);
    // --baud and --parity are the port the PC is wired to; the other keeps its defaults.
    EXPECT_EQ(m.m2, (Port{Mode::Rtu, 115200, Parity::None}));
    EXPECT_EQ(m.m1, (Port{Mode::Rtu, 9600, Parity::Even}));
    EXPECT_EQ(o->engine.side, KtqSimulator::Side::M2);
    EXPECT_EQ(o->engine.line, SimLine::Module(115200, Parity::None));
    EXPECT_EQ(o->engine.mismatch, KtqSimulator::Mismatch::Garbage);
    EXPECT_TRUE(o->engine.lineTime);
    EXPECT_FALSE(o->engine.halfDuplex);
    EXPECT_EQ(o->device, "/dev/ttyUSB0");
    // One --baud and one --parity show up in three places: the module's wired port, the simulated
    // line, and these top-level settings, where parity has SimPort's own type.
    EXPECT_EQ(o->baud, 115200u);
    EXPECT_EQ(o->parity, SimPort::Parity::None);
    EXPECT_EQ(o->link, "/tmp/x");
    EXPECT_FALSE(o->publish);
    EXPECT_TRUE(o->engine.verbose);
}

TEST(SimOptions, ModuleSpecsTakeEveryFieldAndDefaultToTheSharedOptions)
{
    // The shared --fault and --delay come first, then one module that overrides both and one that
    // names neither. The blank before baud= must be tolerated, and the commas inside values= must
    // not be taken as the start of new fields.
    const auto o = Parse({"--fault", "bad-crc", "--delay", "30", "--module",
                          "address=5, baud=19200,parity=odd,mode=ascii,m2baud=1200,m2parity=none,"
                          "m2mode=rtu,type=4V4I,delay=0,fault=none,values=1,2,3,4,5,6,7,-8.5",
                          "--module", "values=wave,address=6,type=8V"});
    ASSERT_TRUE(o);
    ASSERT_EQ(o->engine.modules.size(), 2u);
    const KtqSimulator::Module& a = o->engine.modules[0];
    EXPECT_EQ(a.address, 5);
    EXPECT_EQ(a.type, KtqModule::KTQ_4V4I);
    EXPECT_EQ(a.m1, (Port{Mode::Ascii, 19200, Parity::Odd}));
    EXPECT_EQ(a.m2, (Port{Mode::Rtu, 1200, Parity::None}));
    // The shared delay is 30 and the shared fault bad-crc, so a spec's explicit 0 and none have to
    // count as given, not as absent.
    EXPECT_EQ(a.delay, 0ms);
    EXPECT_EQ(a.fault, KtqSimulator::Fault::None);
    ASSERT_TRUE(a.values.has_value());
    EXPECT_EQ((*a.values)[0], 1.0f);
    EXPECT_EQ((*a.values)[7], -8.5f);
    const KtqSimulator::Module& b = o->engine.modules[1];
    EXPECT_EQ(b.address, 6);
    EXPECT_EQ(b.type, KtqModule::KTQ_8V);
    // values=wave sets the flag and leaves the list of fixed values unset; the two are
    // alternatives.
    EXPECT_TRUE(b.wave);
    EXPECT_FALSE(b.values.has_value());
    EXPECT_EQ(b.m1, (Port{Mode::Rtu, 9600, Parity::Even}));
    EXPECT_EQ(b.delay, 30ms);
    EXPECT_EQ(b.fault, KtqSimulator::Fault::BadCrc);
    // The line starts where the first module's wired port is, unless told otherwise.
    EXPECT_EQ(o->engine.line, SimLine::Module(19200, Parity::Odd));
    // The options win one by one: --parity replaces the parity of the line, while the speed still
    // comes from the module, giving 19200 with no parity.
    const auto told = Parse({"--module", "address=5,baud=19200", "--parity", "none"});
    ASSERT_TRUE(told);
    EXPECT_EQ(told->engine.line, SimLine::Module(19200, Parity::None));
}

TEST(SimOptions, ModulesFileSkipsCommentsAndSaysWhereAnErrorIs)
{
    // Covers a whole-line comment, a comment after a spec, a blank line, leading blanks and a CRLF
    // ending. The last value is checked below, so a carriage return left on it would show up as a
    // bad number.
    g_files["/etc/line"] = "# two modules\n"
                           "address=3,baud=4800   # the old one\n"
                           "\n"
                           "  address=4,parity=none,values=9,9,9,9,9,9,9,9\r\n";
    g_files["/etc/bad"] = "address=3\n#\naddress=4,speed=9600\n";
    g_files["/etc/empty"] = "# nothing here\n\n";
    const auto o = Parse({"--modules", "/etc/line", "--module", "address=9"});
    ASSERT_TRUE(o);
    // Two modules from the file and one from --module add up in the order of the arguments, so the
    // addresses run 3, 4, 9.
    ASSERT_EQ(o->engine.modules.size(), 3u);
    EXPECT_EQ(o->engine.modules[0].address, 3);
    EXPECT_EQ(o->engine.modules[0].m1.baud, 4800u);
    EXPECT_EQ(o->engine.modules[1].m1.parity, Parity::None);
    EXPECT_EQ((*o->engine.modules[1].values)[7], 9.0f);
    EXPECT_EQ(o->engine.modules[2].address, 9);

    std::string error;
    EXPECT_FALSE(Parse({"--modules", "/etc/bad"}, &error));
    // rfind with position 0 matches only at the very start, so this checks the prefix and leaves
    // the rest of the message open.
    EXPECT_EQ(error.rfind("/etc/bad:3: unknown field 'speed'", 0), 0u) << error;
    EXPECT_FALSE(Parse({"--modules", "/etc/empty"}, &error));
    EXPECT_EQ(error, "--modules: /etc/empty names no module");
    EXPECT_FALSE(Parse({"--modules", "/etc/missing"}, &error));
    // The part after "--modules: " is the text FakeRead produced, so the reader's own reason has
    // to reach the user.
    EXPECT_EQ(error, "--modules: cannot read /etc/missing");
}

TEST(SimOptions, BadArgumentsAreRefusedWithAReason)
{
    // Many rows sit just past a limit: 256 is one above the highest address, 60001 one above the
    // longest delay, and a trailing comma leaves the eighth value empty. "none" is refused for
    // --fault although fault=none is valid in a module spec, where it can undo a shared fault.
    const std::vector<std::vector<std::string>> bad = {
        {"--address", "0"},        {"--address", "256"},    {"--address", "1x"},
        {"--address"},             {"--type", "8X"},        {"--values", "1,2,3"},
        {"--values", "1,2,3,4,5,6,7,8,9"}, {"--values", "1,2,3,4,5,6,7,x"},
        {"--values", "1,2,3,4,5,6,7,"},    {"--fault", "loud"},  {"--fault", "none"},
        {"--baud", "9601"},        {"--baud", "-9600"},     {"--parity", "mark"},
        {"--port", ""},            {"--frobnicate"},
        {"--wave", "--values", "1,2,3,4,5,6,7,8"},
        {"--delay", "-1"},         {"--delay", "60001"},    {"--delay", "1.5"},
        {"--mismatch", "loud"},    {"--port-side", "M3"},   {"--module"},
        // Options of the single module beside a module list.
        {"--module", "address=2", "--address", "3"},
        {"--wave", "--module", "address=2"},
    };
    for (const auto& args : bad) {
        // Declared inside the loop so that each refusal has to supply its own reason.
        std::string error;
        // Only the first argument is printed, so rows that begin with the same option share a
        // label when they fail.
        EXPECT_FALSE(Parse(args, &error)) << args[0];
        EXPECT_FALSE(error.empty()) << args[0];
    }
}

// Numbers in module specs by the one strict reader every input shares; "nan" and "inf"
// stay values an input can play.
TEST(SimOptions, NumbersInSpecsAreReadStrictly)
{
    // Supplies whatever a spec leaves out: the rows without delay= expect the 0 ms that comes from
    // here.
    const KtqSimulator::Module base;
    const struct {
        std::string spec;
        // When false, the loop checks only the error text and never looks at the three fields
        // below, so those rows fill them with zeros.
        bool good;
        std::uint8_t address;
        long delayMs;
        float ai0;
    } cases[] = {
        {"address=5,delay=30,values=1,2,3,4,5,6,7,8", true, 5, 30, 1},
        {"address=005,delay=0,values=-.5,2,3,4,5,6,7,8", true, 5, 0, -0.5f},
        {"address=5,values=1E-01,2,3,4,5,6,7,8", true, 5, 0, 0.1f},
        {"address=5,values=INF,2,3,4,5,6,7,8", true, 5, 0, std::numeric_limits<float>::infinity()},
        {"address=+5", false, 0, 0, 0},                             // changed: was 5
        {"address=5,delay=-0", false, 0, 0, 0},                     // changed: was 0
        {"address=5,delay=+30", false, 0, 0, 0},                    // changed: was 30
        {"address=0x5", false, 0, 0, 0},
        {"address=5,values=+1,2,3,4,5,6,7,8", false, 0, 0, 0},      // changed: was 1
        {"address=5,values=0x1p3,2,3,4,5,6,7,8", false, 0, 0, 0},   // changed: was 8
        {"address=5,values=1e39,2,3,4,5,6,7,8", false, 0, 0, 0},    // changed: was +inf
        {"address=5,values=nan(1),2,3,4,5,6,7,8", false, 0, 0, 0},  // changed: was NaN
        {"address=5,values=1;5,2,3,4,5,6,7,8", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto m = SimOptions::ParseModule(c.spec, base, error);
        // An ASSERT, since a good row is dereferenced further down; it ends the test at the first
        // row whose outcome is wrong.
        ASSERT_EQ(m.has_value(), c.good) << c.spec << ": " << error;
        if (!c.good) {
            EXPECT_NE(error.find("='"), std::string::npos) << error; // names the field and its value
            continue;
        }
        EXPECT_EQ(m->address, c.address) << c.spec;
        EXPECT_EQ(m->delay, std::chrono::milliseconds(c.delayMs)) << c.spec;
        ASSERT_TRUE(m->values) << c.spec;
        // Compared exactly, so 1E-01 has to give the same float as the literal 0.1f. Infinity
        // equals itself and can be a row of the table.
        EXPECT_EQ((*m->values)[0], c.ai0) << c.spec;
    }
    // NaN cannot pass the equality check in the loop, so it is tried here through the single-value
    // reader.
    const auto n = SimOptions::InputValue("nan");
    ASSERT_TRUE(n);
    EXPECT_TRUE(std::isnan(*n));
}

TEST(SimOptions, BadModuleSpecsSayWhatIsWrong)
{
    // Messages are compared whole, so any change of wording, including the lists of allowed
    // choices, has to be made here as well. An empty spec is reported as not being field=value
    // rather than as lacking an address, and a short values list is quoted back with its commas.
    const struct {
        const char* spec;
        const char* error;
    } cases[] = {
        {"baud=9600", "--module: address= is missing"},
        {"", "--module: '' is not field=value"},
        {"5,address=5", "--module: '5' is not field=value"},
        {"address=5,address=6", "--module: address= is given twice"},
        {"address=256", "--module: address='256' is not a number from 1 to 255"},
        {"address=5,baud=9601", "--module: baud='9601' is not one of 1200 2400 4800 9600 19200 "
                                "38400 57600 115200"},
        {"address=5,m2parity=mark", "--module: m2parity='mark' is not none, even or odd"},
        {"address=5,mode=binary", "--module: mode='binary' is not rtu or ascii"},
        {"address=5,values=1,2,3", "--module: values='1,2,3' is not eight numbers separated by "
                                   "commas, or wave"},
        {"address=5,type=8X", "--module: type='8X' is not 8I, 8V or 4V4I"},
        {"address=5,delay=fast", "--module: delay='fast' is not milliseconds from 0 to 60000"},
        {"address=5,fault=loud", "--module: fault='loud' is not none, silent, bad-crc, "
                                 "wrong-address, garbage, split, extra, exception, stray or ignore-config"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(Parse({"--module", c.spec}, &error)) << c.spec;
        EXPECT_EQ(error, c.error) << c.spec;
    }
}
