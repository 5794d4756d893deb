#pragma once
// Command line of ktq-sim: what to simulate and where. Parsing is pure apart from reading a
// module list, which goes through a reader the caller may replace; errors are texts.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/KtqSimulator.h"
#include "sim/SimPort.h"

class SimOptions {
public:
    // Reads a whole file into `text`; false and a reason in `error` when it cannot.
    using FileReader =
        std::function<bool(const std::string& path, std::string& text, std::string& error)>;

    // engine.line is the line's starting settings: those of a real port, or what a
    // pseudo-terminal offers until a peer sets its own.
    KtqSimulator::Settings engine;
    std::string device;                         // empty: a new pseudo-terminal
    std::uint32_t baud = 9600;                  // engine.line's speed and parity, as given
    SimPort::Parity parity = SimPort::Parity::Even;
    std::string link;                           // extra link to the port, if any
    bool publish = true;                        // ktq-simN in the per-user folder
    std::optional<std::uint16_t> tcpPort;       // RTU over TCP (0: any free port)
    std::optional<std::uint16_t> modbusTcpPort; // Modbus TCP (0: any free port)
    std::string bind = "127.0.0.1";             // where the network side listens
    std::string control;                        // the plug/unplug FIFO, if any
    bool help = false;

    // args without the program name. Nothing and a text on a bad argument.
    static std::optional<SimOptions> Parse(const std::vector<std::string>& args,
                                           std::string& error,
                                           const FileReader& read = ReadTextFile);
    // One module: "address=5,baud=19200,parity=odd,type=4V4I,values=1,2,3,4,5,6,7,8".
    // Fields left out take the defaults in `base`; address is required.
    static std::optional<KtqSimulator::Module> ParseModule(const std::string& spec,
                                                           const KtqSimulator::Module& base,
                                                           std::string& error);
    // A module list read through the careful reader: a regular file of at most
    // kLargestFile bytes (a FIFO, a device or a folder refused before any byte is read).
    static bool ReadTextFile(const std::string& path, std::string& text, std::string& error);
    static constexpr std::size_t kLargestFile = 1 << 20;
    static const char* Usage();
    // A value an input is held at (values=, set aiN=): a decimal a float can hold, or
    // "nan", "inf", "-inf" to play a module that reads no number.
    static std::optional<float> InputValue(const std::string& text);
};
