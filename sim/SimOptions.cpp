/*
 * Turns the command line into the settings for the simulator, or into one error text. Parse()
 * first walks through all arguments, keeping single-module settings and module specs apart, and
 * only then combines them, so most options may come in any order. Each spec goes through
 * ParseModule(), which starts from a base module carrying --fault and --delay. Both paths share
 * the small parsers at the top, which return false on bad text and leave the message to their
 * caller. The line's baud rate and parity are settled last, since they may come from the first
 * module.
 */
#include "sim/SimOptions.h"

#include "modbus/NumberText.h"
#include "modbus/TextWords.h"
#include "records/RegularFile.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <sstream>

namespace {

// Both limits are allowed values. `value` is written only on success, after the range check, so
// the conversion to long cannot lose anything.
bool ParseNumber(const std::string& text, long low, long high, long& value)
{
    const auto v = NumberText::Integer(text);
    if (!v || *v < low || *v > high)
        return false;
    value = static_cast<long>(*v);
    return true;
}

// Takes exactly one number per channel. On failure the values before the bad item are already
// stored, so callers must look at the result before they use the array.
bool ParseValues(const std::string& text, std::array<float, KtqModule::kChannels>& values)
{
    std::size_t pos = 0;
    for (int k = 0; k < KtqModule::kChannels; ++k) {
        const std::size_t comma = text.find(',', pos);
        // A comma must follow every item but the last. With eight channels, seven numbers fail at
        // the seventh, which has no comma, and nine fail at the eighth, which still has one.
        if ((comma == std::string::npos) != (k == KtqModule::kChannels - 1))
            return false;
        const std::string item = text.substr(pos, comma == std::string::npos ? comma : comma - pos);
        const auto value = SimOptions::InputValue(item);
        if (!value)
            return false;
        values[k] = *value;
        // After the last item `comma` is npos and this wraps to 0, but the loop ends there and
        // `pos` is not used again.
        pos = comma + 1;
    }
    return true;
}

// The match is exact, including upper case; unknown text leaves `type` as it was.
bool ParseType(const std::string& text, KtqModule::Type& type)
{
    if (text == "8I")
        type = KtqModule::KTQ_8I;
    else if (text == "8V")
        type = KtqModule::KTQ_8V;
    else if (text == "4V4I")
        type = KtqModule::KTQ_4V4I;
    else
        return false;
    return true;
}

bool ParseBaud(const std::string& text, std::uint32_t& baud)
{
    long n = 0;
    // The range check comes first so that the cast to 32 bits keeps the number whole: a huge input
    // cannot wrap round to a supported rate.
    if (!ParseNumber(text, 1, 4000000, n) || !SimLine::SupportedBaud(static_cast<std::uint32_t>(n)))
        return false;
    baud = static_cast<std::uint32_t>(n);
    return true;
}

bool ParseMode(const std::string& text, KtqSimulator::Mode& mode)
{
    if (text == "rtu")
        mode = KtqSimulator::Mode::Rtu;
    else if (text == "ascii")
        mode = KtqSimulator::Mode::Ascii;
    else
        return false;
    return true;
}

bool ParseDelay(const std::string& text, KtqSimulator::Micros& delay)
{
    long ms = 0;
    if (!ParseNumber(text, 0, 60000, ms))
        return false;
    // The option is in milliseconds but the simulator counts microseconds; the chrono types
    // convert, so 200 is stored as 200000.
    delay = std::chrono::milliseconds{ms};
    return true;
}

// `withNone`: "none" counts too (a module spec may take back the --fault of the others).
bool ParseFault(const std::string& text, bool withNone, KtqSimulator::Fault& fault)
{
    // Relies on None being 0 and on the faults being numbered without gaps up to kLastFault. The
    // words come from FaultName(), so a new fault within that range is understood here without a
    // change.
    for (int f = withNone ? 0 : 1; f <= static_cast<int>(KtqSimulator::kLastFault); ++f)
        if (text == KtqSimulator::FaultName(static_cast<KtqSimulator::Fault>(f))) {
            fault = static_cast<KtqSimulator::Fault>(f);
            return true;
        }
    return false;
}

// Only for messages: SimLine::SupportedBaud() decides what is accepted, so a change to its rates
// has to be repeated here and in the usage text.
const char* const kBaudList = "1200 2400 4800 9600 19200 38400 57600 115200";
// Written by hand, unlike the words ParseFault() accepts. "none" is left out because only a module
// spec takes it; ParseModule() puts it in front itself.
const char* const kFaultList =
    "silent, bad-crc, wrong-address, garbage, split, extra, exception, stray or ignore-config";

} // namespace

// The defaults and ranges in this text are plain words, not taken from the code, so a changed
// limit or option has to be changed here too.
const char* SimOptions::Usage()
{
    return "Usage: ktq-sim [options]\n"
           "Behaves like a KTQ analog-input module, or several, on a serial line.\n"
           "Without --port it opens a pseudo-terminal, prints its path as the first line,\n"
           "and publishes it as ktq-simN in $XDG_RUNTIME_DIR/dalvex (or /tmp/dalvex-<uid>).\n"
           "A module answers only when the PC uses the baud rate, parity and stop bits of\n"
           "the module port it is wired to (M1 unless --port-side M2); on a pseudo-terminal\n"
           "they are read, at each request, from what the PC's program set. A configuration\n"
           "frame moves every module that hears it to its new address and settings 200 ms\n"
           "later. Stops on SIGINT or SIGTERM and removes its links.\n"
           "\n"
           "One module:\n"
           "  --address N        Modbus address, 1..255 (default 1)\n"
           "  --type T           8I, 8V or 4V4I: unit of each channel (default 8I)\n"
           "  --values v0,...,v7 the eight channel values (floats)\n"
           "  --wave             values move over time within 4-20 mA or 0-10 V\n"
           "  --baud N           1200..115200 (default 9600): the module port's baud rate\n"
           "  --parity P         none, even or odd (default even; none uses 2 stop bits)\n"
           "Several modules on the line (instead of --address, --type, --values, --wave):\n"
           "  --module SPEC      one module; repeat for more. SPEC is field=value pairs:\n"
           "                     address=5,baud=19200,parity=odd,type=4V4I,values=1,2,3,4,\n"
           "                     5,6,7,8. Fields: address=N (required), type=T,\n"
           "                     values=v0,...,v7 or values=wave, baud=N, parity=P,\n"
           "                     mode=rtu|ascii (M1), m2baud=N, m2parity=P,\n"
           "                     m2mode=rtu|ascii, delay=MS, fault=F or fault=none.\n"
           "                     Defaults: 8I, its values, 9600 even RTU on both ports,\n"
           "                     --delay, --fault. Two modules at one address that hear a\n"
           "                     request answer on top of each other: the PC reads garbage.\n"
           "  --modules FILE     one SPEC a line; blank lines and # comments are skipped.\n"
           "                     With modules, --baud and --parity only set where the line\n"
           "                     starts (default: at the first module's port).\n"
           "Every module:\n"
           "  --delay MS         answer MS milliseconds late, 0..60000 (default 0)\n"
           "  --fault F          silent, bad-crc, wrong-address, garbage, split, extra,\n"
           "                     exception, or stray: answers well, but a stray 00 byte\n"
           "                     follows 5 ms after each reply, and one a second on a quiet\n"
           "                     line; or ignore-config: answers well, but takes no\n"
           "                     configuration frame\n"
           "  --port-side S      M1 or M2: the module port the PC is wired to (default M1)\n"
           "  --mismatch M       silence (default) or garbage: what a module whose port is\n"
           "                     set otherwise gives; garbage: it answers its address all\n"
           "                     the same, and the PC gets the bits as its settings read\n"
           "                     them\n"
           "  --line-time        send each byte when it would have crossed a real line\n"
           "                     (11 bits a character at the line's baud rate); the line\n"
           "                     is half duplex: a request that comes while a reply is\n"
           "                     on the wire is lost, and the rest of the reply is garbage\n"
           "  --full-duplex      with --line-time: requests and replies never collide\n"
           "The port:\n"
           "  --port DEVICE      serve a real serial port instead of a pseudo-terminal, set\n"
           "                     to --baud and --parity; it follows a lone module that moves\n"
           "  --link PATH        also make a link to the port at PATH\n"
           "  --no-publish       no link in the per-user folder\n"
           "Plugging modules by hand:\n"
           "  --control FIFO     make a FIFO that takes one command a line: plug [SPEC]\n"
           "                     connects a module (SPEC as --module; what it leaves out,\n"
           "                     address too, is the factory setting: address 1, 9600\n"
           "                     even RTU on both ports); unplug ADDRESS disconnects the\n"
           "                     modules at that address as they are now (a configured\n"
           "                     module keeps its new address); unplug all; set ADDRESS\n"
           "                     aiN=VALUE[,...][,noise=X] drives those modules' inputs\n"
           "                     like a calibrator (noise: jitter of up to X either way).\n"
           "                     Without a module option the line starts empty\n"
           "The network (like a small Ethernet gateway; one client at a time):\n"
           "  --tcp PORT         also serve RTU over TCP on PORT: the line's bytes\n"
           "                     unchanged (0: any free port); prints tcp://ADDRESS:PORT\n"
           "  --modbus-tcp PORT  also serve Modbus TCP on PORT (MBAP header, unit id = the\n"
           "                     module's address; no configuration frame); prints\n"
           "                     modbus-tcp://ADDRESS:PORT\n"
           "  --bind ADDRESS     the address to listen on (default 127.0.0.1; ::1 for IPv6)\n"
           "  --verbose          every frame in and out, in hex, on stderr\n"
           "  --help             this text\n";
}

// Reads a module list whole. `text` is set only on success and `error` only on failure, with the
// path in it; the size limit is passed on to the reader.
bool SimOptions::ReadTextFile(const std::string& path, std::string& text, std::string& error)
{
    const RegularFile::Result file = RegularFile::Read(path, kLargestFile);
    switch (file.status) {
    case RegularFile::Status::Read:
        text = file.text;
        return true;
    case RegularFile::Status::Missing:
    case RegularFile::Status::Failed:
        error = "cannot read " + path;
        break;
    case RegularFile::Status::NotRegular:
        error = path + (file.directory ? " is a directory, not a module list"
                                       : " is no regular file (a FIFO, a socket or a device): give a module list");
        break;
    case RegularFile::Status::TooLarge:
        error = path + " is larger than " + std::to_string(kLargestFile / 1024) + " KiB: no module list";
        break;
    }
    return false;
}

std::optional<float> SimOptions::InputValue(const std::string& text)
{
    // Non-finite values are tried first, because an infinity would fail the range check below.
    if (const auto special = NumberText::NonFinite(text))
        return static_cast<float>(*special);
    const auto value = NumberText::Decimal(text, NumberText::Sign::Signed);
    // Converting a number beyond float's range is undefined in C++, so it is refused before the
    // cast: 1e39 is too large, as the limit is about 3.4e38.
    if (!value || std::fabs(*value) > std::numeric_limits<float>::max())
        return std::nullopt;
    return static_cast<float>(*value);
}

// Works in two passes: the text is cut into key and value pairs, then these are applied to a copy
// of `base`. A field that is not given keeps the base's value. On any error nothing is returned,
// so a half-filled module never reaches the caller.
std::optional<KtqSimulator::Module> SimOptions::ParseModule(const std::string& spec,
                                                            const KtqSimulator::Module& base,
                                                            std::string& error)
{
    // Fields split at commas; a piece without '=' continues the field before (the values).
    std::vector<std::pair<std::string, std::string>> fields;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t comma = spec.find(',', pos);
        const std::string piece =
            TextWords::Trim(spec.substr(pos, comma == std::string::npos ? comma : comma - pos));
        // For "values=1,2,3,4,5,6,7,8,delay=5" the pieces "2" to "8" have no '=' and are joined to
        // "values" again, until "delay=5" starts a new field. A piece without '=' at the very
        // start has no field to join and is an error, which also covers an empty spec.
        const std::size_t equals = piece.find('=');
        if (equals != std::string::npos)
            fields.emplace_back(TextWords::Trim(piece.substr(0, equals)), TextWords::Trim(piece.substr(equals + 1)));
        else if (!fields.empty())
            fields.back().second += "," + piece;
        else {
            error = "'" + piece + "' is not field=value";
            return std::nullopt;
        }
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }

    KtqSimulator::Module m = base;
    std::set<std::string> seen;
    for (const auto& [key, value] : fields) {
        // The key is checked before its value is applied, so neither of two entries silently wins.
        // "baud" and "m2baud" are different keys and may stand together.
        if (!seen.insert(key).second) {
            error = key + "= is given twice";
            return std::nullopt;
        }
        bool ok = true;
        // Each branch sets what it would have accepted, so that one place below can word the error
        // for all of them.
        std::string want;
        long n = 0;
        if (key == "address") {
            ok = ParseNumber(value, 1, 255, n);
            // If the number was refused, `n` is still 0 here; that does no harm because the module
            // is thrown away at the `ok` check.
            m.address = static_cast<std::uint8_t>(n);
            want = "a number from 1 to 255";
        } else if (key == "type") {
            ok = ParseType(value, m.type);
            want = "8I, 8V or 4V4I";
        } else if (key == "values") {
            // The two forms exclude each other: "wave" clears fixed values, and numbers switch the
            // wave off, whatever the base had.
            m.wave = value == "wave";
            if (m.wave) {
                m.values.reset();
            } else {
                KtqSimulator::Values values{};
                ok = ParseValues(value, values);
                m.values = values;
            }
            want = "eight numbers separated by commas, or wave";
        } else if (key == "baud" || key == "m2baud") {
            // The plain key sets port M1 and the one with "m2" sets port M2; parity and mode below
            // follow the same pattern.
            ok = ParseBaud(value, key == "baud" ? m.m1.baud : m.m2.baud);
            want = std::string("one of ") + kBaudList;
        } else if (key == "parity" || key == "m2parity") {
            ok = SimLine::ParseParity(value, key == "parity" ? m.m1.parity : m.m2.parity);
            want = "none, even or odd";
        } else if (key == "mode" || key == "m2mode") {
            ok = ParseMode(value, key == "mode" ? m.m1.mode : m.m2.mode);
            want = "rtu or ascii";
        } else if (key == "delay") {
            ok = ParseDelay(value, m.delay);
            want = "milliseconds from 0 to 60000";
        } else if (key == "fault") {
            // "none" is accepted here so that one module can be free of the fault that --fault
            // gave to the base.
            ok = ParseFault(value, true, m.fault);
            want = std::string("none, ") + kFaultList;
        } else {
            error = "unknown field '" + key +
                    "' (address, type, values, baud, parity, mode, m2baud, m2parity, m2mode, "
                    "delay, fault)";
            return std::nullopt;
        }
        // For baud=300 the text reads: baud='300' is not one of 1200 2400 and so on. The caller
        // puts the spec's origin in front.
        if (!ok) {
            error = key + "='" + value + "' is not " + want;
            return std::nullopt;
        }
    }
    // Without this check a spec with no address would quietly take the base's, and several such
    // modules would share it.
    if (!seen.count("address")) {
        error = "address= is missing";
        return std::nullopt;
    }
    return m;
}

// Stops at the first error and returns nothing, with the reason in `error`. Files are read only
// through `read`, so the caller decides where a module list comes from. When a plain option is
// repeated the last one counts, while --module and --modules add to the list.
std::optional<SimOptions> SimOptions::Parse(const std::vector<std::string>& args,
                                            std::string& error, const FileReader& read)
{
    SimOptions o;
    KtqSimulator::Module single;
    // Fault, delay and side are kept apart until all arguments are read, because they serve the
    // single module and the specs alike and may stand after them.
    std::optional<KtqSimulator::Fault> fault;
    KtqSimulator::Micros delay{0};
    KtqSimulator::Side side = KtqSimulator::Side::M1;
    bool haveValues = false, baudGiven = false, parityGiven = false;
    std::string singleOption; // the first option that describes the single module
    struct Spec {
        std::string text, origin;
    };
    std::vector<Spec> specs;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument and moves `i` past it, so the loop does not see it as an option.
        // It is taken whatever it looks like: in "--port --wave" the device is "--wave".
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        // Remembered for two later uses: to name the option that clashes with module specs, and to
        // know that a line with --control should not start empty.
        if ((a == "--address" || a == "--type" || a == "--values" || a == "--wave") &&
            singleOption.empty())
            singleOption = a;
        std::string v;
        if (a == "--help" || a == "-h") {
            // Parsing goes on after --help, so a wrong argument later on is still reported as an
            // error.
            o.help = true;
        } else if (a == "--verbose") {
            o.engine.verbose = true;
        } else if (a == "--wave") {
            single.wave = true;
        } else if (a == "--line-time") {
            o.engine.lineTime = true;
        } else if (a == "--full-duplex") {
            o.engine.halfDuplex = false;
        } else if (a == "--no-publish") {
            o.publish = false;
        } else if (a == "--address") {
            long n = 0;
            if (!value(v))
                return std::nullopt;
            if (!ParseNumber(v, 1, 255, n)) {
                error = "--address: '" + v + "' is not a number from 1 to 255";
                return std::nullopt;
            }
            single.address = static_cast<std::uint8_t>(n);
        } else if (a == "--type") {
            if (!value(v))
                return std::nullopt;
            if (!ParseType(v, single.type)) {
                error = "--type: '" + v + "' is not 8I, 8V or 4V4I";
                return std::nullopt;
            }
        } else if (a == "--values") {
            KtqSimulator::Values values{};
            if (!value(v))
                return std::nullopt;
            if (!ParseValues(v, values)) {
                error = "--values: '" + v + "' is not eight numbers separated by commas";
                return std::nullopt;
            }
            single.values = values;
            haveValues = true;
        } else if (a == "--fault") {
            if (!value(v))
                return std::nullopt;
            KtqSimulator::Fault f{};
            // "none" is refused here, as leaving the option out already means no fault.
            if (!ParseFault(v, false, f)) {
                error = "--fault: '" + v + "' is not " + kFaultList;
                return std::nullopt;
            }
            fault = f;
        } else if (a == "--delay") {
            if (!value(v))
                return std::nullopt;
            if (!ParseDelay(v, delay)) {
                error = "--delay: '" + v + "' is not milliseconds from 0 to 60000";
                return std::nullopt;
            }
        } else if (a == "--mismatch") {
            if (!value(v))
                return std::nullopt;
            if (v == "silence")
                o.engine.mismatch = KtqSimulator::Mismatch::Silence;
            else if (v == "garbage")
                o.engine.mismatch = KtqSimulator::Mismatch::Garbage;
            else {
                error = "--mismatch: '" + v + "' is not silence or garbage";
                return std::nullopt;
            }
        } else if (a == "--port-side") {
            if (!value(v))
                return std::nullopt;
            if (v == "M1" || v == "m1")
                side = KtqSimulator::Side::M1;
            else if (v == "M2" || v == "m2")
                side = KtqSimulator::Side::M2;
            else {
                error = "--port-side: '" + v + "' is not M1 or M2";
                return std::nullopt;
            }
        } else if (a == "--module") {
            if (!value(v))
                return std::nullopt;
            // The origin is kept with the text because specs are parsed only after the loop, when
            // the argument they came from is no longer at hand.
            specs.push_back({v, "--module"});
        } else if (a == "--modules") {
            std::string text;
            if (!value(v))
                return std::nullopt;
            if (!read(v, text, error)) {
                error = "--modules: " + error;
                return std::nullopt;
            }
            std::istringstream lines(text);
            std::string line;
            // Earlier options may have filled the list already, so its size before this file shows
            // whether the file itself added a module.
            const std::size_t before = specs.size();
            for (int number = 1; std::getline(lines, line); ++number) {
                // Everything from '#' on is cut off; without one, find() gives npos and the whole
                // line stays. Blank lines are skipped but still counted, so a spec on the third
                // line of a file "list" has the origin "list:3".
                line = TextWords::Trim(line.substr(0, line.find('#')));
                if (!line.empty())
                    specs.push_back({line, v + ":" + std::to_string(number)});
            }
            if (specs.size() == before) {
                error = "--modules: " + v + " names no module";
                return std::nullopt;
            }
        } else if (a == "--port") {
            if (!value(o.device))
                return std::nullopt;
            // An argument can be present and still be empty, for example from an unset shell
            // variable in quotes, and that is refused here.
            if (o.device.empty()) {
                error = "--port needs a device";
                return std::nullopt;
            }
        } else if (a == "--baud") {
            if (!value(v))
                return std::nullopt;
            if (!ParseBaud(v, o.baud)) {
                error = "--baud: '" + v + "' is not one of " + kBaudList;
                return std::nullopt;
            }
            baudGiven = true;
        } else if (a == "--parity") {
            if (!value(v))
                return std::nullopt;
            if (!SimLine::ParseParity(v, o.parity)) {
                error = "--parity: '" + v + "' is not none, even or odd";
                return std::nullopt;
            }
            parityGiven = true;
        } else if (a == "--tcp" || a == "--modbus-tcp") {
            if (!value(v))
                return std::nullopt;
            long port = 0;
            // Port 0 is valid and asks for any free port. The two options fill different fields,
            // so both services can be asked for together.
            if (!ParseNumber(v, 0, 65535, port)) {
                error = a + ": '" + v + "' is no TCP port (0..65535)";
                return std::nullopt;
            }
            (a == "--tcp" ? o.tcpPort : o.modbusTcpPort) = static_cast<std::uint16_t>(port);
        } else if (a == "--bind") {
            if (!value(o.bind))
                return std::nullopt;
            if (o.bind.empty()) {
                error = "--bind needs an address";
                return std::nullopt;
            }
        } else if (a == "--control") {
            if (!value(o.control))
                return std::nullopt;
            if (o.control.empty()) {
                error = "--control needs a path";
                return std::nullopt;
            }
        } else if (a == "--link") {
            if (!value(o.link))
                return std::nullopt;
            if (o.link.empty()) {
                error = "--link needs a path";
                return std::nullopt;
            }
        } else {
            error = "unknown argument '" + a + "' (see --help)";
            return std::nullopt;
        }
    }
    // Checked after the loop so that the order of the two does not matter. It concerns the single
    // module only; in a spec both are forms of one field.
    if (haveValues && single.wave) {
        error = "--values and --wave exclude each other";
        return std::nullopt;
    }

    single.fault = fault.value_or(KtqSimulator::Fault::None);
    single.delay = delay;
    if (specs.empty()) {
        // --baud and --parity set only the port the PC is wired to, so that module and line agree
        // from the start. With "--port-side M2 --baud 19200" M2 gets 19200 and M1 keeps its
        // default.
        KtqSimulator::Port& pc = side == KtqSimulator::Side::M1 ? single.m1 : single.m2;
        pc.baud = o.baud;
        pc.parity = o.parity;
        o.engine.modules = {single};
        // A line played by hand starts empty unless a module was described.
        if (!o.control.empty() && singleOption.empty())
            o.engine.modules.clear();
    } else {
        // An option such as --address would not say which of several modules it means, so it is
        // refused rather than ignored.
        if (!singleOption.empty()) {
            error = singleOption + " describes the single module; with --module or --modules "
                                   "give it in each module's fields";
            return std::nullopt;
        }
        // What the module options say for every module is the base of each spec.
        KtqSimulator::Module base;
        base.fault = single.fault;
        base.delay = delay;
        o.engine.modules.clear();
        // Parsing the specs only now lets a --fault or --delay that stands after --module still
        // reach every module.
        for (const Spec& spec : specs) {
            std::string why;
            const auto module = ParseModule(spec.text, base, why);
            if (!module) {
                // The origin leads the message, as in "list:3: address= is missing", so the user
                // can find the bad line.
                error = spec.origin + ": " + why;
                return std::nullopt;
            }
            o.engine.modules.push_back(*module);
        }
        // There is a first module here: the spec list was not empty, and each spec has either
        // added one or ended the function.
        const KtqSimulator::Module& first = o.engine.modules.front();
        const KtqSimulator::Port& pc = side == KtqSimulator::Side::M1 ? first.m1 : first.m2;
        // Baud rate and parity are filled in separately. If the first module's port is at 19200
        // odd and only --baud 9600 is given, the line starts at 9600 odd, where that module does
        // not hear it.
        if (!baudGiven)
            o.baud = pc.baud;
        if (!parityGiven)
            o.parity = pc.parity;
    }
    o.engine.side = side;
    // Built last, when both settings are final; the stop bits follow from the parity, two for none
    // and one otherwise.
    o.engine.line = SimLine::Module(o.baud, o.parity);
    return o;
}
