// The commissioning list on disk: rows as the monitor's recording writes them, each on
// disk once appended, and a file that a crash cut short continued from its last whole row.

#include "line/CommissionList.h"

#include "SimTestSupport.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

CommissionList::Row Verified(std::uint8_t address)
{
    CommissionList::Row r;
    r.time = "2026-12-18T10:00:00.123+08:00";
    r.address = address;
    r.type = 2;
    r.m1 = {1, 4, 2};
    r.m2 = {0, 0, 0};
    r.values = std::array<double, 8>{4, 8.5, -1.25, 0, 20, 12.345, 4.024, 9.999};
    r.verdict = CommissionList::Verdict::Verified;
    return r;
}

} // namespace

TEST(CommissionList, RowsRoundTripWithQuotedNotes)
{
    CommissionList::Row failed = Verified(7);
    failed.values.reset();
    failed.verdict = CommissionList::Verdict::Failed;
    failed.note = "模块未接受配置帧, 仍在\"原\"设置下应答";
    const std::string line = CommissionList::Line(Verified(3));
    EXPECT_EQ(line, "2026-12-18T10:00:00.123+08:00,3,4V4I,RTU 19200 Odd,ASCII 1200 None,4,8.5,-1.25,0,20,12.345,4.024,"
                    "9.999,verified,\n");
    for (const CommissionList::Row& r : {Verified(3), failed}) {
        std::string text = CommissionList::Line(r), error;
        text.pop_back();
        const auto back = CommissionList::Parse(text, error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(CommissionList::Line(*back), CommissionList::Line(r));
    }
    std::string error;
    for (const char* bad : {"x,3,8I,RTU 9600 Even,RTU 9600 Even,,,,,,,,,done,", "x,0,8I,RTU 9600 Even,RTU 9600 Even,,,,,,,,,failed,",
                            "x,3,8I,RTU 9601 Even,RTU 9600 Even,,,,,,,,,failed,", "x,3,8I,\"RTU"})
        EXPECT_FALSE(CommissionList::Parse(bad, error)) << bad;
}

TEST(CommissionList, EachRowIsOnDiskOnceAppendedAndAReopenedListContinues)
{
    TempDir dir;
    const std::string path = dir.Path() + "/line.csv";
    std::string error;
    {
        CommissionList list;
        ASSERT_TRUE(list.Open(path, error)) << error;
        ASSERT_TRUE(list.Append(Verified(3), error)) << error;
        // Still open: what a killed program leaves behind.
        EXPECT_EQ(simtest::ReadFile(path), CommissionList::Header() + CommissionList::Line(Verified(3)));
        ASSERT_TRUE(list.Append(Verified(4), error));
    }
    // A row cut off half way, as a crash during a write would leave it.
    std::ofstream(path, std::ios::app) << "2026-12-18T10:01:00.000+08:00,5,8";
    CommissionList again;
    ASSERT_TRUE(again.Open(path, error)) << error;
    ASSERT_EQ(again.Rows().size(), 2u);
    EXPECT_EQ(again.DefaultFirst(), 5);
    EXPECT_EQ(again.NextFree(1, {1, 2}), 5);
    ASSERT_TRUE(again.Append(Verified(5), error));
    EXPECT_EQ(simtest::ReadFile(path), CommissionList::Header() + CommissionList::Line(Verified(3)) +
                                           CommissionList::Line(Verified(4)) + CommissionList::Line(Verified(5)));
}

TEST(CommissionList, RefusesAFileThatIsNoCommissioningList)
{
    TempDir dir;
    const std::string path = dir.Path() + "/readings.csv";
    std::ofstream(path) << "time,module,type,AI0\n";
    CommissionList list;
    std::string error;
    EXPECT_FALSE(list.Open(path, error));
    EXPECT_NE(error.find("not a commissioning list"), std::string::npos) << error;
    EXPECT_EQ(simtest::ReadFile(path), "time,module,type,AI0\n");
}
