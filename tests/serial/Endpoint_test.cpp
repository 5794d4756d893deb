// Every text a port box may be given: serial names, the network endpoints, and the bad
// ones, each refused with a message naming what is wrong.

#include "serial/Endpoint.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Two tables drive the parser. A good row must give the listed kind, host, port and canonical
// text, and that text must parse back to an equal endpoint; a bad row must look like a network
// endpoint and still be refused with a message holding a given fragment. The plain tests at the
// end cover empty text and the border between serial names and network text.
struct Good {
    const char* text;
    Endpoint::Kind kind;
    const char* host;
    // Stays 0 for a serial name. A modbus-tcp text without a port gets 502, while a tcp text
    // without one is refused, as the NoPortForTcp row shows.
    std::uint16_t port;
    const char* canonical;
};

// Host and port without a scheme mean RTU over TCP. Colons alone do not make a network endpoint:
// the by-path name holds several and must stay serial. Ports 1 and 65535 are the two ends of the
// accepted range.
const Good kGood[] = {
    {"ttyUSB0", Endpoint::Kind::Serial, "ttyUSB0", 0, "ttyUSB0"},
    {"/dev/ttyS1", Endpoint::Kind::Serial, "/dev/ttyS1", 0, "/dev/ttyS1"},
    {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0", Endpoint::Kind::Serial,
     "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0", 0, "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0"},
    {"tcp://192.168.1.10:4001", Endpoint::Kind::RtuOverTcp, "192.168.1.10", 4001, "tcp://192.168.1.10:4001"},
    {"tcp://gateway.plant.local:502", Endpoint::Kind::RtuOverTcp, "gateway.plant.local", 502, "tcp://gateway.plant.local:502"},
    {"127.0.0.1:1502", Endpoint::Kind::RtuOverTcp, "127.0.0.1", 1502, "tcp://127.0.0.1:1502"},
    {"localhost:65535", Endpoint::Kind::RtuOverTcp, "localhost", 65535, "tcp://localhost:65535"},
    {"gw:1", Endpoint::Kind::RtuOverTcp, "gw", 1, "tcp://gw:1"},
    {"modbus-tcp://10.0.0.5", Endpoint::Kind::ModbusTcp, "10.0.0.5", 502, "modbus-tcp://10.0.0.5:502"},
    {"modbus-tcp://10.0.0.5:1502", Endpoint::Kind::ModbusTcp, "10.0.0.5", 1502, "modbus-tcp://10.0.0.5:1502"},
    {"modbus-tcp://[::1]", Endpoint::Kind::ModbusTcp, "::1", 502, "modbus-tcp://[::1]:502"},
    {"modbus-tcp://[fe80::1%eth0]:503", Endpoint::Kind::ModbusTcp, "fe80::1%eth0", 503, "modbus-tcp://[fe80::1%eth0]:503"},
    {"tcp://[::1]:4001", Endpoint::Kind::RtuOverTcp, "::1", 4001, "tcp://[::1]:4001"},
    {"[2001:db8::7]:4001", Endpoint::Kind::RtuOverTcp, "2001:db8::7", 4001, "tcp://[2001:db8::7]:4001"},
    {"host.example.:0502", Endpoint::Kind::RtuOverTcp, "host.example.", 502, "tcp://host.example.:502"},
};

struct Bad {
    // Becomes the test's name, so it must be unique in the table and hold only characters that
    // GoogleTest accepts there.
    const char* name;
    // A std::string, since some rows are assembled at run time, such as the host of 3000 letters
    // that puts the limit on message length to the test.
    std::string text;
    const char* says; // a part of the message that names what is wrong
};

// Several rows sit just past a limit or invite a wrong reading. PortHuge does not fit in 64 bits,
// so it must be reported as out of range and not wrap to some valid port. LongLabel has 64 letters
// where a DNS label may have 63. "::1:502" could be an address alone or an address and a port, so
// brackets are demanded.
const Bad kBad[] = {
    {"EmptyPort", "host:", "缺少端口号"},
    {"PortZero", "host:0", "超出范围"},
    {"PortTooLarge", "host:70000", "70000"},
    {"PortHuge", "host:99999999999999999999", "超出范围"},
    {"PortNotNumber", "host:http", "不是数字"},
    {"PortNegative", "host:-1", "不是数字"},
    {"OpenBracket", "[::1", "\"]\""},
    {"OpenBracketScheme", "modbus-tcp://[::1", "\"]\""},
    {"NotIpv6", "[gateway]:502", "IPv6"},
    {"EmptyBrackets", "[]:502", "缺少主机名"},
    {"JunkAfterBracket", "[::1]502", "\"]\""},
    {"BareIpv6", "::1:502", "方括号"},
    {"BareIpv6Scheme", "tcp://fe80::1:502", "方括号"},
    {"UnknownScheme", "ftp://x", "ftp://"},
    {"UnknownSchemeHttp", "http://gateway:80", "http://"},
    {"NoHost", ":502", "缺少主机名"},
    {"NoHostScheme", "tcp://:502", "缺少主机名"},
    {"NoPortForTcp", "tcp://gateway", "缺少端口号"},
    {"LongName", "tcp://" + std::string(3000, 'a') + ":502", "3000"},
    {"LongLabel", "tcp://" + std::string(64, 'a') + ".plant:502", "63"},
    {"EmptyLabel", "tcp://a..b:502", "不合规则"},
    {"SpaceInside", "tcp://my gateway:502", "空格"},
    {"SpaceBeforePort", "gateway: 502", "空格"},
    {"LeadingSpace", " 127.0.0.1:502", "空格"},
    {"TrailingSpace", "modbus-tcp://127.0.0.1 ", "空格"},
    {"Tab", "tcp://127.0.0.1:\t502", "空格"},
    {"BadCharacter", "tcp://gate*way:502", "\"*\""},
    {"Path", "tcp://gateway:502/unit/1", "/..."},
    {"Control", "tcp://gate\x01way:502", "控制字符"},
};

class GoodEndpoint : public testing::TestWithParam<Good> {};
class BadEndpoint : public testing::TestWithParam<Bad> {};

} // namespace

TEST_P(GoodEndpoint, IsTakenAsWritten)
{
    const Good& g = GetParam();
    const auto parsed = Endpoint::Parse(g.text);
    // An assertion, because the lines below dereference the endpoint.
    ASSERT_TRUE(parsed.endpoint) << g.text << ": " << parsed.error.Text();
    EXPECT_EQ(parsed.endpoint->kind(), g.kind);
    EXPECT_EQ(parsed.endpoint->Host(), g.host);
    EXPECT_EQ(parsed.endpoint->Port(), g.port);
    EXPECT_EQ(parsed.endpoint->Text(), g.canonical);
    EXPECT_EQ(parsed.endpoint->IsNetwork(), g.kind != Endpoint::Kind::Serial);
    // The canonical spelling reads back as the same endpoint.
    const auto again = Endpoint::Parse(parsed.endpoint->Text());
    ASSERT_TRUE(again.endpoint);
    EXPECT_EQ(*again.endpoint, *parsed.endpoint);
}

TEST_P(BadEndpoint, IsRefusedNamingWhatIsWrong)
{
    const Bad& b = GetParam();
    // Malformed text must still be recognised as network text, even with a leading space or an
    // unknown scheme.
    ASSERT_TRUE(Endpoint::LooksNetwork(b.text)) << b.text;
    const auto parsed = Endpoint::Parse(b.text);
    EXPECT_FALSE(parsed.endpoint) << b.text;
    const std::string message = parsed.error.Text();
    // Only the fragment is compared, so the wording around it may change without touching the
    // table.
    EXPECT_NE(message.find(b.says), std::string::npos) << b.text << " -> " << message;
    // The message quotes the text, but never a whole screen of it.
    EXPECT_LT(message.size(), 400u) << message;
    EXPECT_STREQ(parsed.error.Context(), Endpoint::kTextContext);
}

// Rows are named by index because their texts hold characters not allowed in test names; a row
// inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Table, GoodEndpoint, testing::ValuesIn(kGood),
                         [](const testing::TestParamInfo<Good>& info) { return "Case" + std::to_string(info.index); });
INSTANTIATE_TEST_SUITE_P(Table, BadEndpoint, testing::ValuesIn(kBad),
                         [](const testing::TestParamInfo<Bad>& info) { return std::string(info.param.name); });

TEST(Endpoint, NothingIsNoEndpoint)
{
    EXPECT_FALSE(Endpoint::Parse("").endpoint);
    // Refusing empty text must also set an error.
    EXPECT_FALSE(Endpoint::Parse("").error.Empty());
}

TEST(Endpoint, SerialNamesAreNotNetwork)
{
    EXPECT_FALSE(Endpoint::LooksNetwork("ttyUSB0"));
    EXPECT_FALSE(Endpoint::LooksNetwork("/dev/pts/3"));
    EXPECT_FALSE(Endpoint::LooksNetwork("/dev/serial/by-id/usb-FTDI:x"));
    EXPECT_TRUE(Endpoint::LooksNetwork("gw:502"));
    EXPECT_TRUE(Endpoint::LooksNetwork("[::1]"));
    // Looking like network text is a weaker test than parsing: this same text is refused by Parse
    // in the table above.
    EXPECT_TRUE(Endpoint::LooksNetwork("ftp://x"));
}
