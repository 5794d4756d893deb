// The real ktq-sim on its pseudo-terminal: first line, replies, links, configuration log, exit.

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/stat.h>

#include "SimTestSupport.h"

using namespace simtest;

namespace {

const Bytes kRead = ReadRequest(1, 0, 16);

bool IsLink(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string LinkTarget(const std::string& path)
{
    char buffer[256];
    const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
    return n < 0 ? "" : std::string(buffer, static_cast<std::size_t>(n));
}

} // namespace

TEST(KtqSimProcess, AnswersOnItsTerminalAndCleansUp)
{
    TempDir runtime;
    SimProcess sim(KTQ_SIM_PATH, {"--values", "1,2,3,4,5,6,7,-8.5"}, runtime.Path());
    ASSERT_EQ(sim.Path().rfind("/dev/pts/", 0), 0u) << sim.Path();
    const std::string link = runtime.Path() + "/dalvex/ktq-sim0";
    EXPECT_EQ(LinkTarget(link), sim.Path());
    struct stat st {};
    ASSERT_EQ(stat((runtime.Path() + "/dalvex").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const int fd = OpenRaw(sim.Path());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(WriteAll(fd, kRead));
    const Bytes reply = ReadUpTo(fd, 37);
    ASSERT_EQ(reply.size(), 37u);
    EXPECT_TRUE(CrcValid(reply));
    EXPECT_EQ(Hex({reply.begin() + 31, reply.begin() + 35}), "C1 08 00 00 ");
    close(fd);

    // A peer that closed the slave does not end the simulator: a second one is served too.
    const int again = OpenRaw(sim.Path());
    ASSERT_TRUE(WriteAll(again, ReadRequest(1, 2, 2)));
    EXPECT_EQ(ReadUpTo(again, 9).size(), 9u);
    close(again);

    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_FALSE(IsLink(link));
}

TEST(KtqSimProcess, SecondSimulatorTakesTheNextNumber)
{
    TempDir runtime;
    SimProcess first(KTQ_SIM_PATH, {}, runtime.Path());
    SimProcess second(KTQ_SIM_PATH, {}, runtime.Path());
    EXPECT_EQ(LinkTarget(runtime.Path() + "/dalvex/ktq-sim0"), first.Path());
    EXPECT_EQ(LinkTarget(runtime.Path() + "/dalvex/ktq-sim1"), second.Path());
    EXPECT_EQ(first.Stop(), 0);
    EXPECT_EQ(second.Stop(), 0);
    EXPECT_FALSE(IsLink(runtime.Path() + "/dalvex/ktq-sim1"));
}

TEST(KtqSimProcess, ExtraLinkIsMadeAndRemovedButNeverOverAFile)
{
    TempDir runtime;
    const std::string link = runtime.Path() + "/my-module";
    {
        SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--link", link}, runtime.Path());
        EXPECT_EQ(LinkTarget(link), sim.Path());
        EXPECT_FALSE(IsLink(runtime.Path() + "/dalvex/ktq-sim0"));
        EXPECT_EQ(sim.Stop(), 0);
        EXPECT_FALSE(IsLink(link));
    }
    std::ofstream(link) << "keep me";
    SimProcess refused(KTQ_SIM_PATH, {"--no-publish", "--link", link}, runtime.Path());
    EXPECT_EQ(refused.Wait(), 1);
    EXPECT_NE(refused.Stderr().find("not a link"), std::string::npos) << refused.Stderr();
    EXPECT_EQ(ReadFile(link), "keep me");
}

TEST(KtqSimProcess, RefusesAFolderOthersCanWrite)
{
    TempDir runtime;
    const std::string dir = runtime.Path() + "/dalvex";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    SimProcess sim(KTQ_SIM_PATH, {}, runtime.Path());
    EXPECT_EQ(sim.Wait(), 1);
    EXPECT_NE(sim.Stderr().find("writable by others"), std::string::npos) << sim.Stderr();
}

TEST(KtqSimProcess, BadArgumentsExitWith2)
{
    TempDir runtime;
    SimProcess sim(KTQ_SIM_PATH, {"--address", "300"}, runtime.Path());
    EXPECT_EQ(sim.Wait(), 2);
    EXPECT_NE(sim.Stderr().find("--address"), std::string::npos);
}

TEST(KtqSimProcess, ConfigFrameIsLoggedAndTheNewAddressAnswers)
{
    TempDir runtime;
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish"}, runtime.Path());
    const int fd = OpenRaw(sim.Path());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(WriteAll(fd, ConfigFrame({3, 0, 0x0600, 11520, 1, 0, 5670})));
    EXPECT_TRUE(ReadUpTo(fd, 1, 200).empty());
    ASSERT_TRUE(WriteAll(fd, ReadRequest(3, 0, 16)));
    EXPECT_EQ(ReadUpTo(fd, 37).size(), 37u);
    close(fd);
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_NE(sim.Stderr().find("address 3, M1 ASCII 115200 Odd, M2 RTU 57600 None"),
              std::string::npos)
        << sim.Stderr();
}

TEST(KtqSimProcess, SplitReplyArrivesWhole)
{
    TempDir runtime;
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--fault", "split"}, runtime.Path());
    const int fd = OpenRaw(sim.Path());
    ASSERT_TRUE(WriteAll(fd, kRead));
    const Bytes first = ReadUpTo(fd, 1);
    EXPECT_LT(first.size(), 37u);
    Bytes all = first;
    const Bytes rest = ReadUpTo(fd, 37 - first.size());
    all.insert(all.end(), rest.begin(), rest.end());
    EXPECT_EQ(all.size(), 37u);
    EXPECT_TRUE(CrcValid(all));
    close(fd);
}

TEST(KtqSimProcess, ServesAPortGivenByPath)
{
    // A pseudo-terminal stands in for the serial port; the test holds its master.
    int master = -1, slave = -1;
    char name[64];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    TempDir runtime;
    SimProcess sim(KTQ_SIM_PATH, {"--port", name, "--parity", "none", "--baud", "19200",
                                  "--no-publish", "--address", "9"},
                   runtime.Path());
    EXPECT_EQ(sim.Path(), name);
    ASSERT_TRUE(WriteAll(master, ReadRequest(9, 0, 16)));
    const Bytes reply = ReadUpTo(master, 37);
    EXPECT_EQ(reply.size(), 37u);
    EXPECT_TRUE(CrcValid(reply));
    EXPECT_EQ(sim.Stop(), 0);
    close(master);
    close(slave);
}
