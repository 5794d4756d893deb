// The window polling a moving simulator for a long time (scripts/soak sets
// DALVEX_SOAK_SECONDS and runs this under AddressSanitizer, whose leak check at
// exit covers the whole run): no tick missed, no reply lost, the traffic texts
// within their caps, values that keep moving.

#include "FaultSupport.h"

#include <set>

namespace {

using SoakTest = FaultFixture;

TEST_F(SoakTest, PollingForALongTime)
{
    const char* secondsText = std::getenv("DALVEX_SOAK_SECONDS");
    if (!secondsText)
        GTEST_SKIP() << "set DALVEX_SOAK_SECONDS (scripts/soak does)";
#ifndef KTQ_SIM_PATH
    GTEST_SKIP() << "ktq-sim is not built";
#else
    const int seconds = std::max(3, std::atoi(secondsText));
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--wave", "--verbose"});
    ASSERT_FALSE(sim.Path().empty());
    ASSERT_TRUE(Open(sim.Path()));
    Click(IDC_POLLING);
    ASSERT_TRUE(dlg->m_bPolling);

    const long rssStart = ResidentKiB();
    int longestReceive = 0, longestStatus = 0, parseErrors = 0;
    std::set<QString> ai0;
    QElapsedTimer wall;
    wall.start();
    while (wall.elapsed() < seconds * 1000LL) {
        RunFor(250);
        longestReceive = std::max<int>(longestReceive, Text(IDC_RECEIVE_AREA).size());
        longestStatus = std::max<int>(longestStatus, Text(IDC_STATUS).size());
        parseErrors += Text(IDC_STATUS) == "解析数据出错···";
        if (ai0.size() < 1000)
            ai0.insert(Text(IDC_AI0));
        if (wall.elapsed() / 1000 % 60 == 0 && wall.elapsed() % 1000 < 250)
            std::printf("[ soak     ] %lld s, %d replies shown, RSS %ld KiB\n", wall.elapsed() / 1000,
                        dlg->deliveries, ResidentKiB());
    }
    Click(IDC_POLLING);
    RunFor(500); // the last reply comes in
    const long rssEnd = ResidentKiB();
    Click(IDC_OPEN_PORT);
    EXPECT_EQ(Text(IDC_STATUS), "关闭串口" + QString::fromStdString(sim.Path()) + "成功");

    const int queries = sim.StderrLines("ktq-sim: in:");
    const int replies = sim.StderrLines("ktq-sim: out:");
    std::printf("[ soak     ] %d s: %d queries seen by the simulator, %d replies, %d shown, "
                "%zu distinct AI0 values, RSS %ld -> %ld KiB\n",
                seconds, queries, replies, dlg->deliveries, ai0.size(), rssStart, rssEnd);
    EXPECT_GE(queries, seconds - 2) << "ticks were missed";
    EXPECT_EQ(dlg->deliveries, replies) << "replies were lost or split";
    EXPECT_EQ(parseErrors, 0);
    EXPECT_LE(longestReceive, 1000 + 3 * 100);
    EXPECT_LE(longestStatus, 50000 + 64);
    EXPECT_GE(ai0.size(), 3u) << "the values stopped moving";
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
#endif
}

} // namespace
