// How each read is written down: the CSV rows with their module, time stamps in
// several zones, and a disk that refuses a row.

#include "records/ReadingLog.h"

#include "module/ReadOutcome.h"

#include "BitwiseCrc.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Puts the process in the time zone tz for one scope and restores the earlier TZ at its end. TZ
// belongs to the whole process, so a zone left set would shift the local times of tests that run
// later. Each change is followed by tzset, which makes the C library take up the new value.
class Zone {
public:
    explicit Zone(const char* tz)
    {
        const char* old = std::getenv("TZ");
        // An unset TZ and an empty one are different states, so whether it existed is kept apart
        // from its text. The text is copied because the setenv below may invalidate the pointer
        // getenv returned.
        m_had = old != nullptr;
        if (old)
            m_old = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~Zone()
    {
        m_had ? ::setenv("TZ", m_old.c_str(), 1) : ::unsetenv("TZ");
        ::tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

TEST(ReadingLog, TimestampsCarryMillisecondsAndTheZoneOffset)
{
    // POSIX offsets count westwards, so CST-8 is +08:00 and NST3:30 is -03:30. 1714528800 s is
    // 02:00 UTC on 1 May 2024: 10:00 at +08:00, but 22:30 of the day before at -03:30. The stamp
    // -1 must round down to second -1 with 999 ms; dividing towards zero would give second 0 and a
    // negative fraction.
    struct Case {
        const char* tz; // POSIX rules: no zone database needed
        std::int64_t ms;
        const char* text;
    };
    const Case cases[] = {
        {"UTC0", 0, "1970-01-01T00:00:00.000+00:00"},
        {"UTC0", -1, "1969-12-31T23:59:59.999+00:00"},
        {"CST-8", 1714528800123, "2024-05-01T10:00:00.123+08:00"},
        {"IST-5:30", 1714528800007, "2024-05-01T07:30:00.007+05:30"},
        {"NST3:30", 1714528800999, "2024-04-30T22:30:00.999-03:30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        Zone zone(c.tz);
        EXPECT_EQ(ReadingLog::Timestamp(c.ms), c.text);
    }
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ReadingLog, EachReadIsOneRowWithItsModule)
{
    Zone zone("CST-8");
    const TempDir dir("dalvex-log");
    const std::string path = dir.Path() + "/readings.csv";

    ReadingLog log;
    std::string error;
    ASSERT_TRUE(log.Open(path, error)) << error;
    // 0x40800000 is the IEEE 754 single 4.0 (exponent field 129, so 2 to the power 2, with a zero
    // fraction), hence the eight 4s in the first row.
    const Bytes reply = ReadReplyOfSingles(3, 0x40800000);
    const ReadOutcome good = ReadOutcome::FromReply(reply.data(), reply.size(), 3);
    // The comma in the name would split the cell, so address and name are expected together inside
    // quotes. Type 2 is written as 4V4I.
    ASSERT_TRUE(log.Write(1714528800123, {3, 2, "泵房 2, 东"}, good, error)) << error;
    // Without a name the module cell is the bare address, and without a reply the eight value
    // cells stay empty but keep their commas.
    ASSERT_TRUE(log.Write(1714528801123, {4, 0, ""}, ReadOutcome::NoReply(), error)) << error;
    EXPECT_EQ(log.Rows(), 2u);
    log.Close();
    EXPECT_EQ(ReadAll(path),
              "time,module,type,AI0,AI1,AI2,AI3,AI4,AI5,AI6,AI7,state\n"
              "2024-05-01T10:00:00.123+08:00,\"3 泵房 2, 东\",4V4I,4,4,4,4,4,4,4,4,正常\n"
              "2024-05-01T10:00:01.123+08:00,4,8I,,,,,,,,,从机无应答\n");

    EXPECT_FALSE(log.Open("/nonexistent-folder/x.csv", error));
    // rfind with start position 0 can match just at the beginning, so this checks that the error
    // starts with the path.
    EXPECT_EQ(error.rfind("/nonexistent-folder/x.csv: ", 0), 0u) << error;
}

// With a channel map, each channel's tag, engineering value, unit and state beside its
// raw value; a read without values, or a module the map does not know, leaves them empty
// and every row keeps the header's columns.
TEST(ReadingLog, AMappedLogKeepsTheMapsColumnsInEveryRow)
{
    Zone zone("CST-8");
    const TempDir dir("dalvex-log");
    const std::string path = dir.Path() + "/readings.csv";
    ReadingLog log;
    std::string error;
    ASSERT_TRUE(log.Open(path, error, true)) << error;
    const Bytes reply = ReadReplyOfSingles(3, 0x40800000); // 4 mA on each channel
    const ReadOutcome good = ReadOutcome::FromReply(reply.data(), reply.size(), 3);
    MappedReadings mapped;
    // An engineering value of 0 is a real value and must appear as 0, not as an empty cell.
    mapped[1] = MappedReading{"PT-101, east", "bar", 0, SignalState::Ok};
    // An empty tag empties its own cell alone; value, unit and state are still written.
    mapped[7] = MappedReading{"", "%", -0.401, SignalState::WireBreak};
    ASSERT_TRUE(log.Write(1714528800123, {3, 0, ""}, good, error, &mapped)) << error;
    // The map is passed here too, yet with no values even the tags stay out: 8 channels of 5
    // cells, all empty.
    ASSERT_TRUE(log.Write(1714528801123, {3, 0, ""}, ReadOutcome::NoReply(), error, &mapped)) << error;
    ASSERT_TRUE(log.Write(1714528802123, {4, 0, ""}, good, error)) << error;
    log.Close();
    std::string header = "time,module,type";
    for (int k = 0; k < 8; ++k) {
        // Five columns a channel, so a row has 3 + 8 * 5 + 1 = 44 cells.
        const std::string ai = "AI" + std::to_string(k);
        header += "," + ai + "," + ai + " tag," + ai + " eng," + ai + " eng_unit," + ai + " state";
    }
    EXPECT_EQ(ReadAll(path), header + ",state\n"
                             "2024-05-01T10:00:00.123+08:00,3,8I,4,,,,,4,\"PT-101, east\",0,bar,ok,4,,,,,4,,,,,4,,,,,"
                             "4,,,,,4,,,,,4,,-0.401,%,wire-break,正常\n"
                             "2024-05-01T10:00:01.123+08:00,3,8I" + std::string(8 * 5, ',') + ",从机无应答\n"
                             "2024-05-01T10:00:02.123+08:00,4,8I,4,,,,,4,,,,,4,,,,,4,,,,,4,,,,,4,,,,,4,,,,,4,,,,,正常\n");
}

TEST(ReadingLog, ADiskThatRefusesARowEndsTheLogWithTheReason)
{
    ReadingLog log;
    std::string error;
    // /dev/full takes the open and refuses every write: a full disk.
    EXPECT_FALSE(log.Open("/dev/full", error));
    // Open itself already reports the refused write, so a full disk shows before the first
    // reading; the text is the system's own for ENOSPC.
    EXPECT_NE(error.find("No space left"), std::string::npos) << error;
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(log.Write(0, {1, 0, ""}, ReadOutcome::NoReply(), error));
}

} // namespace
