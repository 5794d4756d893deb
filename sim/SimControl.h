#pragma once
// The simulator's control FIFO: a test, or a user trying Dalvex, plays the technician
// who connects and disconnects modules. One command a line:
//
//   plug [SPEC]          a module joins the line (SPEC as --module; the factory setting
//                        for what it leaves out, address included)
//   unplug ADDRESS       the modules at that address, as they are now, leave it
//   unplug all           every module leaves it
//
// The FIFO is made (or an old one taken over) and removed again; reading never blocks
// and never ends at a writer's close. Errors are texts.

#include <optional>
#include <string>
#include <vector>

#include "sim/KtqSimulator.h"

class SimControl {
public:
    struct Command {
        enum class Kind { Plug, Unplug, UnplugAll } kind = Kind::Plug;
        KtqSimulator::Module module; // Plug
        std::uint8_t address = 0;    // Unplug
    };

    SimControl() = default;
    SimControl(const SimControl&) = delete;
    SimControl& operator=(const SimControl&) = delete;
    ~SimControl();

    // Nothing and a text for a line that is no command; an empty line is none either.
    static std::optional<Command> Parse(const std::string& line, std::string& error);

    // Makes the FIFO at `path`; refuses anything there that is not one.
    bool Open(const std::string& path, std::string& error);
    void Close();
    int Descriptor() const { return m_fd; }
    // The whole lines that have come since last time.
    std::vector<std::string> ReadLines();
    // Carries `command` out on `sim`; the line for the operator.
    static std::string Apply(const Command& command, KtqSimulator& sim);

private:
    int m_fd = -1;
    int m_keep = -1; // our own writer: the last writer's close is no end of input
    std::string m_path;
    std::string m_partial;
};
