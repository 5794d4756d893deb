#pragma once
// The simulator's control FIFO: a test, or a user trying Dalvex, plays the technician
// who connects and disconnects modules. One command a line:
//
//   plug [SPEC]          a module joins the line (SPEC as --module; the factory setting
//                        for what it leaves out, address included)
//   unplug ADDRESS       the modules at that address, as they are now, leave it
//   unplug all           every module leaves it
//   set ADDRESS aiN=VALUE[,...][,noise=X]
//                        a calibrator on the inputs of the modules at that address: the
//                        channels named hold VALUE (nan and inf too); noise jitters every
//                        channel by up to X either way (0 ends it)
//
// The FIFO is made (or an old one taken over) and removed again; reading never blocks
// and never ends at a writer's close. A line longer than kMaxLine is dropped whole. Errors
// are texts, with the line's control bytes escaped so they reach a terminal harmlessly.

#include <optional>
#include <string>
#include <vector>

#include "sim/KtqSimulator.h"

class SimControl {
public:
    struct Command {
        enum class Kind { Plug, Unplug, UnplugAll, Set } kind = Kind::Plug;
        KtqSimulator::Module module; // Plug
        std::uint8_t address = 0;    // Unplug, Set
        KtqSimulator::Inputs inputs; // Set
    };
    static constexpr std::size_t kMaxLine = 1024;
    // A calibrator's reach: no signal these modules take comes near it.
    static constexpr float kMaxNoise = 100.0f;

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
    // How many lines were dropped as too long since last asked.
    std::size_t TakeOverlong();
    // Carries `command` out on `sim`; the line for the operator.
    static std::string Apply(const Command& command, KtqSimulator& sim);

private:
    int m_fd = -1;
    int m_keep = -1; // our own writer: the last writer's close is no end of input
    std::string m_path;
    std::string m_partial;
    bool m_dropping = false; // the rest of an overlong line is still coming
    std::size_t m_overlong = 0;
};
