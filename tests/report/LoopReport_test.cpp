// The loop sheet from rows made here: one page per module (more when its channels do not
// fit), every tag and verdict findable as text, the same figures as CSV and JSON.

#include <gtest/gtest.h>

#include "report/LoopReport.h"
#include "Golden.h"
#include "TempDir.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>
#include <fstream>

namespace {

std::string Shell(const std::string& command)
{
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
        out.append(buffer, n);
    ::pclose(p);
    return out;
}

ChannelEntry Entry(std::uint8_t address, int channel, const std::string& tag)
{
    ChannelEntry e;
    e.address = address;
    e.channel = channel;
    e.tag = tag;
    e.scale.signal = SignalKind::mA4_20;
    e.scale.low = 0;
    e.scale.high = 16;
    e.scale.unit = "bar";
    return e;
}

LoopPlan::Row Row(const ChannelEntry& e, double percent, std::optional<double> measured)
{
    LoopPlan::Row r;
    r.address = e.address;
    r.channel = e.channel;
    r.tag = e.tag;
    r.signal = e.scale.signal;
    r.percent = percent;
    r.expected = LoopCapture::Expected(4, 20, percent);
    if (measured) {
        r.result.measured = measured;
        r.result.error = LoopCapture::Error(*measured, r.expected, 4, 20);
        r.result.verdict = LoopCapture::Judge(r.result.error, 0.5);
        r.engineering = e.scale.Engineering(*measured);
    }
    return r;
}

// A module with `channels` channels, each at five points; the last point of each not
// applied, the 50 % point of channel 1 off by 1 % of span.
LoopReport::Sheet Module(std::uint8_t address, int channels)
{
    LoopReport::Sheet s;
    s.port = "ktq-sim0";
    s.address = address;
    s.technician = "Li Lei";
    s.calibrator = "CAL-7";
    for (int k = 0; k < channels; ++k) {
        const ChannelEntry e = Entry(address, k, "TAG-" + std::to_string(address) + "-" + std::to_string(k));
        s.channels.push_back(e);
        for (double p : {0.0, 25.0, 50.0, 75.0})
            s.rows.push_back(Row(e, p, LoopCapture::Expected(4, 20, p) + (k == 1 && p == 50 ? 0.16 : 0.0)));
        s.rows.push_back(Row(e, 100, std::nullopt));
    }
    return s;
}

QString English(const Phrase& p)
{
    return QString::fromStdString(p.Text()); // the source text: the test reads Chinese words
}

} // namespace

TEST(LoopReport, APagePerModuleWithEveryTagAndVerdictAsText)
{
    TempDir dir;
    const QString pdf = QString::fromStdString(dir.Path() + "/line, 3.pdf");
    QString error;
    ASSERT_TRUE(LoopReport::WriteAll(pdf, {Module(3, 2), Module(4, 8)}, English, error)) << error.toStdString();
    const std::string quoted = "'" + pdf.toStdString() + "'";
    const std::string info = Shell("pdfinfo " + quoted);
    // Eight channels of five points need a second page; the first module fits on one.
    EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
    const std::string first = Shell("pdftotext -f 1 -l 1 -layout " + quoted + " -");
    EXPECT_NE(first.find("TAG-3-1"), std::string::npos) << first;
    EXPECT_EQ(first.find("TAG-4-0"), std::string::npos) << "a module starts its own page";
    const std::string text = Shell("pdftotext -layout " + quoted + " -");
    for (int k = 0; k < 8; ++k)
        EXPECT_NE(text.find("TAG-4-" + std::to_string(k)), std::string::npos) << k << "\n" << text;
    const auto count = [&](const std::string& word) {
        std::size_t n = 0;
        for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
            ++n;
        return n;
    };
    // Words that no other word holds: "合格" is part of "不合格".
    EXPECT_EQ(count("不合格"), 2u + 2u) << "two failed points, two summaries";
    EXPECT_EQ(count("未施加"), 10u + 2u) << "ten points not applied, two summaries";
    EXPECT_NE(text.find("+1.000"), std::string::npos) << text;
    EXPECT_NE(text.find("CAL-7"), std::string::npos);

    const auto csv = Shell("cat '" + dir.Path() + "/line, 3.csv'");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 50);
    EXPECT_NE(csv.find("ktq-sim0,3,8I,Li Lei,CAL-7,0.500,AI1,TAG-3-1,4-20mA,0.000,16.000,bar,50.000,12.000,12.160,mA,"
                       "8.160,1.000,fail,auto"),
              std::string::npos)
        << csv;
    QFile json(LoopReport::Beside(pdf, "json"));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QJsonArray modules = QJsonDocument::fromJson(json.readAll()).object()["modules"].toArray();
    ASSERT_EQ(modules.size(), 2);
    const QJsonObject summary = modules[1].toObject()["summary"].toObject();
    EXPECT_EQ(summary["pass"].toInt(), 31);
    EXPECT_EQ(summary["fail"].toInt(), 1);
    EXPECT_EQ(summary["not_applied"].toInt(), 8);
    EXPECT_TRUE(modules[0].toObject()["points"].toArray()[4].toObject()["measured"].isNull());
}

TEST(LoopReport, AFileThatCannotBeWrittenIsSaid)
{
    TempDir dir;
    QString error;
    const QString pdf = QString::fromStdString(dir.Path() + "/missing/sheet.pdf");
    EXPECT_FALSE(LoopReport::WriteAll(pdf, {Module(3, 1)}, English, error));
    EXPECT_TRUE(error.contains(pdf)) << error.toStdString();
    EXPECT_EQ(LoopReport::Beside("a/b.PDF", "csv"), "a/b.csv");
    EXPECT_EQ(LoopReport::Beside("sheet", "json"), "sheet.json");
}

// The sheet's JSON and the shell's lines of it as scripts have always read them, byte for
// byte: names with quotes, backslashes, control bytes, other scripts and bytes that are
// no UTF-8; values with and without a fraction, nulls for points not measured; a module
// without points and a sheet without modules.
TEST(LoopReport, JsonStaysByteForByte)
{
    const std::string awkward = "Li \"Lei\" \\ C:\\x\x01\x1f\t\n泵站/\x7f end\xff\xe6\xb3";
    LoopReport::Sheet s = Module(3, 2);
    s.port = awkward;
    s.technician = awkward;
    s.calibrator = "CAL-7 \"B\"";
    s.tolerance = 0.25;
    s.settle = 2;
    s.timeMs = 1772352550045;
    s.channels[1].tag = awkward;
    s.channels[1].scale.unit = "m³/h \"x\"";
    s.rows[6].tag = awkward;
    s.rows[1].result.taken = true;
    s.rows[2].reached = false;
    s.rows[3].result.error = std::nan("");
    s.rows[3].engineering = -0.0;
    s.rows.push_back(Row(s.channels[0], 33.3, 9.333));
    LoopReport::Sheet empty = Module(17, 0);
    empty.settle = 0.5;
    empty.tolerance = 1;

    ::setenv("TZ", "UTC", 1);
    ::tzset();
    std::string out;
    for (const LoopPlan::Row& r : s.rows)
        out += LoopSheet::RowJson(s, r) + '\n';
    out += "## sheet\n" + LoopSheet::Json({s, empty});
    out += "## none\n" + LoopSheet::Json({});
    ExpectGolden(GOLDEN_DIR, "loop_report.txt", out);
}
