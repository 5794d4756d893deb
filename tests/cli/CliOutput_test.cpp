// The shell's JSON lines as scripts have always read them, byte for byte: names with
// quotes, backslashes, control bytes, other scripts and bytes that are no UTF-8; values
// at the edges of their form (negative zero, thousandths, large, NaN and infinities);
// failed reads with their nulls.

#include "cli/CliOutput.h"
#include "line/ConfigProbes.h"
#include "module/KtqModule.h"

#include "Golden.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace {

// Every kind of text a name or a path may hold.
const std::string kAwkward = "Pump \"7\" \\ C:\\x\x01\x1f\t\n泵站/\x7f end\xff\xe6\xb3";

// 2026-03-01 08:09:10.045 UTC.
constexpr std::int64_t kTime = 1772352550045;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Values as the window shows them, from what a module may send.
const std::array<double, 8> kEdges{4.5, -0.0, 0.001, -1.999, 16777.215, 123456.79, 3.4e38, -1.5e-3};
const std::array<double, 8> kOdd{kNaN, kInf, -kInf, 0, 12345.678, 1e15, 99999999, -0.5};

MappedReadings Mapped()
{
    MappedReadings m;
    m[0] = MappedReading{"PT-101", "bar", 8.25, SignalState::Ok};
    m[1] = MappedReading{kAwkward, "m³/h", kNaN, SignalState::WireBreak};
    m[5] = MappedReading{"", "", -kInf, SignalState::Invalid};
    m[7] = MappedReading{"TT \"3\"", "°C", -0.0, SignalState::AlarmHigh};
    return m;
}

class CliJson : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
};

} // namespace

TEST_F(CliJson, LinesStayByteForByte)
{
    std::string out;
    const auto add = [&](const std::string& what, const std::string& text) { out += "## " + what + '\n' + text; };

    const CliOutput::Line line{kAwkward, 3, 2};
    const MappedReadings mapped = Mapped();
    add("read", CliOutput::ReadJson(kTime, line, 7, 2, kEdges));
    add("read, odd values, mapped", CliOutput::ReadJson(kTime, {"ktq-sim0", 0, 0}, 247, 1, kOdd, &mapped));
    add("read failed", CliOutput::ReadFailedJson(kTime, line, 3, 0, ReadOutcome::NoReply()));
    const std::uint8_t corrupt[] = {0x03, 0x04, 0x10, 0x00};
    add("read bad reply", CliOutput::ReadFailedJson(kTime, line, 3, 0, ReadOutcome::FromReply(corrupt, 4, 3)));

    const WatchedModule module{9, 2, kAwkward};
    ReadOutcome good;
    good.kind = ReadOutcome::Kind::Good;
    good.text = "正常";
    good.values = kOdd;
    add("poll", CliOutput::PollJson(kTime, module, good));
    add("poll mapped", CliOutput::PollJson(kTime, {10, 0, ""}, good, &mapped));
    add("poll no reply", CliOutput::PollJson(kTime, module, ReadOutcome::NoReply()));
    add("poll late", CliOutput::PollJson(kTime, module, ReadOutcome::Late(std::chrono::microseconds(130400))));

    ModuleSearch::Found found;
    found.at = {2, 1, 17};
    for (std::size_t k = 0; k < found.raw.size(); ++k)
        found.raw[k] = 0x40900000u + static_cast<std::uint32_t>(k) * 0x00123457u;
    found.raw[6] = 0x7FC00000u; // NaN
    found.raw[7] = 0xFF800000u; // -Inf
    add("found", CliOutput::FoundJson(found, 2));
    found.exception = 2;
    add("found, exception", CliOutput::FoundJson(found, 0));

    add("ports, none", CliOutput::PortsJson({}));
    add("ports", CliOutput::PortsJson({{"ttyUSB0", "/dev/ttyUSB0", "FT232R USB UART", false},
                                       {"ktq-sim0", "/tmp/ktq-sim/ktq-sim0", "", true},
                                       {kAwkward, "/dev/" + kAwkward, kAwkward, false}}));

    add("configure refused", CliOutput::RefusedJson("several", {3, 17, 247}, kAwkward));
    add("configure refused alone", CliOutput::RefusedJson("ascii", {}, "将设为ASCII模式"));
    const ModuleSearch::Probe at{4, 2, 200};
    add("configure sent", CliOutput::SentJson("verified", &at, ConfigProbes::kM2, kAwkward));
    add("configure unverified", CliOutput::SentJson("unverified", nullptr, 0, ""));

    CommissionList::Row row;
    row.time = "2026-03-01T08:09:10.045+00:00";
    row.address = 12;
    row.type = 2;
    row.m1 = {1, 4, 2};
    row.m2 = {0, 1, 0};
    row.verdict = CommissionList::Verdict::Verified;
    // NaN and infinities, which JSON has none of, as null.
    row.values = std::array<double, 8>{4.5, -0.0, 0.001, 16777.215, 123456.79, 1e15, kNaN, -kInf};
    add("commission verified", CliOutput::CommissionRow(row, true, kAwkward));
    row.verdict = CommissionList::Verdict::Failed;
    row.values.reset();
    row.note = "模块无应答 \"M1\"\n\x02";
    row.type = -1;
    add("commission failed", CliOutput::CommissionRow(row, true, kAwkward));

    ExpectGolden(GOLDEN_DIR, "cli_json.txt", out);
}
