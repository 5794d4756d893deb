// Port discovery on a fake device tree: a folder shaped like /sys/class/tty and
// /dev whose "devices" are pseudo-terminal slaves, and a folder of simulator links.

#include "Pty.h"
#include "serial/PortDiscovery.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/file.h>

namespace fs = std::filesystem;

namespace {

// The fixture builds a throwaway device tree and passes its folders to PortDiscovery through
// Roots, so results do not depend on the ports of the machine. A system port is a folder under
// sys, usually with a link of the same name under dev leading to a pseudo-terminal; a simulator is
// a link in sim. The last test uses no tree and changes the process environment instead.
class FakeTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.Path().empty());
        root = folder.Path();
        sys = root / "sys/class/tty";
        dev = root / "dev";
        sim = root / "sim";
        fs::create_directories(sys);
        fs::create_directories(dev);
        fs::create_directories(sim);
    }

    // A system entry; `node` makes /dev/<name> lead to a fresh pseudo-terminal.
    void Entry(const std::string& name, bool node = true)
    {
        fs::create_directories(sys / name);
        if (node) {
            ptys.push_back(std::make_unique<Pty>());
            fs::create_symlink(ptys.back()->path, dev / name);
        }
    }
    // A ttyS entry with a bound driver and the given port type ("" for no type file).
    void Uart(const std::string& name, const std::string& type, bool driver = true)
    {
        // The node is made in every case, so a UART left out of the list is left out for its
        // driver or type, not for a missing device.
        Entry(name);
        if (driver)
            fs::create_directories(sys / name / "device/driver");
        if (!type.empty())
            std::ofstream(sys / name / "type") << type << "\n";
    }
    std::string SimLink(const std::string& name, bool dangling = false)
    {
        if (dangling) {
            // Nothing creates "gone", so the link exists but leads nowhere.
            fs::create_symlink(root / "gone", sim / name);
        } else {
            ptys.push_back(std::make_unique<Pty>());
            fs::create_symlink(ptys.back()->path, sim / name);
        }
        return (sim / name).string();
    }
    PortDiscovery Discovery() const
    {
        PortDiscovery::Roots roots;
        roots.dev = dev.string();
        roots.sysClassTty = sys.string();
        roots.simDir = sim.string();
        return PortDiscovery(roots);
    }

    TempDir folder{"dalvex-tree"};
    fs::path root, sys, dev, sim;
    // Owns the pseudo-terminals until the fixture ends, in order of creation: index 0 belongs to
    // the first Entry or live SimLink of the test.
    std::vector<std::unique_ptr<Pty>> ptys;
};

TEST_F(FakeTree, ListsSerialPortsInNaturalOrderThenSimulators)
{
    for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyACM0", "rfcomm1", "ttyAMA0"})
        Entry(name);
    Uart("ttyS0", "4");
    Uart("ttyS1", "0");          // an empty 8250 slot
    Uart("ttyS2", "", false);    // no driver bound
    Uart("ttyS3", "");           // a driver, no type file: a UART
    // None of these may be listed; "ttyUSB" has a known prefix but no number.
    for (const char* name : {"tty0", "tty12", "console", "ptmx", "tty", "ttyp0", "ptyp0", "ttyUSB"})
        Entry(name, false);
    const std::string sim10 = SimLink("ktq-sim10");
    const std::string sim2 = SimLink("ktq-sim2");
    SimLink("ktq-sim1", true);
    SimLink("other-port");

    // Numbers compare by value, so ttyUSB2 comes before ttyUSB10, where plain text order would
    // reverse them. System ports appear as bare names, simulators as full paths after them. The
    // dangling ktq-sim1 and the oddly named other-port are absent.
    const std::vector<std::string> expected = {"rfcomm1", "ttyACM0", "ttyAMA0", "ttyS0",
                                               "ttyS3",   "ttyUSB2", "ttyUSB10", sim2, sim10};
    EXPECT_EQ(Discovery().Candidates(), expected);
}

TEST_F(FakeTree, SystemPortsStopAt255)
{
    // No device nodes are made, so Candidates has to work from the system entries alone.
    for (int i = 0; i < 300; ++i)
        fs::create_directories(sys / ("ttyUSB" + std::to_string(i)));
    const auto names = Discovery().Candidates();
    ASSERT_EQ(names.size(), 255u);
    EXPECT_EQ(names.front(), "ttyUSB0");
    // Shows that the cut comes after natural sorting: 0 to 254 make 255 names, while text order
    // would have kept names such as ttyUSB299.
    EXPECT_EQ(names.back(), "ttyUSB254");
}

TEST_F(FakeTree, EnumerateTellsFreeHeldAndAbsentApart)
{
    Entry("ttyUSB0");
    Entry("ttyUSB1");
    Entry("ttyUSB2", false); // listed by the system, no device node
    const std::string simPort = SimLink("ktq-sim0");

    const int holder = ::open((dev / "ttyUSB1").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // An flock belongs to the open file description, so a second open of the port conflicts with
    // it even within this one process.
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

    // Old contents must be replaced, not appended to.
    std::vector<std::string> present = {"stale"}, free = {"stale"}, held = {"stale"};
    Discovery().Enumerate(present, free, held);
    EXPECT_EQ(present, (std::vector<std::string> {"ttyUSB0", "ttyUSB1", simPort}));
    EXPECT_EQ(free, (std::vector<std::string> {"ttyUSB0", simPort}));
    EXPECT_EQ(held, (std::vector<std::string> {"ttyUSB1"}));
    ::close(holder);

    // Closing the descriptor released the lock, so the port that was held a moment ago is free
    // again.
    EXPECT_EQ(PortDiscovery::Probe("ttyUSB1", dev.string()), PortDiscovery::State::Free);
    EXPECT_EQ(PortDiscovery::Probe("ttyUSB2", dev.string()), PortDiscovery::State::Absent);
}

TEST_F(FakeTree, ProbeWritesNothing)
{
    Entry("ttyUSB0");
    ASSERT_EQ(PortDiscovery::Probe("ttyUSB0", dev.string()), PortDiscovery::State::Free);
    // Without O_NONBLOCK the read below could wait forever when the probe has written nothing,
    // which is the result hoped for.
    const int flags = ::fcntl(ptys[0]->master, F_GETFL);
    ::fcntl(ptys[0]->master, F_SETFL, flags | O_NONBLOCK);
    char byte;
    EXPECT_LT(::read(ptys[0]->master, &byte, 1), 0);
}

TEST_F(FakeTree, DescribeNamesTheUsbProduct)
{
    // The product file sits two levels above the folder that the device link leads to, so Describe
    // has to follow the link and climb from ttyUSB0 past 1-1:1.0 to 1-1.
    const fs::path usb = root / "devices/pci0/usb1/1-1";
    fs::create_directories(usb / "1-1:1.0/ttyUSB0");
    std::ofstream(usb / "product") << "CH340\n";
    Entry("ttyUSB0", false);
    fs::create_directory_symlink(usb / "1-1:1.0/ttyUSB0", sys / "ttyUSB0/device");
    Uart("ttyS0", "4");

    const auto discovery = Discovery();
    // The file ends in a newline, which must not reach the description.
    EXPECT_EQ(discovery.Describe("ttyUSB0"), "CH340");
    EXPECT_EQ(discovery.Describe("ttyS0"), "");
    // An unknown port gives an empty description, as does the simulator path below, which was
    // never created.
    EXPECT_EQ(discovery.Describe("ttyUSB9"), "");
    EXPECT_EQ(discovery.Describe((sim / "ktq-sim0").string()), "");
}

TEST(SimDirectory, FollowsTheRuntimeFolder)
{
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied at once, since the pointer from getenv may no longer be valid after setenv.
    const std::string keep = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
    EXPECT_EQ(PortDiscovery::SimDirectory(), "/run/user/4242/dalvex");
    ::unsetenv("XDG_RUNTIME_DIR");
    // The user id keeps the folders of different users apart in the shared /tmp.
    EXPECT_EQ(PortDiscovery::SimDirectory(), "/tmp/dalvex-" + std::to_string(::getuid()));
    // If the variable was unset at the start, the unsetenv above has already restored that state.
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
}

} // namespace
