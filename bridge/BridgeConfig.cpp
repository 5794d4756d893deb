/*
 * Turns command-line arguments and an INI-style file into one checked bridge configuration, or
 * into one message that says what is wrong and where. FromArgs drives the work: it gathers the
 * options, has ApplyText read the file, lays the options over the result and lets Complete judge
 * the whole. The small helpers return a problem as text, with empty meaning good, while the larger
 * parsers return false and fill `error`. Lines, modules and the file's broker keys carry the place
 * they were given, which the later checks need for their messages. LoadChannels is a step of its
 * own and expects a configuration that Complete has passed.
 */
#include "bridge/BridgeConfig.h"

#include "bridge/BridgeMessages.h"
#include "lang/ProgramText.h"
#include "modbus/NumberText.h"
#include "modbus/TextWords.h"
#include "module/KtqModule.h"
#include "module/ModuleSearch.h"
#include "records/ChannelMapFile.h"
#include "records/ModuleList.h"
#include "serial/Endpoint.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>

namespace {

// Empty when `text` is UTF-8 without control characters and at most `longest` bytes; what
// is wrong otherwise (never echoing it: it may be long, and it is shown by its place).
std::string TextProblem(const std::string& text, std::size_t longest)
{
    // The limit is in bytes, not characters, so a name in two-byte letters reaches it at half as
    // many letters. Testing it first also bounds the scan below.
    if (text.size() > longest)
        return "longer than " + std::to_string(longest) + " bytes";
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F)
                return "holds a control character";
            ++i;
            continue;
        }
        // Gives the code point and the number of bytes it takes. The loop moves on by that number,
        // so the next round starts on a character's first byte again.
        const auto point = BridgeMessages::CodePoint(text, i);
        if (!point)
            return "holds bytes that are no UTF-8";
        // U+0080 to U+009F are control characters too, but take two bytes in UTF-8, so the
        // single-byte test above can't see them. The bytes C2 85, for example, are U+0085.
        if (point->first < 0xA0)
            return "holds a control character";
        i += point->second;
    }
    return {};
}

std::optional<std::int64_t> Integer(const std::string& text)
{
    return NumberText::Integer(text);
}

std::optional<double> Number(const std::string& text)
{
    return NumberText::Decimal(text);
}

// The shell's lists: rates and parities by the windows' list index, types by their codes.
std::optional<int> BaudIndex(const std::string& text)
{
    // Text that is no number and a number that is no listed rate both end as nullopt, so callers
    // need one test only.
    const auto rate = Integer(text);
    return rate ? ModuleSearch::BaudIndex(*rate) : std::nullopt;
}

std::optional<int> ParityIndex(const std::string& text)
{
    // Only the given text is lowered, so the match depends on ParityWord returning lower-case
    // words.
    for (int i = 0; i < ModuleSearch::kParityCount; ++i)
        if (TextWords::Lower(text) == ModuleSearch::ParityWord(i))
            return i;
    return std::nullopt;
}

std::optional<int> TypeIndex(std::string text)
{
    // The text is lowered before the prefix is looked for, so "KTQ-8V" becomes "ktq-8v" and then
    // "8v", the same as a plain "8V". The loop below needs the type constants to be consecutive
    // from KTQ_8I to KTQ_4V4I.
    text = TextWords::Lower(text);
    if (text.rfind("ktq-", 0) == 0)
        text = text.substr(4);
    for (int i = KtqModule::KTQ_8I; i <= KtqModule::KTQ_4V4I; ++i)
        if (text == TextWords::Lower(ModuleList::TypeCode(i)))
            return i;
    return std::nullopt;
}

// Any other word, the empty one included, gives nullopt and not false, so that a mistyped value is
// reported instead of quietly meaning off.
std::optional<bool> Switch(const std::string& text)
{
    const std::string t = TextWords::Lower(text);
    if (t == "on" || t == "yes" || t == "true" || t == "1")
        return true;
    if (t == "off" || t == "no" || t == "false" || t == "0")
        return false;
    return std::nullopt;
}

// Writes `period` only when the value is good. The message spells the limits out, so it has to be
// changed together with kShortestPeriod and kLongestPeriod.
std::string Period(const std::string& text, double& period)
{
    const auto value = Number(text);
    if (!value || *value < BridgeConfig::kShortestPeriod || *value > BridgeConfig::kLongestPeriod)
        return "'" + text + "' is no period in seconds, 0.1 to 86400";
    period = *value;
    return {};
}

// Sets one field for both --line and a [line NAME] section. The problem it returns doesn't name
// the key, because both callers put the key in front. A refused value leaves the field as it was.
// The "name" branch serves --line only: ApplyText turns that key away before it gets here.
std::string LineField(BridgeLine& line, const std::string& key, const std::string& value)
{
    if (key == "name") {
        if (value.empty())
            return "a line needs a name";
        if (const std::string why = TextProblem(value, BridgeConfig::kLongestName); !why.empty())
            return "a line's name " + why;
        line.name = value;
    } else if (key == "port") {
        if (value.empty())
            return "a line needs a port";
        if (const std::string why = TextProblem(value, 4096); !why.empty())
            return "the port's name " + why;
        // A gateway's address is checked now; a serial port only when it is opened.
        if (Endpoint::LooksNetwork(value)) {
            const Endpoint::Parsed parsed = Endpoint::Parse(value);
            if (!parsed.endpoint)
                return ProgramText::Of(parsed.error); // names the text and what is wrong with it
        }
        line.port = value;
    } else if (key == "baud") {
        const auto index = BaudIndex(value);
        if (!index)
            return "'" + value + "' is no baud rate: 1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200";
        // What is kept is the position in the list, not the rate, so 9600 is stored as 3. Parity
        // is kept the same way.
        line.baud = *index;
    } else if (key == "parity") {
        const auto index = ParityIndex(value);
        if (!index)
            return "'" + value + "' is no parity: none, even or odd";
        line.parity = *index;
    } else if (key == "period") {
        return Period(value, line.period);
    } else if (key == "channels") {
        if (value.empty())
            return "give the channel map's file (CSV)";
        if (const std::string why = TextProblem(value, 4096); !why.empty())
            return "the file's name " + why;
        line.channels = value;
    } else {
        return "unknown key";
    }
    return {};
}

// "a=1,b=2" as pairs; false when a field has no '='.
bool Fields(const std::string& text, std::vector<std::pair<std::string, std::string>>& fields, std::string& error)
{
    std::size_t from = 0;
    // With <= an empty text or a trailing comma still gives one last, empty field, which is then
    // refused for having no '='. In "a=1," the first field ends at 3, `from` becomes 4, equal to
    // the size, and the field '' is reported. Without a comma left, `from` ends one past the size
    // and the loop stops.
    while (from <= text.size()) {
        const std::size_t comma = std::min(text.find(',', from), text.size());
        const std::string field = TextWords::Trim(text.substr(from, comma - from));
        // The first '=' splits the field, so a value may hold further ones, but it can't hold a
        // comma. Keys are lowered and values keep their case. Repeated fields are all passed on in
        // order, and with the callers here the last one wins.
        const std::size_t eq = field.find('=');
        if (eq == std::string::npos) {
            error = "'" + field + "' is no field=value";
            return false;
        }
        fields.emplace_back(TextWords::Lower(TextWords::Trim(field.substr(0, eq))),
                            TextWords::Trim(field.substr(eq + 1)));
        from = comma + 1;
    }
    return true;
}

bool StartsWith(const std::string& s, const std::string& prefix)
{
    // Searching backwards from position 0 can match only at position 0, so a long text isn't
    // scanned.
    return s.rfind(prefix, 0) == 0;
}

// A name's or prefix's problem, or a topic prefix's wildcard.
std::string PrefixProblem(const std::string& value)
{
    // In MQTT + and # are wildcards for subscribing and may not stand in a topic that is published
    // to. A '/' is allowed, so a prefix may span several topic levels.
    if (value.empty() || value.find_first_of("+#") != std::string::npos)
        return "a topic prefix is not empty and has no + or #";
    return TextProblem(value, BridgeConfig::kLongestName);
}

std::string ClientIdProblem(const std::string& value)
{
    if (value.empty() || value.find_first_of("/+#") != std::string::npos)
        return "a client id is not empty and has no /, + or #";
    return TextProblem(value, BridgeConfig::kLongestName);
}

std::string UrlProblem(const std::string& value)
{
    // Parsed into a throwaway broker, because only the verdict is wanted here. Callers run
    // ParseUrl again to store the result. The order of the checks below matters: the user part is
    // masked before any other message could quote the value.
    BridgeBroker b;
    if (BridgeConfig::ParseUrl(value, b))
        return {};
    // The user part may hold a password: never echoed, and said where it goes instead.
    if (BridgeConfig::Masked(value) != value)
        return "'" + BridgeConfig::Masked(value) + "' is no broker URL: a user and password go in user and password";
    if (TextProblem(value, BridgeConfig::kLongestHost + 16).size())
        return "no broker URL: " + TextProblem(value, BridgeConfig::kLongestHost + 16);
    // Up to the port only: "mqtt://user:SECRET" (the host forgotten) reads as a port.
    const auto scheme = value.find("://");
    const auto colon = value.find(':', scheme == std::string::npos ? 0 : scheme + 3);
    const std::string shown = colon == std::string::npos ? value : value.substr(0, colon + 1) + "...";
    return "'" + shown + "' is no broker URL: mqtt://HOST[:PORT] or mqtts://HOST[:PORT], the port 1 to 65535";
}

} // namespace

// Makes text fit for a terminal or a log: control characters and bytes that are no UTF-8 become
// \xNN, and the rest stays as it is. An escape byte 0x1B is shown as \x1b, from digits 1 and 11. A
// backslash in the text isn't escaped, so the result is for reading and can't be turned back with
// certainty.
std::string BridgeConfig::Shown(const std::string& text)
{
    std::string shown;
    const auto escape = [&](unsigned char c) {
        static const char* digits = "0123456789abcdef";
        shown += "\\x";
        shown += digits[c >> 4];
        shown += digits[c & 15];
    };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F)
                escape(c);
            else
                shown += static_cast<char>(c);
            ++i;
        } else if (const auto point = BridgeMessages::CodePoint(text, i); point && point->first >= 0xA0) {
            shown += text.substr(i, point->second);
            i += point->second;
        } else {
            // A decoded control character has all its bytes escaped, so U+0085 shows as \xc2\x85.
            // For a byte that can't be decoded only that byte is escaped, and decoding is tried
            // again at the next one.
            const std::size_t n = point ? point->second : 1;
            for (std::size_t k = 0; k < n; ++k)
                escape(static_cast<unsigned char>(text[i + k]));
            i += n;
        }
    }
    return shown;
}

std::string BridgeConfig::Masked(const std::string& url)
{
    // Up to the last '@': a password may hold '/' too, and a host never holds '@'.
    const auto scheme = url.find("://");
    const std::size_t from = scheme == std::string::npos ? 0 : scheme + 3;
    const auto at = url.rfind('@');
    if (at == std::string::npos || at < from)
        return url;
    return url.substr(0, from) + "***" + url.substr(at);
}

// Writes to `broker` only after every check has passed, so a refused URL leaves the earlier
// settings alone. It sets the URL, TLS, host and port and doesn't touch the user, password or CA
// file. The scheme is matched in any case.
bool BridgeConfig::ParseUrl(const std::string& url, BridgeBroker& broker)
{
    std::string rest;
    bool tls = false;
    if (StartsWith(TextWords::Lower(url), "mqtt://"))
        rest = url.substr(7);
    else if (StartsWith(TextWords::Lower(url), "mqtts://")) {
        rest = url.substr(8);
        tls = true;
    } else
        return false;
    // One closing slash is tolerated. Of two, the second stays in the host and is refused below.
    if (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    std::string host = rest, port;
    // An IPv6 address has colons of its own, so it must stand in brackets to be told from the
    // port. "[::1]:1884" gives the host "::1", stored without the brackets, and the port "1884".
    // After the bracket only a colon or the end may follow.
    if (StartsWith(rest, "[")) {
        const auto close = rest.find(']');
        if (close == std::string::npos)
            return false;
        host = rest.substr(1, close - 1);
        const std::string tail = rest.substr(close + 1);
        if (!tail.empty() && tail[0] != ':')
            return false;
        port = tail.empty() ? "" : tail.substr(1);
        if (!tail.empty() && port.empty())
            return false;
    } else if (const auto colon = rest.find(':'); colon != std::string::npos) {
        // Splits at the first colon, so a bare "::1" leaves an empty host and is refused below. A
        // colon with nothing after it is an error, not a request for the default port.
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        if (port.empty())
            return false;
    }
    if (host.empty() || host.find_first_of("/@ ") != std::string::npos || !TextProblem(host, kLongestHost).empty())
        return false;
    // The registered MQTT ports, 8883 with TLS and 1883 without, used when the URL names none.
    int number = tls ? 8883 : 1883;
    if (!port.empty()) {
        const auto n = Integer(port);
        if (!n || *n < 1 || *n > 65535)
            return false;
        number = static_cast<int>(*n);
    }
    broker.url = url;
    broker.tls = tls;
    broker.host = host;
    broker.port = number;
    return true;
}

// `line` is also a switch. For --module it is given, and the field line= is then both allowed and
// required. For a module row in a file it is null, since the section already names the line, and
// line= counts as an unknown field. Fields are stored as they are read, so after a failure
// `module` may be half filled and must be dropped, as both callers do.
bool BridgeConfig::ParseModule(const std::string& text, BridgeModule& module, std::string* line, std::string& error)
{
    std::vector<std::pair<std::string, std::string>> fields;
    if (!Fields(text, fields, error))
        return false;
    // Remembers that an address was really given, which the value in `module` alone wouldn't tell.
    bool address = false;
    for (const auto& [key, value] : fields) {
        if (key == "address") {
            const auto n = Integer(value);
            // The range also keeps the cast below from losing anything, as 255 is the largest
            // value eight bits hold.
            if (!n || *n < 1 || *n > 255) {
                error = "address: '" + value + "' is no module address, 1 to 255";
                return false;
            }
            module.address = static_cast<std::uint8_t>(*n);
            address = true;
        } else if (key == "type") {
            const auto t = TypeIndex(value);
            if (!t) {
                error = "type: '" + value + "' is no module type: 8I, 8V or 4V4I";
                return false;
            }
            module.type = *t;
        } else if (key == "name") {
            if (const std::string why = TextProblem(value, kLongestName); !why.empty()) {
                error = "name: " + why;
                return false;
            }
            module.name = value;
        } else if (key == "timeout") {
            const auto n = Integer(value);
            if (!n || *n < 10 || *n > 60000) {
                error = "timeout: '" + value + "' is no reply deadline, 10 to 60000 ms";
                return false;
            }
            module.timeoutMs = static_cast<int>(*n);
        } else if (key == "line" && line) {
            *line = value;
        } else {
            error = key + ": unknown field";
            return false;
        }
    }
    if (!address) {
        error = "address: missing";
        return false;
    }
    if (line && line->empty()) {
        error = "line: missing";
        return false;
    }
    return true;
}

// For --line, where the name and the port have to come in the one text. A section in a file gets
// its name from the heading, and its port is looked for only in Complete. A channels path is kept
// here as written, not placed beside a configuration file.
bool BridgeConfig::ParseLine(const std::string& text, BridgeLine& line, std::string& error)
{
    std::vector<std::pair<std::string, std::string>> fields;
    if (!Fields(text, fields, error))
        return false;
    for (const auto& [key, value] : fields)
        if (const std::string why = LineField(line, key, value); !why.empty()) {
            error = key + ": " + why;
            return false;
        }
    if (line.name.empty() || line.port.empty()) {
        error = line.name.empty() ? "name: missing" : "port: missing";
        return false;
    }
    return true;
}

// Goes through the rows once, remembering the section and the line it is in, and stops at the
// first fault. By then `config` holds what the earlier rows set, so after false it must not be
// used; FromArgs returns without it.
bool BridgeConfig::ApplyText(BridgeConfig& config, const std::string& text, const std::string& file,
                             std::string& error)
{
    enum class Section { None, Broker, Line } section = Section::None;
    BridgeLine* line = nullptr;
    // An editor's byte-order mark is no part of the first key.
    std::size_t number = 0, from = StartsWith(text, "\xEF\xBB\xBF") ? 3 : 0;
    // Where each key was given: the broker's in the whole file, a line's in its section.
    std::map<std::string, std::size_t> brokerKeys, lineKeys;
    const auto here = [&] { return file + ":" + std::to_string(number); };
    const auto fail = [&](const std::string& key, const std::string& what) {
        error = here() + ": " + (key.empty() ? "" : key + ": ") + what;
        return false;
    };
    while (from < text.size()) {
        // Taking the smaller of the two lets the last row end without a newline.
        const std::size_t end = std::min(text.find('\n', from), text.size());
        const std::string row = TextWords::Trim(text.substr(from, end - from));
        from = end + 1;
        // Counted before blank rows and comments are skipped, so the number in a message is the
        // one an editor shows.
        ++number;
        if (row.empty() || row[0] == '#' || row[0] == ';')
            continue;
        if (row[0] == '[') {
            if (row.back() != ']')
                return fail("", "a section is [broker] or [line NAME]");
            // A lone "[" has already failed the test above, so the row has at least two characters
            // and size() - 2 can't wrap around.
            const std::string head = TextWords::Trim(row.substr(1, row.size() - 2));
            if (TextWords::Lower(head) == "broker") {
                section = Section::Broker;
                continue;
            }
            if (!StartsWith(TextWords::Lower(head), "line ") || TextWords::Trim(head.substr(5)).empty())
                return fail("", "'" + head.substr(0, 40) + "' is no section: [broker] or [line NAME]");
            const std::string name = TextWords::Trim(head.substr(5));
            if (const std::string why = TextProblem(name, kLongestName); !why.empty())
                return fail("line", "the name " + why);
            // Compared by slug and not by spelling, so two names that Slug turns into the same
            // text count as one line given twice.
            for (const BridgeLine& l : config.lines)
                if (BridgeMessages::Slug(l.name) == BridgeMessages::Slug(name))
                    return fail("line", "'" + name + "' is given twice (first at " + l.place + ")");
            config.lines.push_back({});
            // Taken after the push, because adding an element may move the earlier ones. The
            // modules and keys that follow are stored through this pointer until the next line
            // section.
            line = &config.lines.back();
            line->name = name;
            line->port.clear();
            line->place = here();
            // A key may be given once in each line section, so the record starts afresh. The
            // broker's keys are kept for the whole file, so splitting [broker] in two doesn't hide
            // a repeated key.
            lineKeys.clear();
            section = Section::Line;
            continue;
        }
        const std::size_t eq = row.find('=');
        if (eq == std::string::npos) {
            // Only a word that looks like a key is echoed: the row may be "password: SECRET".
            const std::size_t word = row.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-");
            // `word` is where the key's characters end. For "password: SECRET" it is 8 and the
            // message names "password" alone. If the whole row is made of such characters it could
            // be a value itself, so nothing of it is shown.
            if (word == 0 || word == std::string::npos)
                return fail("", "no key = value (a setting is KEY = VALUE)");
            return fail(TextWords::Lower(row.substr(0, std::min<std::size_t>(word, 40))),
                        "no '=' (a setting is KEY = VALUE)");
        }
        const std::string key = TextWords::Lower(TextWords::Trim(row.substr(0, eq)));
        const std::string value = TextWords::Trim(row.substr(eq + 1));
        if (section == Section::None)
            return fail(key, "outside a section: put it under [broker] or [line NAME]");
        // `module` is the one key that may be repeated, as each row adds another module. For the
        // others emplace keeps the first entry, and that gives the message its line number.
        if (key != "module") {
            auto& keys = section == Section::Broker ? brokerKeys : lineKeys;
            if (const auto [at, fresh] = keys.emplace(key, number); !fresh)
                return fail(key, "given twice (first at line " + std::to_string(at->second) + "); keep one");
        }
        if (section == Section::Line) {
            if (key == "module") {
                BridgeModule module;
                std::string why;
                if (!ParseModule(value, module, nullptr, why))
                    return fail(key, why);
                module.place = here();
                line->modules.push_back(module);
                continue;
            }
            // The heading's name has been checked against the other lines. A name set here would
            // get past that check.
            if (key == "name")
                return fail(key, "unknown key (a line is named in its section: [line NAME])");
            if (const std::string why = LineField(*line, key, value); !why.empty())
                return fail(key, why);
            if (key == "channels") {
                // Beside the configuration, wherever the service is started from.
                if (line->channels[0] != '/' && file.find('/') != std::string::npos)
                    line->channels = file.substr(0, file.rfind('/') + 1) + line->channels;
                line->channelsPlace = here();
            }
            continue;
        }
        BridgeBroker& b = config.broker;
        std::string why;
        if (key == "url") {
            why = UrlProblem(value);
            if (why.empty())
                ParseUrl(value, b);
        } else if (key == "ca_file") {
            b.caFile = value;
        } else if (key == "user") {
            // This and the keys below may store the value although it was found bad. That does no
            // harm, because the test of `why` after the chain ends the parsing.
            why = TextProblem(value, kLongestCredential);
            b.user = value;
        } else if (key == "password") {
            // Only the length is limited, as a password may hold any bytes. The message gives the
            // limit and not the value.
            if (value.size() > kLongestCredential)
                why = "longer than " + std::to_string(kLongestCredential) + " bytes";
            b.password = value;
        } else if (key == "client_id") {
            why = ClientIdProblem(value);
            b.clientId = value;
        } else if (key == "prefix") {
            why = PrefixProblem(value);
            config.prefix = value;
        } else if (key == "discovery") {
            const auto on = Switch(value);
            if (!on)
                why = "'" + value.substr(0, 40) + "' is neither on nor off";
            config.discovery = on.value_or(false);
        } else if (key == "discovery_prefix") {
            why = PrefixProblem(value);
            config.discoveryPrefix = value;
        } else {
            why = "unknown key";
        }
        if (!why.empty())
            return fail(key, why);
        // Complete looks keys up here, so that a fault which shows only once all is merged can
        // still point to its row.
        config.places[key] = here();
    }
    return true;
}

// Checks what no single key can show: what is missing, what needs something else, and what
// clashes. It has to run after the file and the options are merged, since either may supply what
// the other lacks. It also fills in the client id when none was given.
bool BridgeConfig::Complete(BridgeConfig& config, const std::string& file, const std::string& hostName,
                            std::string& error)
{
    // What has a place is told there; what is missing altogether is the whole file's.
    const std::string whole = file.empty() ? std::string() : file + ": ";
    const auto at = [&](const std::string& place, const std::string& key, const std::string& what) {
        error = (place.empty() ? whole : place + ": ") + key + ": " + what;
        return false;
    };
    const auto placeOf = [&](const std::string& key) {
        const auto it = config.places.find(key);
        return it == config.places.end() ? std::string() : it->second;
    };
    if (config.broker.url.empty()) {
        error = whole + "no broker: give url under [broker] or --broker";
        return false;
    }
    if (config.broker.tls && config.broker.caFile.empty())
        return at(placeOf("url"), "url", "mqtts:// needs ca_file, the certificate authority's file, under [broker]");
    if (!config.broker.password.empty() && config.broker.user.empty())
        return at(placeOf("password"), "password", "given without a user");
    if (config.broker.clientId.empty()) {
        // The host's name comes from outside and may hold characters a client id can't, so the
        // finished id goes through the same check as a given one. An empty host name gives
        // "dalvex-bridge-host".
        config.broker.clientId = "dalvex-bridge-" + (hostName.empty() ? std::string("host") : hostName);
        if (!ClientIdProblem(config.broker.clientId).empty())
            return at("", "client_id", "the host's name makes no client id (" +
                                           ClientIdProblem(config.broker.clientId) + "): give client_id");
    }
    if (config.lines.empty()) {
        error = whole + "no lines: give a [line NAME] section or --line";
        return false;
    }
    struct Owner {
        const BridgeLine* line;
        const BridgeModule* module;
    };
    // These maps point into config.lines and its modules, so neither may grow or shrink while the
    // loop runs.
    std::map<std::string, const BridgeLine*> ports;
    std::map<std::string, Owner> ids; // Home Assistant's device ids
    for (const BridgeLine& line : config.lines) {
        const std::string in = " on line '" + line.name + "'";
        if (line.port.empty())
            return at(line.place, "port", "missing" + in);
        if (line.modules.empty())
            return at(line.place, "module", "none" + in + ": give module = address=N or --module line=" + line.name +
                                                ",address=N");
        // Two lines on one port would both be sending on the same wire. The ports are compared as
        // they were written.
        if (const auto [it, fresh] = ports.emplace(line.port, &line); !fresh)
            return at(line.place, "port", "line '" + it->second->name + "' (" + it->second->place + ") polls " +
                                              line.port + " already: a port takes one line");
        // New for each line, because the same address or name may be used again on another line.
        // `ids` lives outside the loop, since those must differ across the whole configuration.
        std::map<int, const BridgeModule*> addresses;
        std::map<std::string, const BridgeModule*> names;
        for (const BridgeModule& m : line.modules) {
            if (const auto [it, fresh] = addresses.emplace(m.address, &m); !fresh)
                return at(m.place, "module", "address " + std::to_string(m.address) + " is given twice" + in +
                                                 " (first at " + it->second->place + ")");
            if (const auto [it, fresh] = names.emplace(BridgeMessages::ModuleSlug(m), &m); !fresh)
                return at(m.place, "module", "two modules" + in + " go by the name '" + BridgeMessages::ModuleSlug(m) +
                                                 "' (the other at " + it->second->place + ")");
            // The ids are needed for discovery only, so without it a clash between them is no
            // error.
            if (!config.discovery)
                continue;
            const std::string id = BridgeMessages::DeviceId(config.prefix, line, m);
            if (const auto [it, fresh] = ids.emplace(id, Owner{&line, &m}); !fresh)
                return at(m.place, "module",
                          "its Home Assistant id '" + id + "' is also that of line '" + it->second.line->name +
                              "', module '" + BridgeMessages::ModuleSlug(*it->second.module) + "' (" +
                              it->second.module->place + "): rename one");
        }
    }
    return true;
}

// Reads the map of each line that names one and stops at the first that can't be loaded; lines
// before it keep theirs. `warnings` may be null when the caller doesn't want them.
bool BridgeConfig::LoadChannels(BridgeConfig& config, std::string& error, std::vector<std::string>* warnings)
{
    for (BridgeLine& line : config.lines) {
        if (line.channels.empty())
            continue;
        ModuleList modules;
        for (const BridgeModule& m : line.modules) {
            std::string why;
            // The reason is ignored, because Complete has already refused a repeated address on a
            // line.
            modules.Add({m.address, m.type, m.name}, why); // addresses checked unique already
        }
        ChannelMapFile::Loaded loaded = ChannelMapFile::Load(line.channels, &modules);
        if (loaded.status != ChannelMapFile::Status::Loaded) {
            const std::string& place = line.channelsPlace.empty() ? line.place : line.channelsPlace;
            error = Shown(place + ": channels: " + ProgramText::Of(loaded.why));
            return false;
        }
        line.map = std::move(loaded.map);
        // Gives one warning for each address. If three rows of the map name an unpolled address 7,
        // only the first is told, with its own row number. The insert comes last in the condition,
        // so addresses that are polled don't enter the set.
        std::set<std::uint8_t> told;
        for (const ChannelEntry& e : line.map.Entries())
            if (warnings && !modules.Find(e.address) && told.insert(e.address).second)
                warnings->push_back(Shown(line.channels + ":" + std::to_string(e.line) + ": address " +
                                          std::to_string(e.address) + " is polled on no module of line '" +
                                          line.name + "'; its channels go unused"));
    }
    return true;
}

// Collects the options first and applies them after the file, so an option overrides the file
// wherever --config stands among the arguments. A repeated --broker, --prefix or --client-id
// replaces the earlier one, while --line and --module add up. Files are read through `readFile`,
// so where the text comes from is the caller's choice.
BridgeConfig::Parsed BridgeConfig::FromArgs(const std::vector<std::string>& args, Reader readFile,
                                            const std::string& hostName)
{
    Parsed parsed;
    // Names and values in messages come from files and options: never a terminal's controls.
    const auto fail = [&](const std::string& what) {
        parsed.action = Parsed::Action::Failed;
        parsed.error = Shown(what);
        // A failed result carries no configuration, so a half-built one can't be taken for good.
        parsed.config.reset();
        return parsed;
    };
    std::optional<std::string> file;
    bool check = false;
    std::optional<std::string> broker, prefix, clientId;
    std::optional<std::string> discovery; // the prefix, or empty for the default
    std::vector<BridgeLine> lines;
    std::vector<std::pair<std::string, BridgeModule>> modules;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i], value;
        bool hasValue = false;
        // The first '=' ends the option's name, so "--line=name=a,port=b" splits into "--line" and
        // "name=a,port=b".
        if (const auto eq = name.find('='); StartsWith(name, "--") && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasValue = true;
        }
        // Returns at once, so arguments after it aren't looked at. A bad one before it has already
        // failed.
        if (name == "--help" || name == "-h") {
            parsed.action = Parsed::Action::Help;
            return parsed;
        }
        if (name == "--version") {
            parsed.action = Parsed::Action::Version;
            return parsed;
        }
        if (name == "--check" && !hasValue) {
            check = true;
            continue;
        }
        // The prefix can be given only with '='. In "--discovery home" the second word is read as
        // an option and refused as unknown. "--discovery=" fails too, because an empty prefix
        // isn't valid.
        if (name == "--discovery") {
            discovery = hasValue ? value : std::string();
            if (hasValue && !PrefixProblem(value).empty())
                return fail("--discovery: " + PrefixProblem(value));
            continue;
        }
        static const std::set<std::string> valued = {"--config", "--broker", "--line", "--module", "--prefix",
                                                     "--client-id"};
        if (!valued.count(name))
            return fail(name.substr(0, 40) + ": unknown option (see --help)");
        if (!hasValue) {
            if (i + 1 >= args.size())
                return fail(name + ": needs a value");
            // Takes the next argument whatever it looks like, even one that begins with "--", and
            // moves the loop past it.
            value = args[++i];
        }
        std::string why;
        if (name == "--config") {
            file = value;
        } else if (name == "--broker") {
            if (const std::string problem = UrlProblem(value); !problem.empty())
                return fail("--broker: " + problem);
            broker = value;
        } else if (name == "--line") {
            BridgeLine line;
            if (!ParseLine(value, line, why))
                return fail("--line: " + why);
            line.place = "--line";
            lines.push_back(line);
        } else if (name == "--module") {
            BridgeModule module;
            std::string line;
            if (!ParseModule(value, module, &line, why))
                return fail("--module: " + why);
            module.place = "--module";
            modules.emplace_back(line, module);
        } else if (name == "--prefix") {
            if (const std::string problem = PrefixProblem(value); !problem.empty())
                return fail("--prefix: " + problem);
            prefix = value;
        } else if (name == "--client-id") {
            if (const std::string problem = ClientIdProblem(value); !problem.empty())
                return fail("--client-id: " + problem);
            clientId = value;
        }
    }

    BridgeConfig config;
    // Without a file or a line given, the service's own file.
    if (!file && lines.empty())
        file = kDefaultFile;
    // The default file is treated like a named one: if it can't be read, the start fails.
    if (file) {
        std::string why;
        const auto text = readFile(*file, why);
        if (!text)
            return fail(*file + ": " + why);
        std::string error;
        if (!ApplyText(config, *text, *file, error))
            return fail(error);
        parsed.file = *file;
    }
    if (broker) {
        // The result can be ignored, as UrlProblem accepted this URL above. The user, password and
        // ca_file from the file stay in force. The place is set as well, so that a complaint about
        // the URL points to the option and not to the file.
        ParseUrl(*broker, config.broker);
        config.places["url"] = "--broker";
    }
    if (prefix)
        config.prefix = *prefix;
    if (clientId)
        config.broker.clientId = *clientId;
    if (discovery) {
        config.discovery = true;
        // A bare --discovery only switches it on and keeps the prefix from the file or the
        // default.
        if (!discovery->empty())
            config.discoveryPrefix = *discovery;
    }
    // Lines from options join those of the file and don't replace them, so the names are checked
    // again here, against the file's lines and the options added before.
    for (const BridgeLine& line : lines) {
        for (const BridgeLine& l : config.lines)
            if (BridgeMessages::Slug(l.name) == BridgeMessages::Slug(line.name))
                return fail("--line: line '" + line.name + "' is given twice (first at " + l.place + ")");
        config.lines.push_back(line);
    }
    // Done after all lines are known, so --module may stand before its --line and may add to a
    // line from the file. The name must match exactly here, not just by its slug.
    for (const auto& entry : modules) {
        // No structured binding: clang before 16 cannot capture one in a lambda.
        const std::string& lineName = entry.first;
        auto it = std::find_if(config.lines.begin(), config.lines.end(),
                               [&](const BridgeLine& l) { return l.name == lineName; });
        if (it == config.lines.end())
            return fail("--module: line '" + lineName + "' is not given (--line name=" + lineName + ",port=...)");
        it->modules.push_back(entry.second);
    }
    std::string error;
    if (!Complete(config, parsed.file, hostName, error))
        return fail(error);
    parsed.config = std::move(config);
    // --check goes through the same steps as a normal start and differs only in the action
    // returned. The channel maps aren't read here; that is left to LoadChannels.
    parsed.action = check ? Parsed::Action::Check : Parsed::Action::Run;
    return parsed;
}

// The defaults are typed out in this text, so they have to be kept in step with kDefaultFile, the
// prefixes and the client id made in Complete.
std::string BridgeConfig::Help()
{
    return "Usage: dalvex-bridge [--config FILE] [options]\n"
           "Polls KTQ modules on several lines and publishes their readings to an MQTT broker.\n"
           "\n"
           "  --config FILE      the INI configuration (default /etc/dalvex/bridge.conf when\n"
           "                     no --line is given)\n"
           "  --check            check the configuration and exit (0 good, 2 bad)\n"
           "  --broker URL       mqtt://HOST[:PORT] or mqtts://HOST[:PORT]\n"
           "  --line FIELDS      name=NAME,port=ENDPOINT[,baud=B][,parity=P][,period=S]\n"
           "                     [,channels=FILE]\n"
           "  --module FIELDS    line=NAME,address=N[,type=8I|8V|4V4I][,name=NAME]\n"
           "  --prefix P         topic prefix (default dalvex)\n"
           "  --discovery[=P]    Home Assistant discovery under P (default homeassistant)\n"
           "  --client-id ID     the MQTT client id (default dalvex-bridge-HOSTNAME)\n"
           "  --version, --help\n"
           "See dalvex-bridge(1) for the file's keys and a full example.\n";
}
