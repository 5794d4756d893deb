#include "SimOptions.h"

#include <cerrno>
#include <cstdlib>

namespace {

bool ParseNumber(const std::string& text, long low, long high, long& value)
{
    if (text.empty() || text.size() > 10)
        return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high)
        return false;
    value = v;
    return true;
}

bool ParseValues(const std::string& text, std::array<float, KtqModule::kChannels>& values)
{
    std::size_t pos = 0;
    for (int k = 0; k < KtqModule::kChannels; ++k) {
        const std::size_t comma = text.find(',', pos);
        if ((comma == std::string::npos) != (k == KtqModule::kChannels - 1))
            return false;
        const std::string item = text.substr(pos, comma == std::string::npos ? comma : comma - pos);
        char* end = nullptr;
        values[k] = std::strtof(item.c_str(), &end);
        if (item.empty() || *end != '\0')
            return false;
        pos = comma + 1;
    }
    return true;
}

} // namespace

const char* SimOptions::Usage()
{
    return "Usage: ktq-sim [options]\n"
           "Behaves like a KTQ analog-input module on a serial line.\n"
           "Without --port it opens a pseudo-terminal, prints its path as the first line,\n"
           "and publishes it as ktq-simN in $XDG_RUNTIME_DIR/dalvex (or /tmp/dalvex-<uid>).\n"
           "Stops on SIGINT or SIGTERM and removes its links.\n"
           "\n"
           "  --address N        Modbus address, 1..247 (default 1)\n"
           "  --type T           8I, 8V or 4V4I: unit of each channel (default 8I)\n"
           "  --values v0,...,v7 the eight channel values (floats)\n"
           "  --wave             values move over time within 4-20 mA or 0-10 V\n"
           "  --fault F          silent, bad-crc, wrong-address, garbage, split, extra, exception\n"
           "  --port DEVICE      serve a real serial port instead of a pseudo-terminal\n"
           "  --baud N           1200..115200 (default 9600); sets the frame timing\n"
           "  --parity P         none, even or odd (default even; none uses 2 stop bits)\n"
           "  --link PATH        also make a link to the port at PATH\n"
           "  --no-publish       no link in the per-user folder\n"
           "  --verbose          every frame in and out, in hex, on stderr\n"
           "  --help             this text\n";
}

std::optional<SimOptions> SimOptions::Parse(const std::vector<std::string>& args,
                                            std::string& error)
{
    SimOptions o;
    bool haveValues = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--verbose") {
            o.engine.verbose = true;
        } else if (a == "--wave") {
            o.engine.wave = true;
        } else if (a == "--no-publish") {
            o.publish = false;
        } else if (a == "--address") {
            long n = 0;
            if (!value(v))
                return std::nullopt;
            if (!ParseNumber(v, 1, 247, n)) {
                error = "--address: '" + v + "' is not a number from 1 to 247";
                return std::nullopt;
            }
            o.engine.address = static_cast<std::uint8_t>(n);
        } else if (a == "--type") {
            if (!value(v))
                return std::nullopt;
            if (v == "8I")
                o.engine.type = KtqModule::KTQ_8I;
            else if (v == "8V")
                o.engine.type = KtqModule::KTQ_8V;
            else if (v == "4V4I")
                o.engine.type = KtqModule::KTQ_4V4I;
            else {
                error = "--type: '" + v + "' is not 8I, 8V or 4V4I";
                return std::nullopt;
            }
        } else if (a == "--values") {
            std::array<float, KtqModule::kChannels> values{};
            if (!value(v))
                return std::nullopt;
            if (!ParseValues(v, values)) {
                error = "--values: '" + v + "' is not eight numbers separated by commas";
                return std::nullopt;
            }
            o.engine.values = values;
            haveValues = true;
        } else if (a == "--fault") {
            if (!value(v))
                return std::nullopt;
            bool known = false;
            for (int f = 1; f <= static_cast<int>(KtqSimulator::Fault::Exception); ++f) {
                const auto fault = static_cast<KtqSimulator::Fault>(f);
                if (v == KtqSimulator::FaultName(fault)) {
                    o.engine.fault = fault;
                    known = true;
                }
            }
            if (!known) {
                error = "--fault: '" + v +
                        "' is not silent, bad-crc, wrong-address, garbage, split, extra or "
                        "exception";
                return std::nullopt;
            }
        } else if (a == "--port") {
            if (!value(o.device))
                return std::nullopt;
            if (o.device.empty()) {
                error = "--port needs a device";
                return std::nullopt;
            }
        } else if (a == "--baud") {
            long n = 0;
            if (!value(v))
                return std::nullopt;
            if (!ParseNumber(v, 1, 4000000, n) || !SimPort::SupportedBaud(static_cast<std::uint32_t>(n))) {
                error = "--baud: '" + v + "' is not one of 1200 2400 4800 9600 19200 38400 57600 115200";
                return std::nullopt;
            }
            o.baud = static_cast<std::uint32_t>(n);
        } else if (a == "--parity") {
            if (!value(v))
                return std::nullopt;
            if (v == "none")
                o.parity = SimPort::Parity::None;
            else if (v == "even")
                o.parity = SimPort::Parity::Even;
            else if (v == "odd")
                o.parity = SimPort::Parity::Odd;
            else {
                error = "--parity: '" + v + "' is not none, even or odd";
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
    if (haveValues && o.engine.wave) {
        error = "--values and --wave exclude each other";
        return std::nullopt;
    }
    o.engine.baud = o.baud;
    return o;
}
