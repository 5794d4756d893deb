// The bridge's configuration: the INI file and the options together, what a good file
// gives, and for a bad one a message that names the file, the line and the key.

#include "bridge/BridgeConfig.h"

#include "lang/ProgramText.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

namespace {

// Files by path, for the parser's reader.
std::map<std::string, std::string> g_files;

// Takes the place of the disk for FromArgs: a path missing from g_files fails, and the reason put
// in `why` comes back in the parser's message, as in "none.conf: cannot be read". The map is
// shared by all tests, so each one fills it before it parses.
std::optional<std::string> Read(const std::string& path, std::string& why)
{
    const auto it = g_files.find(path);
    if (it == g_files.end()) {
        why = "cannot be read";
        return std::nullopt;
    }
    return it->second;
}

// The fixed "pc7" is the host name that goes into the default client id, so that
// "dalvex-bridge-pc7" can be expected on whatever machine the test runs.
BridgeConfig::Parsed Parse(const std::vector<std::string>& args)
{
    return BridgeConfig::FromArgs(args, Read, "pc7");
}

const char* const kGood = R"(# the plant's hall A
[broker]
url = mqtts://broker.plant:8884
ca_file = /etc/ssl/plant-ca.pem
user = bridge
password = s3cret
client_id = hall-a
prefix = plant/dalvex
discovery = on
discovery_prefix = ha

[line Hall A]
port = /dev/ttyUSB0
baud = 19200
parity = none
period = 2.5
channels = maps/hall-a.csv
module = address=3, type=4V4I, name=Pump 1
module = address=4, timeout=300

; a gateway
[line east]
port = tcp://10.0.0.5:4001
module = address=1,type=ktq-8v
)";

} // namespace

// Compares every setting of the file with what the parser keeps, first for a line that sets all
// its keys, then for one that relies on the defaults.
TEST(BridgeConfig, AGoodFileGivesEverySetting)
{
    g_files = {{"/etc/b.conf", kGood}};
    const auto p = Parse({"--config", "/etc/b.conf"});
    ASSERT_EQ(p.action, BridgeConfig::Parsed::Action::Run) << p.error;
    const BridgeConfig& c = *p.config;
    EXPECT_TRUE(c.broker.tls);
    EXPECT_EQ(c.broker.host, "broker.plant");
    EXPECT_EQ(c.broker.port, 8884);
    EXPECT_EQ(c.broker.caFile, "/etc/ssl/plant-ca.pem");
    EXPECT_EQ(c.broker.user, "bridge");
    EXPECT_EQ(c.broker.password, "s3cret");
    EXPECT_EQ(c.broker.clientId, "hall-a");
    EXPECT_EQ(c.prefix, "plant/dalvex");
    EXPECT_TRUE(c.discovery);
    EXPECT_EQ(c.discoveryPrefix, "ha");
    // An assertion that stops the test, since the lines are indexed right after it.
    ASSERT_EQ(c.lines.size(), 2u);
    const BridgeLine& a = c.lines[0];
    EXPECT_EQ(a.name, "Hall A");
    EXPECT_EQ(a.port, "/dev/ttyUSB0");
    // Rates are kept as an index, not as the number in the file: 9600 gives 3, 19200 gives 4 and
    // 115200 gives 7 in these tests.
    EXPECT_EQ(a.baud, 4); // 19200
    EXPECT_EQ(a.parity, 0);
    EXPECT_DOUBLE_EQ(a.period, 2.5);
    EXPECT_EQ(a.channels, "/etc/maps/hall-a.csv"); // beside the file, not the service's folder
    EXPECT_EQ(a.channelsPlace, "/etc/b.conf:17");
    EXPECT_TRUE(a.map.Empty()); // read only by LoadChannels
    ASSERT_EQ(a.modules.size(), 2u);
    EXPECT_EQ(a.modules[0].address, 3);
    // Types are kept as numbers too: "4V4I" gives 2, "ktq-8v" gives 1 even in lower case and with
    // its prefix, and a module without a type gives 0.
    EXPECT_EQ(a.modules[0].type, 2);
    EXPECT_EQ(a.modules[0].name, "Pump 1");
    EXPECT_EQ(a.modules[1].type, 0);
    EXPECT_EQ(a.modules[1].name, "");
    // A module without a timeout of its own keeps a value that tests false, which tells it apart
    // from one with a deadline.
    EXPECT_FALSE(a.modules[0].timeoutMs);
    EXPECT_EQ(a.modules[1].timeoutMs, 300); // a regularly late module's own deadline
    const BridgeLine& e = c.lines[1];
    EXPECT_EQ(e.baud, 3); // the factory's 9600 even
    EXPECT_EQ(e.parity, 1);
    EXPECT_DOUBLE_EQ(e.period, 1.0);
    EXPECT_EQ(e.modules[0].type, 1);
}

// Three parses in turn: options alone, options over a file, and no arguments at all. `p` is
// reused, so every expectation belongs to the parse just above it.
TEST(BridgeConfig, OptionsAloneBridgeOneLineAndAddToAFile)
{
    // With no files to be had, an attempt to read one would fail with "cannot be read" and not
    // give Check.
    g_files = {};
    auto p = Parse({"--broker", "mqtt://[::1]", "--line", "name=l1,port=ttyUSB1,baud=115200,period=0.5,channels=m.csv",
                    "--module", "line=l1,address=9,name=x", "--discovery", "--check"});
    ASSERT_EQ(p.action, BridgeConfig::Parsed::Action::Check) << p.error;
    EXPECT_TRUE(p.file.empty()); // no file read: the default one is only for runs without lines
    // The brackets of an IPv6 address belong to the URL and are dropped from the host; the port
    // left out becomes 1883 for mqtt.
    EXPECT_EQ(p.config->broker.host, "::1");
    EXPECT_EQ(p.config->broker.port, 1883);
    EXPECT_EQ(p.config->broker.clientId, "dalvex-bridge-pc7");
    // `--discovery` works with or without a value. Here the next argument is `--check`, which is
    // not taken as the prefix, so the default one applies; further down `--discovery=hd` sets it.
    EXPECT_EQ(p.config->discoveryPrefix, "homeassistant");
    EXPECT_EQ(p.config->lines[0].baud, 7);
    // A path given by option stays as it was typed, whereas one in the file is resolved against
    // the file's folder.
    EXPECT_EQ(p.config->lines[0].channels, "m.csv");
    EXPECT_EQ(p.config->lines[0].modules[0].address, 9);

    // Options win over the file's broker settings; lines and modules join the file's.
    g_files = {{"/etc/b.conf", kGood}};
    // Both ways of writing a value are mixed here, `--key=value` and `--key value`, and must give
    // the same result.
    p = Parse({"--config=/etc/b.conf", "--broker=mqtt://other", "--prefix", "p", "--client-id", "c",
               "--discovery=hd", "--line", "name=west,port=ttyS0", "--module", "line=west,address=2",
               "--module", "line=east,address=2"});
    ASSERT_EQ(p.action, BridgeConfig::Parsed::Action::Run) << p.error;
    // The file says mqtts and the option mqtt: the option's URL replaces the scheme along with the
    // host, so TLS goes off.
    EXPECT_FALSE(p.config->broker.tls);
    EXPECT_EQ(p.config->broker.host, "other");
    EXPECT_EQ(p.config->prefix, "p");
    EXPECT_EQ(p.config->broker.clientId, "c");
    EXPECT_EQ(p.config->discoveryPrefix, "hd");
    // The file's two lines keep their places and the option's line is appended, which puts "west"
    // at index 2. The module for "east" joins the one the file gave that line, making two.
    ASSERT_EQ(p.config->lines.size(), 3u);
    EXPECT_EQ(p.config->lines[1].modules.size(), 2u);
    EXPECT_EQ(p.config->lines[2].name, "west");

    // Without a file or a line, the service's own file.
    g_files = {{BridgeConfig::kDefaultFile, kGood}};
    // No file and no line among the arguments is what makes the parser turn to kDefaultFile, and
    // `file` then tells which one was read.
    p = Parse({});
    EXPECT_EQ(p.action, BridgeConfig::Parsed::Action::Run) << p.error;
    EXPECT_EQ(p.file, BridgeConfig::kDefaultFile);
}

// A bad file: the message starts with FILE:LINE and names the key.
TEST(BridgeConfig, ABadFileIsNamedByLineAndKey)
{
    const std::string head = "[broker]\nurl = mqtt://h\n[line a]\nport = ttyS0\n";
    // Several of these texts have no broker or no modules, yet the message is about the bad key: a
    // mistake in the text is reported before anything missing. The "C1 control" bytes are
    // well-formed UTF-8, so they get past the encoding check and are refused as a control
    // character.
    const struct {
        const char* what;
        std::string text;
        std::string says; // the start of the message after "b.conf:"
    } cases[] = {
        {"unknown key", head + "bauds = 9600\n", "5: bauds: unknown key"},
        {"baud", head + "baud = 9601\n", "5: baud: '9601' is no baud rate"},
        {"parity", head + "parity = mark\n", "5: parity: 'mark' is no parity"},
        {"gateway", "[line a]\nport = tcp://10.0.0.5\n", "2: port: tcp://10.0.0.5"},
        {"gateway port", "[line a]\nport = modbus-tcp://h:99999\n", "2: port: modbus-tcp://h:99999"},
        {"period too short", head + "period = 0.01\n", "5: period: '0.01'"},
        {"period not a number", head + "period = 1s\n", "5: period: '1s'"},
        {"module address", head + "module = address=256\n", "5: module: address: '256'"},
        {"module without address", head + "module = type=8I\n", "5: module: address: missing"},
        {"module type", head + "module = address=1,type=9X\n", "5: module: type: '9X'"},
        {"module timeout", head + "module = address=1,timeout=5\n", "5: module: timeout: '5'"},
        {"module field", head + "module = address=1,colour=red\n", "5: module: colour: unknown field"},
        {"broker url", "[broker]\nurl = http://h\n", "2: url: 'http://h' is no broker URL"},
        {"broker port", "[broker]\nurl = mqtt://h:70000\n", "2: url:"},
        {"discovery", "[broker]\n\ndiscovery = maybe\n", "3: discovery: 'maybe'"},
        {"client id", "[broker]\nclient_id = a/b\n", "2: client_id:"},
        {"outside a section", "url = mqtt://h\n", "1: url: outside a section"},
        {"section", "[lines]\n", "1: 'lines' is no section"},
        {"no equals", head + "baud 9600\n", "5: baud: no '='"},
        {"channels", head + "channels =\n", "5: channels: give the channel map's file"},
        {"twice", head + "module = address=1\n[line A]\n", "6: line: 'A' is given twice (first at b.conf:3)"},
        {"key twice", head + "port = ttyS1\n", "5: port: given twice (first at line 4)"},
        {"module name", head + "module = address=1,name=a\tb\n", "5: module: name: holds a control character"},
        {"line name", "[line a\x7f]\n", "1: line: the name holds a control character"},
        {"not UTF-8", "[broker]\nprefix = \xff\n", "2: prefix: holds bytes that are no UTF-8"},
        {"C1 control", "[broker]\nclient_id = a\xc2\x9b\n", "2: client_id: holds a control character"},
    };
    for (const auto& c : cases) {
        g_files = {{"b.conf", c.text}};
        const auto p = Parse({"--config", "b.conf"});
        EXPECT_EQ(p.action, BridgeConfig::Parsed::Action::Failed) << c.what;
        // rfind with position 0 can match at the very start alone, so this is a "starts with"
        // test; the wording after the expected part stays free.
        EXPECT_EQ(p.error.rfind("b.conf:" + c.says, 0), 0u) << c.what << ": " << p.error;
    }
}

// What is missing is only known once the file and the options are read whole.
TEST(BridgeConfig, AnIncompleteConfigurationSaysWhatIsMissing)
{
    // Names clash by the form they take in ids, with spaces turned into underscores and case
    // ignored for modules, as "P 1" and "p_1" do. In "one id for two", line "a b" with module
    // "c-d" and line "a" with module "b c-d" both come to dalvex_a_b_c-d, although neither the
    // lines nor the modules share a name.
    const struct {
        const char* what;
        // The contents of b.conf; when empty, no `--config` is added and the case runs on its own
        // arguments.
        std::string text;
        std::vector<std::string> args;
        // The start of the whole message, with its source: a place such as "b.conf:6", or the
        // option that brought the mistake in.
        std::string says;
    } cases[] = {
        {"no file", "", {"--config", "none.conf"}, "none.conf: cannot be read"},
        {"no broker", "[line a]\nport=x\nmodule=address=1\n", {}, "b.conf: no broker"},
        {"no lines", "[broker]\nurl=mqtt://h\n", {}, "b.conf: no lines"},
        {"line without modules", "[broker]\nurl=mqtt://h\n[line a]\nport=x\n", {}, "b.conf:3: module: none on line 'a'"},
        {"line without port", "[broker]\nurl=mqtt://h\n[line a]\nmodule=address=1\n", {}, "b.conf:3: port: missing on line 'a'"},
        {"tls without ca", "[broker]\nurl=mqtts://h\n[line a]\nport=x\nmodule=address=1\n", {}, "b.conf:2: url: mqtts:// needs ca_file"},
        {"tls option without ca", "[broker]\nurl=mqtt://h\n[line a]\nport=x\nmodule=address=1\n", {"--broker", "mqtts://h"},
         "--broker: url: mqtts:// needs ca_file"},
        {"address twice", "[broker]\nurl=mqtt://h\n[line a]\nport=x\nmodule=address=1\nmodule=address=1,name=b\n",
         {}, "b.conf:6: module: address 1 is given twice on line 'a' (first at b.conf:5)"},
        {"address twice, one an option", "[broker]\nurl=mqtt://h\n[line a]\nport=x\nmodule=address=1\n",
         {"--module", "line=a,address=1"}, "--module: module: address 1 is given twice on line 'a' (first at b.conf:5)"},
        {"one name for two", "[broker]\nurl=mqtt://h\n[line a]\nport=x\nmodule=address=1,name=P 1\nmodule=address=2,name=p_1\n",
         {}, "b.conf:6: module: two modules on line 'a' go by the name 'p_1' (the other at b.conf:5)"},
        {"one port for two", "[broker]\nurl=mqtt://h\n[line a]\nport=x\nmodule=address=1\n",
         {"--line", "name=b,port=x", "--module", "line=b,address=1"}, "--line: port: line 'a' (b.conf:3) polls x already"},
        {"one id for two", "[broker]\nurl=mqtt://h\n[line a b]\nport=x\nmodule=address=1,name=c-d\n[line a-b]\nport=y\n"
                           "module=address=1,name=c\n", {"--line", "name=a,port=z", "--module", "line=a,address=1,name=b c-d", "--discovery"},
         "--module: module: its Home Assistant id 'dalvex_a_b_c-d' is also that of line 'a b', module 'c-d' (b.conf:5)"},
        {"module on no line", "[broker]\nurl=mqtt://h\n", {"--module", "line=z,address=1"}, "--module: line 'z'"},
        {"bad option", "", {"--colour"}, "--colour: unknown option"},
        {"option without value", "", {"--broker"}, "--broker: needs a value"},
        {"line option", "", {"--line", "name=a"}, "--line: port: missing"},
        {"line option field", "", {"--line", "name=a,port=x,speed=9"}, "--line: speed: unknown key"},
        {"module option", "", {"--module", "address=1"}, "--module: line: missing"},
    };
    for (const auto& c : cases) {
        g_files = {{"b.conf", c.text}};
        std::vector<std::string> args = c.args;
        // The file goes in front of the case's options, which then add to it or override it.
        if (!c.text.empty())
            args.insert(args.begin(), {"--config", "b.conf"});
        const auto p = Parse(args);
        EXPECT_EQ(p.action, BridgeConfig::Parsed::Action::Failed) << c.what;
        EXPECT_EQ(p.error.rfind(c.says, 0), 0u) << c.what << ": " << p.error;
    }
}

// Each line's channel map, read after the parse and checked against the line's module
// types; a mistake in it is told at the key that named it, then in the map's own words.
TEST(BridgeConfig, ChannelMapsAreReadAndCheckedAgainstTheLinesModules)
{
    ProgramText::SetLanguage(Language::English); // as the program
    // LoadChannels is given no reader, so the maps have to be real files. b.conf itself stays in
    // g_files, but under a path in this folder, so that its relative "map.csv" leads to the file
    // written here.
    TempDir dir{"dalvex-bridge-config"};
    const std::string header = "address,channel,tag,signal,low,high,unit,alarm_low,alarm_high\n";
    const std::string conf = dir.Path() + "/b.conf";
    const std::string head = "[broker]\nurl = mqtt://h\n[line a]\nport = x\nchannels = map.csv\n"
                             "module = address=3,type=4V4I\nmodule = address=4\n";
    const struct {
        const char* what;
        std::string map; // map.csv's text; none when empty
        std::vector<std::string> args;
        std::string says; // the error's start, {map} the map's path; empty: loaded
        std::string also = {};
    } cases[] = {
        {"good", header + "3,AI4,PT-101,4-20mA,0,16,bar,,12\n3,AI0,LT-7,1-5V,0,10,m,,\n4,0,FT-1,0-20mA,0,5,m³/h,,\n",
         {}, ""},
        {"an address the line does not poll", header + "9,AI0,X,0-10V,0,1,m,,\n", {}, ""},
        {"a V signal on an mA channel", header + "3,AI0,LT-7,1-5V,0,10,m,,\n4,AI1,LT-8,0-10V,0,1,m,,\n", {},
         "{conf}:5: channels: ", "Line 3"},
        {"no such signal", header + "3,AI0,LT-7,4-21mA,0,10,m,,\n", {}, "{conf}:5: channels: ", "Line 2"},
        {"missing", "", {}, "{conf}:5: channels: ", "{map}"},
        {"missing, given by option", header,
         {"--line", "name=b,port=y,channels=" + dir.Path() + "/none.csv", "--module", "line=b,address=1"},
         "--line: channels: ", "none.csv"},
    };
    for (const auto& c : cases) {
        // Clears away the map of the case before, without which "missing" would find a file. The
        // result is ignored, as in the first round there is nothing to remove.
        std::remove((dir.Path() + "/map.csv").c_str());
        if (!c.map.empty())
            dir.File("map.csv", c.map);
        g_files = {{conf, head}};
        std::vector<std::string> args{"--config", conf};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto p = Parse(args);
        // Even the cases with a bad map must parse, because the maps are not opened until
        // LoadChannels.
        ASSERT_EQ(p.action, BridgeConfig::Parsed::Action::Run) << c.what << ": " << p.error;
        std::string error;
        const bool loaded = BridgeConfig::LoadChannels(*p.config, error);
        // Puts the paths of this run, unknown when the table was written, in place of the marks.
        // The first occurrence of each mark is replaced, and text without marks comes back
        // unchanged.
        const auto fill = [&](std::string text) {
            for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{conf}", conf}, {"{map}", dir.Path() + "/map.csv"}})
                if (const auto at = text.find(mark); at != std::string::npos)
                    text.replace(at, mark.size(), value);
            return text;
        };
        EXPECT_EQ(loaded, c.says.empty()) << c.what << ": " << error;
        if (!c.says.empty()) {
            EXPECT_EQ(error.rfind(fill(c.says), 0), 0u) << c.what << ": " << error;
            // An empty `also` is found at position 0, so a case without one passes here.
            EXPECT_NE(error.find(fill(c.also)), std::string::npos) << c.what << ": " << error;
        }
    }
    // An address the line does not poll (twice in the map): told once, with the map's line.
    dir.File("map.csv", header + "3,AI0,LT-7,1-5V,0,10,m,,\n9,AI0,X,0-10V,0,1,m,,\n9,AI1,Y,0-10V,0,1,m,,\n");
    g_files = {{conf, head}};
    auto p = Parse({"--config", conf});
    std::string error;
    std::vector<std::string> warnings;
    // The list of warnings is optional: the loop above loads without it. An unused address is a
    // warning and does not make the load fail.
    ASSERT_TRUE(BridgeConfig::LoadChannels(*p.config, error, &warnings)) << error;
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], dir.Path() + "/map.csv:3: address 9 is polled on no module of line 'a'; its channels go unused");

    // The good map, as the line keeps it: no warning.
    dir.File("map.csv", std::string(cases[0].map));
    p = Parse({"--config", conf});
    // Emptied so that the warning of the load before cannot be counted against this one.
    warnings.clear();
    ASSERT_TRUE(BridgeConfig::LoadChannels(*p.config, error, &warnings)) << error;
    EXPECT_TRUE(warnings.empty());
    const ChannelMap& map = p.config->lines[0].map;
    // Looked up by module address and channel number. The check for null has to stop the test,
    // since the next line reads through the pointer.
    ASSERT_NE(map.Find(3, 4), nullptr);
    EXPECT_EQ(map.Find(3, 4)->tag, "PT-101");
    EXPECT_EQ(map.Find(4, 0)->scale.unit, "m³/h");
    // Module 3 has rows for channels 0 and 4, and a channel without a row gives null, not an empty
    // entry.
    EXPECT_EQ(map.Find(3, 1), nullptr);
}

// The scheme is read without regard to case and picks the default port, 1883 for mqtt and 8883 for
// mqtts. One slash at the end is accepted; an empty host, an empty or zero port, an open bracket
// and a user name are refused.
TEST(BridgeConfig, BrokerUrls)
{
    // For a refused URL the last three values are filler and are not compared.
    const struct {
        const char* url;
        bool good;
        bool tls;
        const char* host;
        int port;
    } cases[] = {
        {"mqtt://h", true, false, "h", 1883},          {"MQTT://h:1", true, false, "h", 1},
        {"mqtts://h", true, true, "h", 8883},          {"mqtt://[fe80::1]:99/", true, false, "fe80::1", 99},
        {"mqtt://", false, false, "", 0},                            {"mqtt://h:", false, false, "", 0},
        {"mqtt://h:0", false, false, "", 0},                         {"mqtt://[::1", false, false, "", 0},
        {"mqtt://user@h", false, false, "", 0},                      {"tcp://h:1883", false, false, "", 0},
    };
    for (const auto& c : cases) {
        BridgeBroker b;
        EXPECT_EQ(BridgeConfig::ParseUrl(c.url, b), c.good) << c.url;
        if (!c.good)
            continue;
        EXPECT_EQ(b.tls, c.tls) << c.url;
        EXPECT_EQ(b.host, c.host) << c.url;
        EXPECT_EQ(b.port, c.port) << c.url;
    }
}

// Numbers in the file and in module specs, read by the one strict reader every input
// shares; what was refused before stays refused, with the same message.
TEST(BridgeConfig, NumbersAreReadStrictly)
{
    // A refused part refuses the whole spec, which is why the row with "timeout=1e3" has address 0
    // though its address is good. Leading zeros do not mean octal: 007 is 7 and 0300 is 300.
    const struct {
        const char* module;
        int address; // 0: refused
        int timeoutMs;
    } modules[] = {
        {"address=7", 7, 0},           {"address=007,timeout=0300", 7, 300}, {"address=255,timeout=60000", 255, 60000},
        {"address=+7", 0, 0},          {"address= 7x", 0, 0},                {"address=7.0", 0, 0},
        {"address=0x7", 0, 0},         {"address=-0", 0, 0},                 {"address=1,timeout=1e3", 0, 0},
        {"address=99999999999999999999", 0, 0},
    };
    for (const auto& c : modules) {
        BridgeModule m;
        std::string error;
        EXPECT_EQ(BridgeConfig::ParseModule(c.module, m, nullptr, error), c.address != 0) << c.module;
        if (c.address == 0) {
            EXPECT_NE(error.find("'"), std::string::npos) << c.module << ": " << error; // quotes the value
            continue;
        }
        EXPECT_EQ(m.address, c.address) << c.module;
        // A row with 0 here gives no timeout, and nothing is compared for it.
        if (c.timeoutMs) {
            EXPECT_EQ(m.timeoutMs, c.timeoutMs) << c.module;
        }
    }

    // The decimal sign is a point, and one side of it may be empty, so ".5" and "5." pass while
    // "1,5" does not. Exponents need their digits: "1E+01" is 10, "1e" is refused.
    const struct {
        const char* period;
        double seconds; // 0: refused
    } periods[] = {
        {"2.5", 2.5}, {".5", 0.5}, {"5.", 5}, {"1E+01", 10}, {"86400", 86400}, {"1,5", 0},
        {"+1", 0},    {"inf", 0},  {"nan", 0}, {"0x10", 0},  {"1e", 0},        {"2 s", 0},
    };
    for (const auto& c : periods) {
        // A new configuration for each text, as they all declare line "a" and a second one would
        // be refused as given twice.
        BridgeConfig config;
        std::string error;
        // Applies the text by itself, without the check for completeness that FromArgs makes, so
        // neither a broker nor a module is needed here.
        const bool ok = BridgeConfig::ApplyText(
            config, std::string("[line a]\nport = ttyS0\nperiod = ") + c.period + "\n", "b.conf", error);
        EXPECT_EQ(ok, c.seconds != 0) << c.period << ": " << error;
        if (!ok) {
            // `period` is the third line of the text, and the value is quoted as written, with the
            // inner space of "2 s" kept.
            EXPECT_EQ(error.rfind(std::string("b.conf:3: period: '") + c.period + "'", 0), 0u) << error;
        } else {
            ASSERT_EQ(config.lines.size(), 1u);
            // Exact equality holds because every accepted value in the table, such as 2.5 or 0.5,
            // has an exact binary form.
            EXPECT_EQ(config.lines[0].period, c.seconds) << c.period;
        }
    }
}
