#pragma once
// Command line of ktq-sim: what to simulate and where. Parsing is pure; errors are texts.

#include <optional>
#include <string>
#include <vector>

#include "KtqSimulator.h"
#include "SimPort.h"

class SimOptions {
public:
    KtqSimulator::Settings engine;
    std::string device;                         // empty: a new pseudo-terminal
    std::uint32_t baud = 9600;
    SimPort::Parity parity = SimPort::Parity::Even;
    std::string link;                           // extra link to the port, if any
    bool publish = true;                        // ktq-simN in the per-user folder
    bool help = false;

    // args without the program name. Nothing and a text on a bad argument.
    static std::optional<SimOptions> Parse(const std::vector<std::string>& args,
                                           std::string& error);
    static const char* Usage();
};
