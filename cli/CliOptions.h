#pragma once
// The command line of dalvex-cli: the verb, its options checked against what the
// window allows, or a message naming the option and the values allowed. Pure: nothing
// is opened or sent until a command line has parsed whole.

#include "line/ConfigProbes.h"
#include "modbus/Phrase.h"
#include "module/ModuleSearch.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct CliParsed;

class CliOptions {
public:
    enum class Verb { None, Ports, Read, Poll, Search, Configure, Commission, LoopCheck };
    enum class Format { Plain, Json, Csv };

    // Exit statuses, the same for every verb.
    enum Status {
        kOk = 0,
        kNoAnswer = 1,  // no reply; a search found nothing; a check found the module elsewhere or nowhere
        kUsage = 2,     // bad usage: nothing was sent
        kPort = 3,      // the port could not be opened (or vanished, or refused a write)
        kBadReply = 4,  // a reply came but was bad
        kSeveral = 5,   // configure, commission: several modules answer on the line, nothing was sent
        kOutput = 6,    // standard output refused the data (a full disk, an I/O error)
        kLoopFailed = 7, // loopcheck: a point failed or was not applied
    };

    Verb verb = Verb::None;
    bool help = false;    // --help: the verb's help (or the program's without a verb)
    bool version = false; // --version
    Format format = Format::Plain;
    std::string port;

    // The line and the module: read, poll, search (tried first), configure (where it is now).
    int address = 1;
    int baud = ModuleSearch::kFactoryBaud;     // list index
    int parity = ModuleSearch::kFactoryParity; // list index: 0 none, 1 even, 2 odd
    int type = 0;                              // KtqModule::Type
    std::string channelsFile;                  // read, poll: the channel map (tags, ranges)

    // poll
    std::vector<std::uint8_t> addresses;
    std::string modulesFile;
    double every = 1.0; // seconds
    std::optional<std::uint64_t> count;
    std::optional<double> duration; // seconds
    // A reply deadline of their own (ms): key 0 for every module, else the module's address.
    std::map<int, int> replyTimeout;

    // search
    std::uint8_t firstAddress = 1;
    std::uint8_t lastAddress = ModuleSearch::kLastAddress;
    std::array<bool, ModuleSearch::kBaudCount> bauds{true, true, true, true, true, true, true, true};
    std::array<bool, ModuleSearch::kParityCount> parities{true, true, true};

    // configure
    int newAddress = 0; // 0: not given
    ConfigProbes::PortSetup m1, m2;
    bool verify = true;
    bool yes = false;
    bool lineCheck = true;   // ask who is on the line before sending
    bool allModules = false; // send even when several modules answer

    // commission (with m1, m2, type, and count: verified modules)
    int first = 0;        // 0: one above the list's highest address, else 1
    std::string listFile; // the list to keep, continued when it exists
    std::string lineName; // commission: on each module's label text

    // loopcheck (with address, baud, parity, type and channelsFile)
    std::vector<int> only; // channels to check; none: every mapped one of the address
    std::vector<double> points{0, 25, 50, 75, 100};
    double tolerance = 0.5; // % of span
    double settle = 2;      // seconds
    double timeout = 60;    // seconds
    std::string reportFile;
    std::string technician;
    std::string calibrator;

    static struct CliParsed Parse(const std::vector<std::string>& args);

    static std::string Help(Verb verb);
    static std::string Version();
    static const char* VerbName(Verb verb);
};

struct CliParsed {
    std::optional<CliOptions> options;
    Phrase error; // without options: what is wrong, naming the option
};
