// Port discovery: the serial devices the system lists under /sys/class/tty, then
// the ports that simulators publish as links in a per-user folder.

#include "serial/PortDiscovery.h"

#include "serial/SerialPort.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Limits the system's ports only; simulator ports are added after the cut.
constexpr std::size_t kMaxPorts = 255;

// Families of real serial ports, each followed by a number. ttyS is apart: most
// of its entries are placeholders without a UART.
constexpr const char* kFamilies[] = {
    "ttyUSB", "ttyACM", "ttyAMA", "ttyXRUSB", "ttymxc", "ttySAC", "ttyO",  "ttyTHS",
    "ttyMSM", "ttyHS",  "ttyMFD", "ttyPS",    "ttyUL",  "ttySC",  "ttyLP", "rfcomm",
};

// The name must be the family followed by at least one digit and nothing else: "ttyUSB0" belongs
// to "ttyUSB", "ttyUSB" alone does not. So "ttySAC0" is no member of "ttyS" and still reaches its
// own family in the list.
bool IsFamilyMember(const std::string& name, const std::string& family)
{
    if (name.size() <= family.size() || name.compare(0, family.size(), family) != 0)
        return false;
    return std::all_of(name.begin() + static_cast<long>(family.size()), name.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The first line without trailing white space; empty when the file is missing or cannot be read.
std::string ReadLine(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.pop_back();
    return line;
}

// A ttyS entry stands for a UART only when a driver is bound and, where the port
// type is given, it is not 0 (PORT_UNKNOWN: the 8250 driver's empty slots).
bool HasUart(const fs::path& entry)
{
    // Given an error code, the file system calls report failure through it instead of throwing; an
    // entry that vanishes meanwhile simply counts as not there.
    std::error_code ec;
    if (!fs::exists(entry / "device" / "driver", ec))
        return false;
    if (fs::exists(entry / "type", ec))
        return ReadLine(entry / "type") != "0";
    // No type given: the bound driver is proof enough.
    return true;
}

bool IsSerialPort(const fs::path& entry, const std::string& name)
{
    // Decided here for good, so a ttyS placeholder never reaches the family list.
    if (IsFamilyMember(name, "ttyS"))
        return HasUart(entry);
    for (const char* family : kFamilies) {
        if (IsFamilyMember(name, family))
            return true;
    }
    return false;
}

// Natural order: runs of digits compare by value, so ttyUSB2 comes before ttyUSB10.
bool NaturalLess(const std::string& a, const std::string& b)
{
    // The two positions move separately, because equal numbers may differ in length: "01" and "1".
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (da && db) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei])))
                ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej])))
                ++ej;
            std::size_t zi = i, zj = j; // skip leading zeros
            // Stops before the last digit, so "0" and "000" both keep one zero to compare.
            while (zi + 1 < ei && a[zi] == '0')
                ++zi;
            while (zj + 1 < ej && b[zj] == '0')
                ++zj;
            // Without leading zeros the longer run is the larger number: for ttyUSB2 and ttyUSB10
            // the lengths are 1 and 2, so ttyUSB2 comes first.
            if (ei - zi != ej - zj)
                return ei - zi < ej - zj;
            // Runs of equal length compare as text just as they would by value, and with no
            // conversion a long run of digits cannot overflow.
            const int c = a.compare(zi, ei - zi, b, zj, ej - zj);
            if (c != 0)
                return c < 0;
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j])
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
            ++i;
            ++j;
        }
    }
    // One name is used up, and the one with less left comes first. If both are, neither is less,
    // as std::sort requires for equal names.
    return a.size() - i < b.size() - j;
}

} // namespace

PortDiscovery::PortDiscovery() = default;

PortDiscovery::PortDiscovery(Roots roots) : m_roots(std::move(roots)) {}

// Candidates and ResolveName both look here, so a published port is listed and resolved from the
// same folder. Without a runtime directory the user id keeps the folders of different users apart.
std::string PortDiscovery::SimDirectory()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        return std::string(runtime) + "/dalvex";
    return "/tmp/dalvex-" + std::to_string(::getuid());
}

// System ports come as bare names, simulator ports as full paths; Probe and Describe tell them
// apart by the leading slash.
std::vector<std::string> PortDiscovery::Candidates() const
{
    std::vector<std::string> system;
    std::error_code ec;
    // A folder that is missing or cannot be read sets `ec`, and the loop adds nothing.
    for (fs::directory_iterator it(m_roots.sysClassTty, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (IsSerialPort(it->path(), name))
            system.push_back(name);
    }
    // Sorted before the cut, so which ports remain does not depend on the order the directory
    // lists them in.
    std::sort(system.begin(), system.end(), NaturalLess);
    if (system.size() > kMaxPorts)
        system.resize(kMaxPorts);

    // Published simulator ports: links whose target still exists.
    const std::string simDir = m_roots.simDir.empty() ? SimDirectory() : m_roots.simDir;
    std::vector<std::string> simulated;
    for (fs::directory_iterator it(simDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Separate from the loop's own error code, so that trouble with one entry does not end the
        // listing.
        std::error_code linkEc;
        // symlink_status looks at the link itself while exists follows it, so a link left behind
        // by a simulator that has ended is dropped.
        if (name.rfind("ktq-sim", 0) == 0 && fs::is_symlink(it->symlink_status(linkEc))
            && fs::exists(it->path(), linkEc))
            simulated.push_back(it->path().string());
    }
    std::sort(simulated.begin(), simulated.end(), NaturalLess);

    system.insert(system.end(), simulated.begin(), simulated.end());
    return system;
}

// `devRoot` applies to bare names only. Any outcome but Ok and Held counts as Absent.
PortDiscovery::State PortDiscovery::Probe(const std::string& nameOrPath, const std::string& devRoot)
{
    const std::string path =
        !nameOrPath.empty() && nameOrPath.front() == '/' ? nameOrPath : devRoot + "/" + nameOrPath;
    switch (SerialPort::Probe(path)) {
    case SerialPort::Outcome::Ok: return State::Free;
    case SerialPort::Outcome::Held: return State::Held;
    default: return State::Absent;
    }
}

// Each port found goes into `present` and into exactly one of `free` and `held`, all in the order
// of Candidates; absent ones are in none. What the lists held before is discarded.
void PortDiscovery::Enumerate(std::vector<std::string>& present, std::vector<std::string>& free,
                              std::vector<std::string>& held) const
{
    present.clear();
    free.clear();
    held.clear();
    for (const std::string& name : Candidates()) {
        switch (Probe(name, m_roots.dev)) {
        case State::Free:
            present.push_back(name);
            free.push_back(name);
            break;
        case State::Held:
            present.push_back(name);
            held.push_back(name);
            break;
        case State::Absent: break;
        }
    }
}

// Finds a product name by climbing from the port's device towards the root of the device tree.
// Empty for a simulator path, which has no entry there, and for a port with no named device above
// it.
std::string PortDiscovery::Describe(const std::string& name) const
{
    if (name.empty() || name.front() == '/')
        return {};
    std::error_code ec;
    // Resolves the links first: parent_path only cuts text, so climbing works on the real path
    // alone.
    fs::path device = fs::canonical(fs::path(m_roots.sysClassTty) / name / "device", ec);
    if (ec)
        return {};
    // The USB device that carries the interface names the product.
    const fs::path top = fs::path(m_roots.sysClassTty).root_path();
    // Looks at the device itself and at most seven levels above it. The test against the root
    // matters because the parent of "/" is "/" again.
    for (int depth = 0; depth < 8 && !device.empty() && device != top;
         ++depth, device = device.parent_path()) {
        if (fs::exists(device / "product", ec)) {
            const std::string product = ReadLine(device / "product");
            // An empty product file does not end the search; a level further up may have a name.
            if (!product.empty())
                return product;
        }
    }
    return {};
}

// Turns the bare name of a simulator port into its full path. A device of that name under /dev
// takes precedence, and a name found in neither place comes back unchanged, so the error on
// opening names what the user typed.
std::string PortDiscovery::ResolveName(const std::string& port)
{
    if (port.empty() || port.find('/') != std::string::npos)
        return port;
    std::error_code ec;
    const fs::path published = fs::path(SimDirectory()) / port;
    if (!fs::exists(fs::path("/dev") / port, ec) && fs::is_symlink(fs::symlink_status(published, ec)))
        return published.string();
    return port;
}
