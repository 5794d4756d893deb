/*
 * Turns the text a user enters into an endpoint, either a serial port name or a host and port for
 * one of two network protocols, and turns an endpoint back into text. Parse first asks
 * LooksNetwork which of the two it has, then takes off the scheme, splits host from port and
 * checks each. The checks concern form only: no name is looked up and nothing is opened. The first
 * rule broken ends the parse with no endpoint and a translatable Phrase, built by Fail from one of
 * the patterns below, so the order of the checks decides which message the user sees.
 */
#include "serial/Endpoint.h"

#include "modbus/NumberText.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace {

constexpr const char* kContext = Endpoint::kTextContext;

// QT_TRANSLATE_NOOP only marks a text for extraction and leaves it as it is. Its literal context
// has to agree with kContext, under which the Phrase is made. In the patterns with arguments %1 is
// the text entered and %2 the offending part.
const char* const kEmpty = QT_TRANSLATE_NOOP("Endpoint", "未给出串口或网络地址");
const char* const kScheme = QT_TRANSLATE_NOOP("Endpoint", "%1: 不认识的方式 \"%2://\", 请用 tcp:// (RTU over TCP) 或 modbus-tcp:// (Modbus TCP)");
const char* const kSpace = QT_TRANSLATE_NOOP("Endpoint", "%1: 网络地址中不能有空格");
const char* const kControl = QT_TRANSLATE_NOOP("Endpoint", "%1: 网络地址中有不可见的控制字符");
const char* const kNoHost = QT_TRANSLATE_NOOP("Endpoint", "%1: 缺少主机名或IP地址");
const char* const kLongHost = QT_TRANSLATE_NOOP("Endpoint", "%1: 主机名过长 (%2 个字符, 最多 253 个)");
const char* const kBadHostChar = QT_TRANSLATE_NOOP("Endpoint", "%1: 主机名中有不允许的字符 \"%2\" (只可用字母, 数字, \"-\" 和 \".\")");
const char* const kBadLabel = QT_TRANSLATE_NOOP("Endpoint", "%1: 主机名 \"%2\" 不合规则 (空的一段, 或一段超过 63 个字符)");
const char* const kNoBracket = QT_TRANSLATE_NOOP("Endpoint", "%1: IPv6 地址缺少结尾的 \"]\"");
const char* const kBadIpv6 = QT_TRANSLATE_NOOP("Endpoint", "%1: \"%2\" 不是有效的 IPv6 地址");
const char* const kAfterBracket = QT_TRANSLATE_NOOP("Endpoint", "%1: \"]\" 之后只能是 \":端口\"");
const char* const kBareIpv6 = QT_TRANSLATE_NOOP("Endpoint", "%1: IPv6 地址须写在方括号中, 例如 [::1]:502");
const char* const kNoPort = QT_TRANSLATE_NOOP("Endpoint", "%1: 缺少端口号, 应写作 主机:端口, 例如 192.168.1.10:4001");
const char* const kPortNotNumber = QT_TRANSLATE_NOOP("Endpoint", "%1: 端口号 \"%2\" 不是数字");
const char* const kPortRange = QT_TRANSLATE_NOOP("Endpoint", "%1: 端口号 %2 超出范围 (1-65535)");
const char* const kPath = QT_TRANSLATE_NOOP("Endpoint", "%1: 端口号之后不能再有 \"/...\"");

// Shown in a message: long texts cut, so a 3000-character name does not fill the screen.
std::string Shown(const std::string& text)
{
    constexpr std::size_t kShown = 60;
    return text.size() <= kShown ? text : text.substr(0, kShown) + "...";
}

// Puts the entered text in front of `more`, so it is always %1: for "plc:70000" with kPortRange,
// %1 is "plc:70000" and %2 is "70000".
Endpoint::Parsed Fail(const char* pattern, const std::string& text, std::vector<Phrase> more = {})
{
    std::vector<Phrase> args{Phrase(Shown(text))};
    for (Phrase& p : more)
        args.push_back(std::move(p));
    return {std::nullopt, Phrase(kContext, pattern, std::move(args))};
}

bool HostCharacter(char c)
{
    // The cast matters: isalnum is undefined for negative values, which bytes above 0x7F can be
    // where char is signed.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

} // namespace

// The order decides: "://" wins over everything, then a leading "/" means a device path even if a
// colon follows, as in "/dev/x:1". After that "[" or any colon means network, so "plc:502" is
// network and "ttyUSB0" is serial.
bool Endpoint::LooksNetwork(const std::string& text)
{
    if (text.find("://") != std::string::npos)
        return true;
    if (text.empty() || text.front() == '/')
        return false;
    return text.front() == '[' || text.find(':') != std::string::npos;
}

Endpoint::Parsed Endpoint::Parse(const std::string& text)
{
    if (text.empty())
        return {std::nullopt, Phrase(kContext, kEmpty)};

    Endpoint e;
    if (!LooksNetwork(text)) {
        // A serial name is taken whole and unchecked, and is kept in m_host.
        e.m_kind = Kind::Serial;
        e.m_host = text;
        return {e, {}};
    }

    std::string rest = text;
    e.m_kind = Kind::RtuOverTcp;
    bool portRequired = true;
    if (const auto scheme = text.find("://"); scheme != std::string::npos) {
        const std::string name = text.substr(0, scheme);
        if (name == "tcp") {
            e.m_kind = Kind::RtuOverTcp;
        } else if (name == "modbus-tcp") {
            e.m_kind = Kind::ModbusTcp;
            portRequired = false;
        } else {
            return Fail(kScheme, text, {Phrase(Shown(name))});
        }
        rest = text.substr(scheme + 3);
    }

    // Runs before the split, so a blank anywhere gets its own message rather than a host or port
    // error. Blanks are tested first because tab and newline are also below 0x20.
    for (const char c : rest) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')
            return Fail(kSpace, text);
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return Fail(kControl, text);
    }

    std::string host, port;
    bool hasPort = false;
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string::npos)
            return Fail(kNoBracket, text);
        // For "[::1]:502" close is 4, which gives host "::1" and leaves ":502" in `after`.
        host = rest.substr(1, close - 1);
        if (host.empty())
            return Fail(kNoHost, text);
        in6_addr address{};
        // A link-local address may name its interface: fe80::1%eth0.
        const std::string address6 = host.substr(0, host.find('%'));
        // inet_pton does not take the "%eth0" part, so only what precedes it is tested, while host
        // keeps it. The size test refuses an empty interface name: "fe80::1%" has 8 characters and
        // address6 has 7.
        if (::inet_pton(AF_INET6, address6.c_str(), &address) != 1 || address6.size() + 1 == host.size())
            return Fail(kBadIpv6, text, {Phrase(Shown(host))});
        const std::string after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return Fail(after.front() == '/' ? kPath : kAfterBracket, text);
            // Set even when nothing follows the colon, so "[::1]:" is reported as lacking a port
            // instead of getting the default.
            hasPort = true;
            port = after.substr(1);
        }
    } else {
        // The path is cut off first, so that a colon inside it is not taken for the port's.
        const auto slash = rest.find('/');
        const std::string hostPort = rest.substr(0, slash);
        const auto colon = hostPort.find(':');
        // With two colons and no brackets, the last group could be address or port, so it is
        // refused rather than guessed.
        if (colon != std::string::npos && hostPort.find(':', colon + 1) != std::string::npos)
            return Fail(kBareIpv6, text);
        host = hostPort.substr(0, colon);
        if (colon != std::string::npos) {
            hasPort = true;
            port = hostPort.substr(colon + 1);
        }
        if (host.empty())
            return Fail(kNoHost, text);
        if (host.size() > kLongestHost)
            return Fail(kLongHost, text, {Phrase(std::to_string(host.size()))});
        if (const auto bad = std::find_if_not(host.begin(), host.end(), HostCharacter); bad != host.end())
            return Fail(kBadHostChar, text, {Phrase(std::string(1, *bad))});
        // Dotted labels of 1-63 characters (a final dot is allowed).
        std::size_t start = 0;
        // Leaves a final dot out of the walk: "a.b." has end 3 and yields "a" and "b". In "a..b"
        // the second label starts on a dot and fails, as does "." alone, where end is 0.
        const std::size_t end = host.back() == '.' ? host.size() - 1 : host.size();
        while (start <= end) {
            const auto dot = std::min(host.find('.', start), end);
            if (dot == start || dot - start > 63)
                return Fail(kBadLabel, text, {Phrase(Shown(host))});
            start = dot + 1;
        }
        // Held back for "plc:/x", where the missing port is the more useful message and is given
        // below.
        if (slash != std::string::npos && (!hasPort || !port.empty()))
            return Fail(kPath, text);
    }

    if (hasPort) {
        if (port.empty())
            return Fail(kNoPort, text);
        // Refuses signs too, so "-1" is reported as not a number rather than out of range.
        if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return Fail(kPortNotNumber, text, {Phrase(Shown(port))});
        const auto value = NumberText::Integer(port); // digits only by now: none is too large
        // Also keeps the cast to 16 bits below from wrapping: 70000 would become 4464.
        if (!value || *value < 1 || *value > 65535)
            return Fail(kPortRange, text, {Phrase(Shown(port))});
        e.m_port = static_cast<std::uint16_t>(*value);
    } else if (portRequired) {
        return Fail(kNoPort, text);
    } else {
        e.m_port = kModbusTcpPort;
    }
    e.m_host = host;
    return {e, {}};
}

std::string Endpoint::Text() const
{
    if (m_kind == Kind::Serial)
        return m_host;
    const std::string host = m_host.find(':') != std::string::npos ? "[" + m_host + "]" : m_host;
    return std::string(m_kind == Kind::ModbusTcp ? "modbus-tcp://" : "tcp://") + host + ":" +
           std::to_string(m_port);
}
