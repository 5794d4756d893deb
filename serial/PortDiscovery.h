#pragma once
// Finds the serial ports of this machine and tells free, held and absent apart by
// trying an exclusive open, as the window's port list needs.

#include <string>
#include <vector>

class PortDiscovery {
public:
    enum class State { Free, Held, Absent };

    struct Roots {
        std::string dev = "/dev";
        std::string sysClassTty = "/sys/class/tty";
        std::string simDir; // where simulators publish their ports; empty: SimDirectory()
    };

    PortDiscovery();
    explicit PortDiscovery(Roots roots);

    // Serial device names in natural order (ttyS with a UART, ttyUSB, ttyACM, ttyAMA, ...,
    // at most 255), then the full paths of published simulator ports.
    std::vector<std::string> Candidates() const;

    // Exclusive open and close; nothing is written.
    static State Probe(const std::string& nameOrPath, const std::string& devRoot = "/dev");

    // Clears the three lists and fills them from Candidates().
    void Enumerate(std::vector<std::string>& present, std::vector<std::string>& free,
                   std::vector<std::string>& held) const;

    // What the system knows of a device ("CH340"), or empty.
    std::string Describe(const std::string& name) const;

    // Per-user folder for published simulator ports: $XDG_RUNTIME_DIR/dalvex,
    // or /tmp/dalvex-<uid> when that is unset.
    static std::string SimDirectory();

    // A simulator's published name (ktq-sim0) as the path that opens it; anything
    // else as it is (the worker opens a bare name in /dev).
    static std::string ResolveName(const std::string& port);

private:
    Roots m_roots;
};
