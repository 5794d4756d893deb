// The device-change source: its descriptor wakes when a simulator publishes or
// withdraws a port in the watched folder.

#include "serial/DeviceMonitor.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The tests point a monitor at a folder inside a fresh temporary directory, change that folder,
// and check whether the descriptor wakes and what Drain then reports. Readable is true only when
// POLLIN is set, so a timeout, a failed poll or a bare error event counts as false. A timeout of 0
// asks about this moment; 2000 ms gives a change time to arrive.
bool Readable(int fd, int timeoutMs)
{
    pollfd p {fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLIN);
}

class MonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.Path().empty());
        root = folder.Path();
        // Neither run nor dalvex exists yet, so the monitor has to create both levels.
        sim = root / "run/dalvex";
    }

    TempDir folder{"dalvex-monitor"};
    fs::path root, sim;
};

TEST_F(MonitorTest, CreatesAPrivateSimFolder)
{
    DeviceMonitor monitor(sim.string());
    ASSERT_GE(monitor.fd(), 0);
    struct stat st {};
    ASSERT_EQ(::stat(sim.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(MonitorTest, WakesOnPublishedAndWithdrawnPorts)
{
    DeviceMonitor monitor(sim.string());
    ASSERT_GE(monitor.fd(), 0);
    EXPECT_FALSE(Readable(monitor.fd(), 0));

    fs::create_symlink("/dev/null", sim / "ktq-sim0");
    ASSERT_TRUE(Readable(monitor.fd(), 2000));
    EXPECT_TRUE(monitor.Drain());
    EXPECT_FALSE(Readable(monitor.fd(), 0)) << "drained";

    fs::remove(sim / "ktq-sim0");
    ASSERT_TRUE(Readable(monitor.fd(), 2000));
    EXPECT_TRUE(monitor.Drain());
}

TEST_F(MonitorTest, OtherFilesAreNoPortChange)
{
    DeviceMonitor monitor(sim.string());
    ASSERT_GE(monitor.fd(), 0);
    std::ofstream(sim / "notes.txt") << "x";
    ASSERT_TRUE(Readable(monitor.fd(), 2000));
    // The descriptor wakes for this file too; Drain must empty it while reporting no port change.
    EXPECT_FALSE(monitor.Drain());
    EXPECT_FALSE(Readable(monitor.fd(), 0));
}

} // namespace
