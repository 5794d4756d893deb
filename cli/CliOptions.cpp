/*
 * Turns the arguments of dalvex-cli into checked options, and supplies its help and version texts.
 * Parse takes the first argument as the verb, and the verb's row in a table decides which options
 * may follow. Short and long spellings are brought to one name, then a chain of branches converts,
 * range-checks and stores each value in a Parser. Checks that need several options at once run
 * after the loop, and only then are the options handed back; a failure hands back a translatable
 * message instead. Help repeats limits and defaults as plain text, so a limit changed in Parse
 * must be changed there as well.
 */
#include "cli/CliOptions.h"

#include "line/CommissionList.h"

#include "modbus/NumberText.h"
#include "modbus/TextWords.h"
#include "modbus/TranslateNoop.h"
#include "module/KtqModule.h"

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>

namespace {

// Must stay equal to the context literal written inside each QT_TRANSLATE_NOOP below: the macro
// marks the text under its literal, while the lookup goes by this constant.
constexpr const char* kCtx = "DalvexCli";

// Only the wording of messages. ModuleSearch::BaudIndex decides which rates are taken, so the two
// have to be kept in step.
const char* const kRates = "1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200";
// Listed in the order of ParityIndex's numbers: none 0, even 1, odd 2.
const char* const kParities = "none, even, odd";
// Listed in the order of TypeIndex's numbers, 0 to 2.
const char* const kTypes = "8I, 8V, 4V4I";
// The largest whole number any option takes (--count).
constexpr std::int64_t kLargestCount = 999999999;

// Keeps empty parts, so callers can refuse them: "1,,3" gives "1", "" and "3". An empty string
// gives no parts at all, which is why callers check for an empty list or value separately.
std::vector<std::string> Split(const std::string& s, char by)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, by))
        parts.push_back(part);
    // getline yields nothing after a final separator, so the empty last part is added by hand.
    // Without this "rtu," would look the same as "rtu" and the stray comma would pass.
    if (!s.empty() && s.back() == by)
        parts.emplace_back();
    return parts;
}

// A whole decimal number, nothing before or after it.
std::optional<long> Integer(const std::string& s)
{
    const auto n = NumberText::Integer(s);
    // Only the upper limit is checked here; a caller that needs a lowest value tests it itself.
    // The limit also keeps the cast below in range where long has 32 bits, since 999999999 is
    // below 2147483647.
    if (!n || *n > kLargestCount)
        return std::nullopt;
    return static_cast<long>(*n);
}

// A decimal number within least and most, both ends included. Serves percentages and tolerances as
// well as times, so nothing in it may assume a unit.
std::optional<double> Seconds(const std::string& s, double least, double most)
{
    const auto v = NumberText::Decimal(s);
    if (!v || *v < least || *v > most)
        return std::nullopt;
    return v;
}

// Gives the index that the options store for a parity, ignoring case. The same numbers index the
// parities array of a search, so they cannot be reordered here alone.
std::optional<int> ParityIndex(const std::string& word)
{
    const std::string w = TextWords::Lower(word);
    // "node" is taken as well, though the list of allowed words in messages does not show it.
    if (w == "none" || w == "node")
        return 0;
    if (w == "even")
        return 1;
    if (w == "odd")
        return 2;
    return std::nullopt;
}

// Gives the index stored as the module type, ignoring case; a word outside the three gives
// nothing.
std::optional<int> TypeIndex(const std::string& word)
{
    const std::string w = TextWords::Lower(word);
    if (w == "8i")
        return 0;
    if (w == "8v")
        return 1;
    if (w == "4v4i")
        return 2;
    return std::nullopt;
}

// MODE[,BAUD[,PARITY]]; what is left out keeps the window's default.
std::optional<ConfigProbes::PortSetup> PortSetupOf(const std::string& text)
{
    const auto parts = Split(text, ',');
    // Splitting an empty text gives no parts, so this test must come before parts[0] is read.
    if (parts.empty() || parts.size() > 3)
        return std::nullopt;
    // Starts from a default set-up and overwrites only what was typed: "rtu,19200" sets mode and
    // baud and leaves the parity as PortSetup starts it.
    ConfigProbes::PortSetup s;
    const std::string mode = TextWords::Lower(parts[0]);
    if (mode == "rtu")
        s.mode = 1;
    else if (mode == "ascii")
        s.mode = 0;
    else
        return std::nullopt;
    if (parts.size() > 1) {
        const auto rate = Integer(parts[1]);
        // The set-up holds the rate's index, not the rate. A text that is no number and a number
        // that is no known rate both end as an empty index.
        const auto index = rate ? ModuleSearch::BaudIndex(*rate) : std::nullopt;
        if (!index)
            return std::nullopt;
        s.baud = *index;
    }
    if (parts.size() > 2) {
        const auto p = ParityIndex(parts[2]);
        // An unknown parity rejects the whole set-up; the mode and baud already read are dropped
        // with the local copy.
        if (!p)
            return std::nullopt;
        s.parity = *p;
    }
    return s;
}

// Working state of one Parse call: the options so far, the last value error and the verb's name
// for messages. The checkers return true and store the value, or return false with error filled
// and the target untouched.
struct Parser {
    CliOptions o;
    // Stays empty until Bad runs. Parse tests this to tell a failure that already has its message
    // from one that still needs a general one.
    Phrase error;
    // The verb as typed, set once it has been recognised; it opens the messages that Bad builds.
    std::string verb;

    // Always returns false, so that a check can be written as "test || Bad(...)" or "return
    // Bad(...)". A second call replaces the first message, so a branch that has reported a part of
    // a list must not report again.
    bool Bad(const std::string& option, const std::string& value, const std::string& allowed)
    {
        error = Phrase(kCtx, QT_TRANSLATE_NOOP("DalvexCli", "%1: %2 的值 \"%3\" 无效, 允许: %4"),
                       {verb, option, value, allowed});
        return false;
    }

    // Takes 1 to last, both included. The limit is a parameter because options differ in it, and
    // the message shows the limit that was applied: with last 255, "300" is answered with "1–255".
    bool Address(const std::string& option, const std::string& value, int last, int& out)
    {
        const auto n = Integer(value);
        if (!n || *n < 1 || *n > last)
            return Bad(option, value, "1–" + std::to_string(last));
        out = static_cast<int>(*n);
        return true;
    }
    // Stores the index that BaudIndex gives, so out must never be read as a rate.
    bool Baud(const std::string& option, const std::string& value, int& out)
    {
        const auto n = Integer(value);
        const auto index = n ? ModuleSearch::BaudIndex(*n) : std::nullopt;
        if (!index)
            return Bad(option, value, kRates);
        out = *index;
        return true;
    }
    bool Parity(const std::string& option, const std::string& value, int& out)
    {
        const auto p = ParityIndex(value);
        if (!p)
            return Bad(option, value, kParities);
        out = *p;
        return true;
    }
    // Writes straight into the options, unlike its neighbours, as a type has only one place to go.
    bool Type(const std::string& option, const std::string& value)
    {
        const auto t = TypeIndex(value);
        if (!t)
            return Bad(option, value, kTypes);
        o.type = *t;
        return true;
    }
};

// What each verb takes: options with a value, and flags.
struct VerbOptions {
    std::vector<std::string> valued;
    std::vector<std::string> flags;
};

// Maps each one-letter option to its long name, so the table and the branches of Parse deal with
// long names only. Whether the verb takes the option is decided later: "-a" after commission
// becomes "--address" and is refused there.
const std::map<std::string, std::string>& ShortNames()
{
    static const std::map<std::string, std::string> names{
        {"-a", "--address"}, {"-b", "--baud"}, {"-p", "--parity"}, {"-t", "--type"}, {"-h", "--help"}};
    return names;
}

} // namespace

// The word typed for a verb, empty for None. Parse compares "help WORD" with these names, so they
// must match the keys of its verb table.
const char* CliOptions::VerbName(Verb verb)
{
    switch (verb) {
    case Verb::Ports: return "ports";
    case Verb::Read: return "read";
    case Verb::Poll: return "poll";
    case Verb::Search: return "search";
    case Verb::Configure: return "configure";
    case Verb::Commission: return "commission";
    case Verb::LoopCheck: return "loopcheck";
    case Verb::None: break;
    }
    return "";
}

// Each return sets either the options or the error, never both, so a caller can tell success by
// the options being present. Parsing stops at the first error, and options stored up to then are
// not handed back.
CliParsed CliOptions::Parse(const std::vector<std::string>& args)
{
    Parser p;
    CliParsed parsed;
    // No arguments at all count as a request for the general help, not as an error. The return
    // also protects args[0] below.
    if (args.empty()) {
        p.o.help = true;
        parsed.options = p.o;
        return parsed;
    }
    const std::string& first = args[0];
    if (first == "--help" || first == "-h" || first == "help") {
        p.o.help = true;
        // "help poll" and "--help poll" select that verb's help. A word that matches no verb is no
        // error: the verb stays unset and the general text is what follows from it.
        if (args.size() > 1)
            for (Verb v : {Verb::Ports, Verb::Read, Verb::Poll, Verb::Search, Verb::Configure, Verb::Commission,
                           Verb::LoopCheck})
                if (args[1] == VerbName(v))
                    p.o.verb = v;
        parsed.options = p.o;
        return parsed;
    }
    if (first == "--version") {
        p.o.version = true;
        parsed.options = p.o;
        return parsed;
    }
    // Per verb, the options with a value first, then the flags. A new option needs its name here
    // and a branch below: with a value but no branch it would be accepted and silently dropped,
    // and without an entry here its branch is never reached.
    static const std::map<std::string, std::pair<Verb, VerbOptions>> verbs{
        {"ports", {Verb::Ports, {{}, {"--json"}}}},
        {"read", {Verb::Read, {{"--address", "--baud", "--parity", "--type", "--channels"}, {"--json", "--csv"}}}},
        {"poll",
         {Verb::Poll,
          {{"--address", "--baud", "--parity", "--type", "--modules", "--channels", "--every", "--count", "--duration",
            "--reply-timeout"},
           {"--json", "--csv"}}}},
        {"search",
         {Verb::Search,
          {{"--address", "--baud", "--parity", "--type", "--addresses", "--bauds", "--parities"}, {"--json"}}}},
        {"configure",
         {Verb::Configure,
          {{"--address", "--baud", "--parity", "--new-address", "--m1", "--m2"},
           {"--no-verify", "--yes", "--no-line-check", "--all-modules", "--json"}}}},
        {"commission",
         {Verb::Commission, {{"--first", "--count", "--m1", "--m2", "--type", "--list", "--line-name"}, {"--json", "--yes"}}}},
        {"loopcheck",
         {Verb::LoopCheck,
          {{"--address", "--baud", "--parity", "--type", "--channels", "--only", "--points", "--tolerance", "--settle",
            "--timeout", "--report", "--technician", "--calibrator"},
           {"--json"}}}},
    };
    const auto verbIt = verbs.find(first);
    if (verbIt == verbs.end()) {
        parsed.error = Phrase(kCtx,
                              QT_TRANSLATE_NOOP("DalvexCli",
                                                "未知命令 %1: 可用的命令有 ports, read, poll, search, configure, commission, loopcheck (见 dalvex-cli --help)"),
                              {first});
        return parsed;
    }
    p.verb = first;
    // Must be set before the loop, where the meaning of --address depends on the verb.
    p.o.verb = verbIt->second.first;
    const VerbOptions& allowed = verbIt->second.second;
    auto has = [](const std::vector<std::string>& list, const std::string& name) {
        for (const auto& n : list)
            if (n == name)
                return true;
        return false;
    };

    // addressGiven and m1Given record that the option was typed, which the stored values cannot
    // tell, since a typed value may equal the default.
    std::vector<std::string> positional;
    bool json = false, csv = false, addressGiven = false, m1Given = false;
    for (std::size_t k = 1; k < args.size(); ++k) {
        std::string arg = args[k];
        // Help wins over whatever follows it, but an error in an earlier argument is reported
        // first. A "-h" that stands as an option's value has been consumed with that option and
        // does not get here.
        if (arg == "--help" || arg == "-h") {
            p.o.help = true;
            parsed.options = p.o;
            return parsed;
        }
        // An empty argument and a lone "-" count as positional too, so an empty port name is
        // caught after the loop rather than reported as an unknown option.
        if (arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        // name is the long form used for all lookups; typed keeps what the user wrote, so that a
        // bad "-b" is reported as "-b" and not as "--baud".
        std::string name = arg, value;
        std::string typed = arg; // as the messages name it
        bool inlineValue = false;
        if (arg.rfind("--", 0) == 0) {
            // Only the first "=" separates, so a file name may hold more of them:
            // "--report=a=b.pdf" gives the value "a=b.pdf". "--report=" gives an inline value that
            // is empty, which is not the same as a missing one.
            const auto eq = arg.find('=');
            if (eq != std::string::npos) {
                name = typed = arg.substr(0, eq);
                value = arg.substr(eq + 1);
                inlineValue = true;
            }
        } else {
            // A short option may carry its value directly: "-b9600" becomes "--baud" with "9600".
            // There is no "=" form here; "-b=9600" would give the value "=9600". Unknown letters
            // keep their text and fail the lookup below.
            const auto it = ShortNames().find(arg.substr(0, 2));
            if (it != ShortNames().end()) {
                name = it->second;
                typed = arg.substr(0, 2);
                if (arg.size() > 2) {
                    value = arg.substr(2);
                    inlineValue = true;
                }
            }
        }
        const bool valued = has(allowed.valued, name);
        // A flag with an inline value, such as "--json=1", is refused as unknown. The message
        // shows the whole argument, since the fault may lie in the part after the name.
        if (!valued && !(has(allowed.flags, name) && !inlineValue)) {
            parsed.error = Phrase(kCtx, QT_TRANSLATE_NOOP("DalvexCli", "%1: 未知选项 %2 (见 dalvex-cli %1 --help)"),
                                  {p.verb, arg});
            return parsed;
        }
        // Flags are done here and skip the value handling, which would otherwise swallow the next
        // argument.
        if (!valued) {
            if (name == "--json")
                json = true;
            else if (name == "--csv")
                csv = true;
            else if (name == "--no-verify")
                p.o.verify = false;
            else if (name == "--yes")
                p.o.yes = true;
            else if (name == "--no-line-check")
                p.o.lineCheck = false;
            else if (name == "--all-modules")
                p.o.allModules = true;
            continue;
        }
        if (!inlineValue) {
            if (k + 1 >= args.size()) {
                parsed.error = Phrase(kCtx, QT_TRANSLATE_NOOP("DalvexCli", "%1: 选项 %2 需要一个值"), {p.verb, arg});
                return parsed;
            }
            // The next argument is taken whatever it looks like, even with a leading "-", and the
            // increment keeps the loop from reading it again as an option of its own.
            value = args[++k];
        }
        bool ok = true;
        // Whatever configure can give a module, the other verbs can reach.
        const int lastAddress = ModuleSearch::kHighestAddress;
        // Poll reads a list into addresses, while the other verbs store one number in address.
        // Clearing first makes a repeated option replace the earlier list instead of adding to it.
        if (name == "--address" && p.o.verb == Verb::Poll) {
            p.o.addresses.clear();
            for (const std::string& part : Split(value, ',')) {
                int a = 0;
                // After the first bad part, ok keeps the rest from being checked, so its message
                // survives. For an empty part the whole value is passed: "1,,3" is no number, so
                // it fails and is shown in full, which tells more than an empty quote.
                ok = ok && p.Address(typed, part.empty() ? value : part, lastAddress, a);
                if (ok)
                    p.o.addresses.push_back(static_cast<std::uint8_t>(a));
            }
            ok = ok && !p.o.addresses.empty();
            addressGiven = true;
        } else if (name == "--address") {
            ok = p.Address(typed, value, lastAddress, p.o.address);
        } else if (name == "--first") {
            // Has its own limit, kLastAddress, where --address goes up to kHighestAddress; the
            // help gives it as 247.
            ok = p.Address(typed, value, ModuleSearch::kLastAddress, p.o.first);
        } else if (name == "--list") {
            p.o.listFile = value;
            // Bad returns false, so an empty value both fills the message and makes ok false. The
            // other file options use the same form.
            ok = !value.empty() || p.Bad(typed, value, "FILE");
        } else if (name == "--line-name") {
            // Printed on labels and held by their QR codes: short, one line, no separators.
            p.o.lineName = value;
            // The length is in bytes, not characters: with the 40 named in the message, 13 Chinese
            // characters of 3 bytes in UTF-8 fit (39) and 14 do not (42). The cast to unsigned
            // char matters, because where char is signed, bytes from 0x80 up are negative and
            // would count as control characters.
            ok = (!value.empty() && value.size() <= CommissionList::kLongestLineName &&
                  std::none_of(value.begin(), value.end(),
                               [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == ';'; })) ||
                 p.Bad(typed, value, "NAME (1-40 bytes, one line, no ';')");
        } else if (name == "--new-address") {
            ok = p.Address(typed, value, 255, p.o.newAddress);
        } else if (name == "--baud") {
            ok = p.Baud(typed, value, p.o.baud);
        } else if (name == "--parity") {
            ok = p.Parity(typed, value, p.o.parity);
        } else if (name == "--type") {
            ok = p.Type(typed, value);
        } else if (name == "--modules") {
            p.o.modulesFile = value;
            ok = !value.empty() || p.Bad(typed, value, "FILE");
        } else if (name == "--channels") {
            p.o.channelsFile = value;
            ok = !value.empty() || p.Bad(typed, value, "FILE");
        } else if (name == "--only") {
            // The channels keep the order in which they were typed, and a repeated one stays in
            // twice.
            p.o.only.clear();
            for (const std::string& part : Split(value, ',')) {
                std::string digits = part;
                // Drops the "AI" only from names of exactly three characters: "AI3" and "ai3"
                // become "3", a bare "3" passes as it is, and "AI10" stays whole and is refused as
                // no number.
                if (digits.size() == 3 && (digits[0] == 'A' || digits[0] == 'a') && (digits[1] == 'I' || digits[1] == 'i'))
                    digits = digits.substr(2);
                const auto n = Integer(digits);
                // The test on n comes before it is read; the order inside this condition matters.
                // Channels count from 0, so the highest is one below kChannels.
                ok = ok && n && *n >= 0 && *n < KtqModule::kChannels;
                if (ok)
                    p.o.only.push_back(static_cast<int>(*n));
            }
            ok = (ok && !p.o.only.empty()) || p.Bad(typed, value, "AI0,AI3 (AI0–AI7)");
        } else if (name == "--points") {
            p.o.points.clear();
            for (const std::string& part : Split(value, ',')) {
                // Points are percentages of span, 0 and 100 included, kept in the order typed. One
                // bad part fails the whole list, and the message then shows the full value.
                const auto n = Seconds(part, 0, 100);
                ok = ok && n;
                if (ok)
                    p.o.points.push_back(*n);
            }
            ok = (ok && !p.o.points.empty()) || p.Bad(typed, value, "0,25,50,75,100 (0–100)");
        } else if (name == "--tolerance") {
            const auto x = Seconds(value, 0.001, 100);
            // The comma expression stores the number and then yields true, so ok does not depend
            // on the value. The options with a single number below follow the same pattern.
            ok = x ? (p.o.tolerance = *x, true) : p.Bad(typed, value, "0.001–100");
        } else if (name == "--settle") {
            const auto x = Seconds(value, 0.1, 3600);
            ok = x ? (p.o.settle = *x, true) : p.Bad(typed, value, "0.1–3600");
        } else if (name == "--timeout") {
            const auto x = Seconds(value, 1, 86400);
            ok = x ? (p.o.timeout = *x, true) : p.Bad(typed, value, "1–86400");
        } else if (name == "--report") {
            p.o.reportFile = value;
            ok = !value.empty() || p.Bad(typed, value, "FILE.pdf");
        } else if (name == "--technician") {
            p.o.technician = value;
        } else if (name == "--calibrator") {
            p.o.calibrator = value;
        } else if (name == "--every") {
            const auto s = Seconds(value, 0.01, 86400);
            ok = s ? (p.o.every = *s, true) : p.Bad(typed, value, "0.01–86400");
        } else if (name == "--reply-timeout") {
            // MS for every module, or ADDR:MS,... for some.
            for (const std::string& part : Split(value, ',')) {
                // "500" gives one part and "3:500" two. Unlike the other lists this one is not
                // cleared first, so a repeated option adds entries, and a later entry for the same
                // address replaces the earlier.
                const auto pair = Split(part, ':');
                // A time without an address is stored under 0, meaning every module. An address
                // typed as 0 is refused further down, so "0:500" cannot pass for that form: "500"
                // sets entry 0 and "3:500" sets entry 3.
                const auto a = pair.size() == 2 ? Integer(pair[0]) : std::optional<long>(0);
                const auto ms = Integer(pair.back());
                ok = pair.size() <= 2 && a && *a >= 0 && *a <= 255 && (pair.size() == 1 || *a >= 1) && ms &&
                     *ms >= 10 && *ms <= 60000;
                // Stops at the first bad entry, since ok is assigned anew for each part and a
                // later good one would hide the failure.
                if (!ok)
                    break;
                p.o.replyTimeout[static_cast<int>(*a)] = static_cast<int>(*ms);
            }
            if (!ok)
                p.Bad(typed, value, "MS or ADDR:MS,..., 10–60000");
        } else if (name == "--duration") {
            const auto s = Seconds(value, 0.001, 1e9);
            ok = s ? (p.o.duration = *s, true) : p.Bad(typed, value, "0.001–1e9");
        } else if (name == "--count") {
            const auto n = Integer(value);
            // The upper limit in the message is not tested here; Integer has already refused
            // anything above it.
            ok = (n && *n >= 1) ? (p.o.count = static_cast<std::uint64_t>(*n), true) : p.Bad(typed, value, "1–999999999");
        } else if (name == "--addresses") {
            const auto parts = Split(value, '-');
            const auto a = parts.size() >= 1 && parts.size() <= 2 ? Integer(parts[0]) : std::nullopt;
            // A single number stands for a range of one: "5" gives 5 to 5. "1-247" gives both
            // ends, while "10-5" and "1-2-3" are refused, the first by the order test and the
            // second by the number of parts.
            const auto b = parts.size() == 2 ? Integer(parts[1]) : a;
            ok = a && b && *a >= 1 && *a <= *b && *b <= ModuleSearch::kHighestAddress;
            if (ok) {
                p.o.firstAddress = static_cast<std::uint8_t>(*a);
                p.o.lastAddress = static_cast<std::uint8_t>(*b);
            } else {
                p.Bad(typed, value, "A-B, 1 ≤ A ≤ B ≤ 255");
            }
        } else if (name == "--bauds") {
            // The typed list replaces the default selection. Since each rate is only a mark in an
            // array, repeats have no effect and the order typed is lost.
            p.o.bauds.fill(false);
            for (const std::string& part : Split(value, ',')) {
                int index = 0;
                ok = ok && p.Baud(typed, part.empty() ? value : part, index);
                if (ok)
                    p.o.bauds[static_cast<std::size_t>(index)] = true;
            }
            // An empty value has no parts, so the loop finds no fault in it; without this test a
            // search would be left with no baud rate to try.
            ok = ok && !value.empty();
            // A bad part has already been reported by Baud with its own text, and that message is
            // kept; only the empty value still needs one.
            if (!ok && p.error.Empty())
                p.Bad(typed, value, kRates);
        } else if (name == "--parities") {
            // Works as for --bauds: marks replace the default selection, and an empty value is
            // refused after the loop.
            p.o.parities.fill(false);
            for (const std::string& part : Split(value, ',')) {
                int index = 0;
                ok = ok && p.Parity(typed, part.empty() ? value : part, index);
                if (ok)
                    p.o.parities[static_cast<std::size_t>(index)] = true;
            }
            ok = ok && !value.empty();
            if (!ok && p.error.Empty())
                p.Bad(typed, value, kParities);
        } else if (name == "--m1" || name == "--m2") {
            const auto s = PortSetupOf(value);
            // Lets commission insist on a typed --m1 instead of quietly giving modules the default
            // set-up.
            m1Given = m1Given || name == "--m1";
            if (s)
                (name == "--m1" ? p.o.m1 : p.o.m2) = *s;
            else
                ok = p.Bad(typed, value, "MODE[,BAUD[,PARITY]]: rtu|ascii, " + std::string(kRates) + ", " + kParities);
        }
        if (!ok) {
            // For branches that end false without a message, such as poll's --address with an
            // empty value, which has no part to check. It ensures that a failed parse never
            // returns an empty error.
            if (p.error.Empty())
                p.Bad(typed, value, "?");
            parsed.error = p.error;
            return parsed;
        }
    }

    // Can only arise for verbs whose row holds both flags; elsewhere --csv has been refused
    // already.
    if (json && csv) {
        parsed.error = Phrase(kCtx, QT_TRANSLATE_NOOP("DalvexCli", "%1: --json 和 --csv 只能选一个"), {p.verb});
        return parsed;
    }
    p.o.format = json ? Format::Json : csv ? Format::Csv : Format::Plain;

    // ports lists what is there and so takes no port; the other verbs take exactly one positional
    // argument. The checks below run in this order so that positional[0] is read only when it
    // exists.
    const bool needsPort = p.o.verb != Verb::Ports;
    if (needsPort && positional.empty()) {
        parsed.error = Phrase(kCtx, QT_TRANSLATE_NOOP("DalvexCli", "%1: 缺少串口 PORT (例如 ttyUSB0, /dev/ttyUSB0 或 ktq-sim0)"),
                              {p.verb});
        return parsed;
    }
    if (positional.size() > (needsPort ? 1u : 0u)) {
        // Names the first argument that is too many: for "read ttyUSB0 x" that is index 1, "x";
        // for "ports x" it is index 0.
        parsed.error = Phrase(kCtx, QT_TRANSLATE_NOOP("DalvexCli", "%1: 多余的参数 %2"),
                              {p.verb, positional[needsPort ? 1 : 0]});
        return parsed;
    }
    // Catches a port given as an empty string, for instance from an unset variable in quotes,
    // which counts as a positional argument above.
    if (needsPort && positional[0].empty()) {
        parsed.error = Phrase(kCtx, QT_TRANSLATE_NOOP("DalvexCli", "%1: 缺少串口 PORT (例如 ttyUSB0, /dev/ttyUSB0 或 ktq-sim0)"),
                              {p.verb});
        return parsed;
    }
    if (needsPort)
        p.o.port = positional[0];

    if (p.o.verb == Verb::Poll) {
        // Both would name the modules to read. addressGiven is needed because the default address
        // is filled in only after this test.
        if (addressGiven && !p.o.modulesFile.empty()) {
            parsed.error = Phrase(kCtx, QT_TRANSLATE_NOOP("DalvexCli", "%1: -a 和 --modules 只能选一个"), {p.verb});
            return parsed;
        }
        // The default of address 1 comes last, and only when neither a list nor a file was given;
        // set any earlier it would be mixed with the modules of the file.
        if (p.o.addresses.empty() && p.o.modulesFile.empty())
            p.o.addresses.push_back(1);
    }
    // 0 stands for "not given": the option itself accepts only 1 to 255, so a typed value can
    // never be mistaken for it.
    if (p.o.verb == Verb::Configure && p.o.newAddress == 0) {
        parsed.error = Phrase(kCtx, QT_TRANSLATE_NOOP("DalvexCli", "%1: 缺少 --new-address N (1–255)"), {p.verb});
        return parsed;
    }
    if (p.o.verb == Verb::LoopCheck && p.o.channelsFile.empty()) {
        parsed.error = Phrase(kCtx, QT_TRANSLATE_NOOP("DalvexCli", "%1: 缺少 --channels FILE (通道表: 位号, 信号, 量程)"),
                              {p.verb});
        return parsed;
    }
    if (p.o.verb == Verb::Commission && !m1Given) {
        parsed.error = Phrase(kCtx, QT_TRANSLATE_NOOP("DalvexCli", "%1: 缺少 --m1 MODE,BAUD,PARITY (每个模块要设成的M1设置)"),
                              {p.verb});
        return parsed;
    }
    // A module is verified by reading it over RTU, so at least one port has to keep that mode.
    // "--m1 ascii" alone passes as long as M2 is left at RTU; configure has no such test here.
    if (p.o.verb == Verb::Commission && p.o.m1.mode == 0 && p.o.m2.mode == 0) {
        parsed.error = Phrase(kCtx, QT_TRANSLATE_NOOP("DalvexCli", "%1: M1和M2均为ASCII模式时无法验证模块, 至少一个端口须为RTU"),
                              {p.verb});
        return parsed;
    }
    // Reached only when every check has passed, so a caller never sees half-checked options.
    parsed.options = p.o;
    return parsed;
}

// Ends in a line break, as the help texts do, so it can be written out as it is.
std::string CliOptions::Version()
{
    return std::string("dalvex-cli ") + DALVEX_VERSION + "\n";
}

namespace {

// Closes every help text. The line break right after the opening bracket is part of the string and
// makes the blank line before "Exit status".
const char* const kExitStatus = R"(
Exit status:
  0    success
  1    the module did not answer; a search found nothing; a verification found
       the module elsewhere or nowhere; configure found no module, or only
       another address, on the line and sent nothing
  2    bad usage (unknown option, a value out of range): nothing was sent
  3    the port could not be opened (missing, held, forbidden), vanished, or
       refused a write
  4    a reply came but was bad (CRC, wrong address, exception)
  5    configure, commission: several modules answer on the line; nothing was
       sent
  6    standard output refused the data (a full disk, an I/O error)
  7    loopcheck: a point failed or was not applied
  129  stopped by SIGHUP, 130 by SIGINT (Ctrl-C), 143 by SIGTERM, after a
       clean stop (also while connecting to a gateway)
)";

// The line options shared by read and loopcheck. It starts without a line break because the text
// before it already ends in one. Verbs that give -a another meaning, such as poll with its list,
// write out their own lines.
const char* const kLine = R"(  -a, --address N    the module's address, 1..255 (default 1)
  -b, --baud RATE    1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200
                     (default 9600)
  -p, --parity P     none (2 stop bits), even or odd (default even)
)";

} // namespace

// Builds the text from the verb's part, the common -h line and the exit statuses. Ranges and
// defaults are written by hand and nothing compares them with Parse, so they have to be updated
// together.
std::string CliOptions::Help(Verb verb)
{
    std::string text;
    // There is no default case: a verb added to the enum without a case here would get only the
    // common closing lines.
    switch (verb) {
    case Verb::None:
        text = R"(Usage: dalvex-cli VERB [options]
Reads, polls, searches and configures KTQ analog-input modules (KTQ-8I, KTQ-8V,
KTQ-4V4I) on a serial port, from a shell: the same line rules, value format,
search order and configuration check as the Dalvex window.

Verbs:
  ports       the serial ports the window's list would show
  read        one read of AI0..AI7
  poll        reads every period, one module or several in turn
  search      finds modules whose address and line settings are not known
  configure   writes a new address and M1/M2 set-up, then checks where the
              module answers
  commission  gives modules fresh from the factory, connected one after
              another, the next free addresses and one set-up, verified and
              listed
  loopcheck   proves each mapped channel against a calibrator, point by point,
              and writes the loop sheet to sign

PORT is what the window's port box takes: ttyUSB0, /dev/ttyUSB0,
/dev/serial/by-id/..., a simulator's published name (ktq-sim0), or a module
behind an Ethernet gateway: tcp://HOST:PORT (RTU over TCP, also HOST:PORT) or
modbus-tcp://HOST[:PORT] (Modbus TCP, port 502 unless given).
Data goes to standard output, messages to standard error, in the window's
language (its kept choice, else the locale).

  dalvex-cli VERB --help   the verb's options
  dalvex-cli --version     the version
)";
        break;
    case Verb::Ports:
        text = R"(Usage: dalvex-cli ports [--json]
The serial ports that can be opened now, as the window's list shows them, with
what the system knows of each; published simulator ports by their names.
  --json             one JSON object: {"ports":[{"port","path","description",
                     "simulator"}...]}
)";
        break;
    case Verb::Read:
        // The std::string is needed for the joining: two plain character pointers cannot be added.
        // The text after kLine must start at the beginning of a line, which the last line break of
        // kLine provides.
        text = std::string(R"(Usage: dalvex-cli read PORT [-a ADDR] [-b BAUD] [-p PARITY] [-t TYPE] [--json|--csv]
One read of the inputs AI0..AI7 (input registers 0..15).
)") + kLine + R"(  -t, --type T       8I (mA), 8V (V) or 4V4I (V and mA): the units (default 8I)
  --json             one JSON object: port, address, baud, parity, type, time,
                     and channels [{name, value, unit}] (value null for NaN and
                     infinities, with "text" beside)
  --csv              the window's recording columns: time,AI0 (mA),...
  --channels FILE    the plant's channel map (CSV: address,channel,tag,signal,
                     low,high,unit,alarm_low,alarm_high): each mapped channel
                     gains its tag, engineering value, unit and state
                     (JSON "tag", "eng", "eng_unit", "state"; CSV the columns
                     "AI0 tag", "AI0 eng", "AI0 eng_unit", "AI0 state")
Plain output is one line per channel, "AI0  4.5 mA", values cut to
thousandths as the window shows them (NaN, +Inf, -Inf); a mapped channel
reads AI0 PT-101 8 bar (12 mA), and then its state when it is not ok.
)";
        break;
    case Verb::Poll:
        // The ranges here repeat those of Parse, for instance 0.01 to 86400 for --every and 10 to
        // 60000 for --reply-timeout.
        text = R"(Usage: dalvex-cli poll PORT [-a ADDR[,ADDR...] | --modules FILE] [options]
Reads every period until Ctrl-C, --count or --duration. Several modules are
read in turn, one read at a time, as the window's monitor does: the period
grows by itself when the line needs longer.
  -a, --address LIST the modules' addresses, 1..255 (default 1)
  --modules FILE     the monitor's module list (address, type, name a line)
  -b, --baud RATE    the line's baud rate (default 9600)
  -p, --parity P     none, even or odd (default even)
  -t, --type T       8I, 8V or 4V4I for the modules of -a (default 8I)
  --every SECONDS    the shortest period, 0.01..86400 (default 1)
  --count N          stop after N rounds
  --duration SECONDS stop after this long, also in the middle of a round
  --reply-timeout MS a longer reply deadline, 10..60000 ms: MS for every
                     module, or ADDR:MS,... for some (default: the baud
                     rate's, about 122 ms at 9600)
  --json             JSON Lines: one object per reading
  --csv              the monitor's recording format:
                     time,module,type,AI0,...,AI7,state
  --channels FILE    the plant's channel map, as for read: each mapped
                     channel gains its tag, engineering value, unit and state;
                     alarms hold until the value is 0.5 % of span back
A module that does not answer gives a line that says so, never a value; one
that answers after its deadline is told as late (N ms), its values not taken,
and never read as its neighbour's. Each line is flushed as it is written; the
line's counts go to standard error at the end. Exit status: 0 when every read was good, 1
when a read got no reply, else 4 when a reply was bad.
)";
        break;
    case Verb::Search:
        // For this verb -a, -b and -p name the setting tried first, while --addresses, --bauds and
        // --parities limit the whole search, so kLine's wording would mislead.
        text = R"(Usage: dalvex-cli search PORT [--addresses A-B] [--bauds LIST] [--parities LIST] [options]
The window's module search, in its order: first the setting given by -a, -b,
-p, then the factory setting (address 1, 9600 even), then every address at
that setting, at the factory setting and at the other settings from the most
common up. Each module found is printed as it is found.
  --addresses A-B    the addresses to try, within 1..255 (default 1-247)
  --bauds LIST       the baud rates to try, comma-separated (default all)
  --parities LIST    none, even, odd, comma-separated (default all)
  -a, -b, -p         the setting tried first (default 1, 9600, even)
  -t, --type T       the units the readings are shown in (default 8I)
  --json             JSON Lines: one object per module found
On a terminal, standard error shows the setting being tried, the modules found
so far and the time left. Ctrl-C stops at once; what was found is printed. A
search that finds nothing exits 1.
)";
        break;
    case Verb::Configure:
        // Parse enforces only --new-address and the form of the values. Conditions such as the
        // need for --yes are described here but not tested in Parse.
        text = R"(Usage: dalvex-cli configure PORT [-a ADDR] [-b BAUD] [-p PARITY] --new-address N [options]
Sends the module's configuration frame at the current settings (-a, -b, -p:
where the module answers now; address 1..255), then checks where it answers,
as the window does: 0.5 s later it reads the new address at the new M1
settings, then M2's, and, when neither answers, once at the old settings.

The frame carries no address: EVERY module that hears it at -b, -p takes it.
So the line is asked first, every address 1..255 at -b, -p (about 4 s at
9600), and the frame is sent only when the module at -a answers alone. When
several answer, nothing is sent and the status is 5; when none answers, or
only another address, nothing is sent and the status is 1.
  --new-address N    the address the module is to take, 1..255
  --m1 MODE[,BAUD[,PARITY]]
  --m2 MODE[,BAUD[,PARITY]]
                     a module port's new set-up: rtu or ascii, a baud rate,
                     none, even or odd; left out: RTU, 9600, even
  --all-modules      send even when several modules answer: all of them take
                     the same address and set-up
  --no-line-check    send without asking the line first (for a line you know)
  --no-verify        send the frame only
  --yes              needed to set a port to ASCII: the module no longer speaks
                     RTU there, and if the PC is wired to that port it cannot
                     read the module afterwards (that port is not verified);
                     and, through an RTU over TCP gateway (tcp://), to move a
                     port off the gateway's settings, which the gateway's serial
                     side must then follow
  --json             the verdict, or why nothing was sent, as one JSON object
Over a Modbus TCP gateway (modbus-tcp://) the frame cannot be carried: refused
with status 2 before connecting.
)";
        break;
    case Verb::Commission:
        // The general help calls --m1 part of the set-up; here it stands without brackets because
        // Parse refuses the verb without it, while --m2 may be left out.
        text = R"(Usage: dalvex-cli commission PORT [--first N] [--count K] --m1 MODE,BAUD,PARITY
                  [--m2 MODE,BAUD,PARITY] [--type T] [--list FILE] [--yes]
                  [--line-name NAME] [--json]
Addresses a line, module after module, with no key pressed per module: connect
one module, wait for its line on standard output, disconnect it, connect the
next. For each: a read at the factory setting (address 1, 9600 even), then at
the setting the last module was found at, every 0.3 s (after about 10 s of
nothing, the whole search); then every address at the setting it answered
(about 4 s at 9600): the frame goes out only to a module that answers alone;
then a row "sent" in the list, a last read of the module, the frame with the
next free address, and 0.5 s later the configuration check's reads at the new
settings. A module connected while another is still on the line, or two
answering at once before the frame, stop the run, nothing sent (status 5); two
modules that took one address are listed as such and end the run (status 5).
  --first N          the lowest address to give, 1..247 (default 1; one above
                     the highest in the list is given first). An address in
                     the list, or
                     answering on the line (also at the new settings, read
                     before the frame), is never given; nor is 1 when the new
                     set-up is the factory setting (a fresh module would look
                     like it)
  --count K          stop after K verified modules (default: until Ctrl-C)
  --m1 MODE[,BAUD[,PARITY]]
  --m2 MODE[,BAUD[,PARITY]]
                     the set-up every module takes: rtu or ascii, a baud rate,
                     none, even or odd; left out: RTU, 9600, even
  -t, --type T       8I, 8V or 4V4I: the type listed (default 8I)
  --list FILE        the list, CSV, one row per module, each row on disk once
                     written; an existing list is continued (a regular file,
                     recognised whole before anything is written to it)
  --yes              needed when a port is to go to ASCII: a PC wired to it
                     cannot read the modules afterwards
  --line-name NAME   the line's name, in each module's label text
  --json             JSON Lines: one object per module, with "label": what the
                     window's labels and their QR codes hold, e.g.
                     KTQ-8I;A=5;M1=RTU 19200 Odd;M2=RTU 9600 Even;L=Line 3;D=2026-12-18
Each module gives one line, verified or failed (a module that did not answer at
its new settings; never counted). Prompts go to standard error. Ctrl-C, SIGTERM
or SIGHUP end the run with the list whole. Behind an RTU over TCP gateway M1 and
M2 must keep the factory setting, the gateway's; over Modbus TCP the frame
cannot go: refused with status 2.
)";
        break;
    case Verb::LoopCheck:
        // The raw string needs the delimiter x because the text itself contains a closing bracket
        // followed by a quote, after "(50 %", which would end a plain raw string there.
        text = std::string(R"x(Usage: dalvex-cli loopcheck PORT -a N --channels FILE [--only AI0,AI3]
                 [--points 0,25,50,75,100] [--tolerance 0.5] [--settle 2] [--timeout 60]
                 [--report FILE.pdf] [--technician NAME] [--calibrator ID] [--json]
Leads a loop check: for each mapped channel of the module and each point, it asks
on standard error for the calibrator's signal ("AI0 PT-101: apply 12.000 mA
(50 %)"), reads the module continuously and captures the point by itself once the
reading has stayed within a quarter of the tolerance for --settle seconds, within
5 % of span of the expected value. On a terminal, Enter takes the current steady
reading at once (judged wherever it lies). A point with no capture within
--timeout is not applied. A module that stops answering pauses the check (its
timeout too) until it answers again; Ctrl-C ends it.
)x") + kLine + R"(  -t, --type T       8I, 8V or 4V4I: the module's type (default 8I)
  --channels FILE    the plant's channel map (address,channel,tag,signal,low,high,
                     unit,...): the channels of -a checked, with their signals
                     and ranges; raw channels cannot be checked
  --only LIST        these channels only, in this order (AI0,AI3 or 0,3)
  --points LIST      the points in % of the signal's span (default 0,25,50,75,
                     100: 4, 8, 12, 16, 20 mA for 4-20 mA)
  --tolerance X      the largest error that passes, in % of span (default 0.5)
  --settle SECONDS   how long a reading must hold still (default 2)
  --timeout SECONDS  how long a point waits for its signal (default 60)
  --report FILE.pdf  the loop sheet: a PDF page per module to sign, with the
                     same figures beside it as FILE.csv and FILE.json; written
                     also when the check is stopped, points not reached listed
                     as not applied
  --technician NAME, --calibrator ID
                     who checked, with which calibrator: on the sheet
  --json             JSON Lines: one object per point (address, channel, tag,
                     signal, point, expected, measured, unit, eng, eng_unit,
                     error, verdict: pass, fail or not-applied)
One line per point on standard output: address, channel, tag, point, expected
and measured signal, engineering value, error in % of span, verdict.
Exit status: 0 when every point passed, 7 when a point failed or was not
applied, 130 after Ctrl-C (the sheet holds what was captured).
)";
        break;
    }
    // The general help already explains --help among its own lines, so the common line is added
    // for single verbs only.
    if (verb != Verb::None)
        text += "  -h, --help         this text\n";
    return text + kExitStatus;
}
