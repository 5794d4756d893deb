// The trend window driven offscreen: channel labels, gaps, channel toggles, units per module
// type, CSV export and recording, pause, range, read-out, and hiding on close.
#include "TempDir.h"
#include "trend/CSampleHistory.h"
#include "trend/CTrendPlot.h"
#include "trend/CWaveformDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace {

using Values = std::array<double, 8>;

// A fixed zone with a half-hour offset, so the time stamps are exact and the offset is
// seen to carry minutes; POSIX form, no zone database needed. Set before main() builds
// the application object.
[[maybe_unused]] const bool kZoneSet = [] {
    ::setenv("TZ", "XST-5:30", 1);
    ::tzset();
    return true;
}();

// 2026-12-15T10:34:05.123Z, shown in that zone.
constexpr qint64 kT0 = 1797330845123;

QString ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<unreadable>");
    return QString::fromUtf8(f.readAll());
}

QPushButton* Button(QWidget* w, const char* name)
{
    return w->findChild<QPushButton*>(QString::fromLatin1(name));
}

// Pixels of exactly this colour in a rendering of the plot (lines are drawn without
// antialiasing, so a channel's colour shows only where the channel is drawn).
int CountColour(const CTrendPlot& plot, const QColor& colour)
{
    QImage img(800, 400, QImage::Format_RGB32);
    QPainter p(&img);
    plot.Paint(p, img.rect());
    p.end();
    int n = 0;
    const QRgb want = colour.rgb();
    for (int y = 0; y < img.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            n += (row[x] | 0xFF000000u) == want;
    }
    return n;
}

class WaveformDlg : public ::testing::Test {
protected:
    void SetUp() override { dlg = std::make_unique<CWaveformDlg>(); }
    void TearDown() override { dlg.reset(); }

    // A minute of one-second samples: AI k rises from k and holds k + 0.5 at its end.
    void FillMinute(qint64 start = kT0)
    {
        for (int i = 0; i < 60; ++i) {
            Values v;
            for (int ch = 0; ch < 8; ++ch)
                v[static_cast<std::size_t>(ch)] = ch + i / 120.0;
            dlg->AddSampleAt(start + i * 1000, v);
        }
    }

    QString File(const char* name) const { return QString::fromStdString(dir.Path()) + '/' + name; }

    std::unique_ptr<CWaveformDlg> dlg;
    TempDir dir{"dalvex-trend-test"};
};

TEST_F(WaveformDlg, StartsHiddenWithTitleAndEmptyLabels)
{
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("波形显示"));
    EXPECT_EQ(dlg->ChannelBox(0)->text(), QStringLiteral("AI0: -- mA"));
    EXPECT_EQ(dlg->ChannelBox(7)->text(), QStringLiteral("AI7: -- mA"));
    EXPECT_EQ(dlg->Plot()->VisibleMask(), 0xFFu);
}

TEST_F(WaveformDlg, SampleUpdatesTheChannelLabels)
{
    dlg->AddSampleAt(kT0, {12.345, 4, 20, -1.234, 0, 9.999, 0.001, 100000});
    const char* expected[] = {"AI0: 12.345 mA", "AI1: 4.000 mA", "AI2: 20.000 mA",
                              "AI3: -1.234 mA", "AI4: 0.000 mA", "AI5: 9.999 mA",
                              "AI6: 0.001 mA", "AI7: 100000.000 mA"};
    for (int ch = 0; ch < 8; ++ch)
        EXPECT_EQ(dlg->ChannelBox(ch)->text(), QString::fromUtf8(expected[ch]));
    dlg->AddSampleAt(kT0 + 1000, {NAN, INFINITY, 1, 1, 1, 1, 1, 1});
    EXPECT_EQ(dlg->ChannelBox(0)->text(), QStringLiteral("AI0: NaN mA"));
    EXPECT_EQ(dlg->ChannelBox(1)->text(), QStringLiteral("AI1: +Inf mA"));
}

TEST_F(WaveformDlg, GapIsABreakNotZeros)
{
    dlg->AddSampleAt(kT0, {5, 5, 5, 5, 5, 5, 5, 5});
    dlg->AddSampleAt(kT0 + 1000, {6, 6, 6, 6, 6, 6, 6, 6});
    dlg->AddGapAt(kT0 + 2000);
    for (int ch = 0; ch < 8; ++ch)
        EXPECT_EQ(dlg->ChannelBox(ch)->text(), QStringLiteral("AI%1: -- mA").arg(ch));
    dlg->AddSampleAt(kT0 + 3000, {7, 7, 7, 7, 7, 7, 7, 7});

    const CSampleHistory& h = dlg->History();
    ASSERT_EQ(h.Size(), 4u);
    EXPECT_TRUE(h.IsGapAt(2));
    for (std::size_t i = 0; i < h.Size(); ++i)
        for (int ch = 0; ch < 8; ++ch)
            EXPECT_NE(h.ValueAt(i, ch), 0.0) << i; // a failed reply never reads as 0

    // The line stops at the gap and starts again after it.
    CSampleHistory::Decimated dec;
    h.Decimate(kT0, kT0 + 3000, 4, 0xFF, CTrendPlot::kJoinLimitMs, dec);
    EXPECT_EQ(dec.gap, (std::vector<std::uint8_t>{0, 0, 1, 0}));
    EXPECT_FALSE(dec.channel[0][1].breakBefore);
    EXPECT_FALSE(dec.channel[0][2].has);
    EXPECT_TRUE(dec.channel[0][3].breakBefore);
    EXPECT_EQ(dec.channel[0][3].min, 7.0);
}

TEST_F(WaveformDlg, ChannelCheckBoxHidesAndShowsItsLine)
{
    FillMinute();
    const QColor c1 = CTrendPlot::ChannelColor(1);
    EXPECT_GT(CountColour(*dlg->Plot(), c1), 50);

    dlg->show();
    QCheckBox* box = dlg->ChannelBox(1);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(dlg->Plot()->IsChannelVisible(1));
    EXPECT_EQ(dlg->Plot()->VisibleMask(), 0xFDu);
    EXPECT_EQ(CountColour(*dlg->Plot(), c1), 0);
    EXPECT_GT(CountColour(*dlg->Plot(), CTrendPlot::ChannelColor(2)), 50);

    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    EXPECT_TRUE(dlg->Plot()->IsChannelVisible(1));
    EXPECT_GT(CountColour(*dlg->Plot(), c1), 50);
}

// Readings a module may well send (huge, nearly equal, spread over weeks of sparse queries)
// must still give a finite picture: tick loops that add a step too small for the value's
// precision would never end.
TEST_F(WaveformDlg, ExtremeReadingsStillDraw)
{
    struct Case {
        const char* name;
        double a, b;
        qint64 apart;
    };
    const Case cases[] = {
        {"close at 1e15", 1e15, 1e15 + 0.125, 1000},
        {"float limits", -3.4e38, 3.4e38, 1000},
        {"weeks apart", 4, 20, qint64{40} * 86'400'000},
        {"years apart", 4, 20, qint64{3000} * 86'400'000},
    };
    dlg->findChild<QComboBox*>(QStringLiteral("rangeCombo"))->setCurrentIndex(CTrendPlot::All);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dlg = std::make_unique<CWaveformDlg>();
        dlg->Plot()->SetRange(CTrendPlot::All);
        dlg->AddSampleAt(kT0, {c.a, c.b, c.a, c.b, c.a, c.b, c.a, c.b});
        dlg->AddSampleAt(kT0 + c.apart, {c.b, c.a, c.b, c.a, c.b, c.a, c.b, c.a});
        EXPECT_GT(CountColour(*dlg->Plot(), CTrendPlot::ChannelColor(0)), 0);
    }
}

TEST_F(WaveformDlg, PaletteIsEightDistinctColours)
{
    QSet<QRgb> seen;
    for (int ch = 0; ch < 8; ++ch)
        seen.insert(CTrendPlot::ChannelColor(ch).rgb());
    EXPECT_EQ(seen.size(), 8);
}

struct TypeCase {
    int type;
    int axes;
    const char* left;
    const char* right;
    const char* ai0;
    const char* ai4;
    const char* header;
};

class WaveformType : public WaveformDlg, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(WaveformType, UnitsFollowTheModuleType)
{
    const auto& c = GetParam();
    dlg->AddSampleAt(kT0, {1, 2, 3, 4, 5, 6, 7, 8});
    dlg->SetModuleType(c.type);
    CTrendPlot* plot = dlg->Plot();
    EXPECT_EQ(plot->AxisCount(), c.axes);
    EXPECT_EQ(plot->AxisUnit(0), QString::fromLatin1(c.left));
    EXPECT_EQ(plot->AxisUnit(1), QString::fromLatin1(c.right));
    EXPECT_EQ(plot->AxisOf(3), 0);
    EXPECT_EQ(plot->AxisOf(4), c.axes - 1);
    EXPECT_EQ(dlg->ChannelBox(0)->text(), QString::fromUtf8(c.ai0));
    EXPECT_EQ(dlg->ChannelBox(4)->text(), QString::fromUtf8(c.ai4));
    EXPECT_EQ(dlg->CsvHeader(), QString::fromLatin1(c.header));
}

INSTANTIATE_TEST_SUITE_P(
    Types, WaveformType,
    ::testing::Values(
        TypeCase{0, 1, "mA", "", "AI0: 1.000 mA", "AI4: 5.000 mA",
                 "time,AI0 (mA),AI1 (mA),AI2 (mA),AI3 (mA),AI4 (mA),AI5 (mA),AI6 (mA),AI7 (mA)\n"},
        TypeCase{1, 1, "V", "", "AI0: 1.000 V", "AI4: 5.000 V",
                 "time,AI0 (V),AI1 (V),AI2 (V),AI3 (V),AI4 (V),AI5 (V),AI6 (V),AI7 (V)\n"},
        TypeCase{2, 2, "V", "mA", "AI0: 1.000 V", "AI4: 5.000 mA",
                 "time,AI0 (V),AI1 (V),AI2 (V),AI3 (V),AI4 (mA),AI5 (mA),AI6 (mA),AI7 (mA)\n"},
        TypeCase{-1, 1, "mA", "", "AI0: 1.000 mA", "AI4: 5.000 mA", // no selection
                 "time,AI0 (mA),AI1 (mA),AI2 (mA),AI3 (mA),AI4 (mA),AI5 (mA),AI6 (mA),AI7 (mA)\n"}),
    [](const auto& info) { return "Type" + std::to_string(info.index); });

TEST_F(WaveformDlg, TimestampIsIsoWithMillisecondsAndOffset)
{
    EXPECT_EQ(CWaveformDlg::FormatTimestamp(kT0), QStringLiteral("2026-12-15T16:04:05.123+05:30"));
    EXPECT_EQ(CWaveformDlg::FormatTimestamp(kT0 + 877), QStringLiteral("2026-12-15T16:04:06.000+05:30"));
}

TEST_F(WaveformDlg, CsvExportIsExact)
{
    dlg->SetModuleType(2);
    dlg->AddSampleAt(kT0, {4, 20, 12.345, 4.024, 9.999, 0, -1.234, 0.001});
    dlg->AddGapAt(kT0 + 1000);
    dlg->AddSampleAt(kT0 + 2000, {NAN, INFINITY, 1, 2, 3, 4, 5, 6});
    const QString path = File("out.csv");
    QString error;
    ASSERT_TRUE(dlg->ExportCsv(path, &error)) << error.toStdString();
    EXPECT_EQ(ReadAll(path).toStdString(),
              "time,AI0 (V),AI1 (V),AI2 (V),AI3 (V),AI4 (mA),AI5 (mA),AI6 (mA),AI7 (mA)\n"
              "2026-12-15T16:04:05.123+05:30,4,20,12.345,4.024,9.999,0,-1.234,0.001\n"
              "2026-12-15T16:04:06.123+05:30,,,,,,,,\n"
              "2026-12-15T16:04:07.123+05:30,NaN,+Inf,1,2,3,4,5,6\n");

    // Exporting never touches an existing file's neighbours and fails cleanly on a bad path.
    EXPECT_FALSE(dlg->ExportCsv(File("no/such/dir.csv"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(WaveformDlg, CsvExportOfAnEmptyHistoryIsTheHeader)
{
    const QString path = File("empty.csv");
    ASSERT_TRUE(dlg->ExportCsv(path));
    EXPECT_EQ(ReadAll(path), dlg->CsvHeader());
}

TEST_F(WaveformDlg, RecordingAppendsEachSampleAndFlushesIt)
{
    dlg->AddSampleAt(kT0 - 1000, {9, 9, 9, 9, 9, 9, 9, 9}); // before the recording: not in it
    const QString path = File("rec.csv");
    QString error;
    ASSERT_TRUE(dlg->StartRecording(path, &error)) << error.toStdString();
    EXPECT_TRUE(dlg->IsRecording());
    EXPECT_EQ(Button(dlg.get(), "recordButton")->text(), QStringLiteral("停止记录"));
    const std::string header = "time,AI0 (mA),AI1 (mA),AI2 (mA),AI3 (mA),AI4 (mA),AI5 (mA),AI6 (mA),AI7 (mA)\n";
    EXPECT_EQ(ReadAll(path).toStdString(), header);

    // Read while the recording runs: each line is on disk as soon as the sample arrives.
    dlg->AddSampleAt(kT0, {1, 2, 3, 4, 5, 6, 7, 8.5});
    const std::string line1 = "2026-12-15T16:04:05.123+05:30,1,2,3,4,5,6,7,8.5\n";
    EXPECT_EQ(ReadAll(path).toStdString(), header + line1);
    dlg->AddGapAt(kT0 + 1000);
    const std::string line2 = "2026-12-15T16:04:06.123+05:30,,,,,,,,\n";
    EXPECT_EQ(ReadAll(path).toStdString(), header + line1 + line2);
    dlg->SetModuleType(1); // units change: the header is repeated with the new ones
    const std::string headerV = "time,AI0 (V),AI1 (V),AI2 (V),AI3 (V),AI4 (V),AI5 (V),AI6 (V),AI7 (V)\n";
    EXPECT_EQ(ReadAll(path).toStdString(), header + line1 + line2 + headerV);

    dlg->StopRecording();
    EXPECT_FALSE(dlg->IsRecording());
    EXPECT_EQ(Button(dlg.get(), "recordButton")->text(), QStringLiteral("开始记录"));
    dlg->AddSampleAt(kT0 + 2000, {1, 1, 1, 1, 1, 1, 1, 1});
    EXPECT_EQ(ReadAll(path).toStdString(), header + line1 + line2 + headerV);
}

TEST_F(WaveformDlg, RecordingThatCannotWriteReportsAndStops)
{
    QString error;
    EXPECT_FALSE(dlg->StartRecording(File("no/such/rec.csv"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(dlg->IsRecording());
    if (QFile::exists(QStringLiteral("/dev/full"))) { // every write fails with "disk full"
        error.clear();
        EXPECT_FALSE(dlg->StartRecording(QStringLiteral("/dev/full"), &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(dlg->IsRecording());
        dlg->AddSampleAt(kT0, {1, 1, 1, 1, 1, 1, 1, 1}); // and the history goes on regardless
        EXPECT_EQ(dlg->History().Size(), 1u);
    }
}

TEST_F(WaveformDlg, ImageExportWritesThePlotAsPng)
{
    FillMinute();
    dlg->show();
    const QString path = File("plot.png");
    QString error;
    ASSERT_TRUE(dlg->ExportImage(path, &error)) << error.toStdString();
    QImage img;
    ASSERT_TRUE(img.load(path, "PNG"));
    EXPECT_EQ(img.size(), dlg->Plot()->size() * dlg->Plot()->devicePixelRatio());
    EXPECT_FALSE(dlg->ExportImage(File("no/such/plot.png"), &error));
}

TEST_F(WaveformDlg, RangeChoiceSetsTheTimeSpan)
{
    for (int i = 0; i < 7200; i += 10)
        dlg->AddSampleAt(kT0 + i * 1000, {1, 1, 1, 1, 1, 1, 1, 1});
    const qint64 last = kT0 + 7190 * 1000;
    auto* combo = dlg->findChild<QComboBox*>(QStringLiteral("rangeCombo"));
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("最近1分钟"));
    EXPECT_EQ(combo->itemText(3), QStringLiteral("全部"));
    const qint64 spans[] = {60'000, 600'000, 3'600'000, 7'190'000};
    for (int i = 0; i < 4; ++i) {
        combo->setCurrentIndex(i);
        qint64 t0, t1;
        dlg->Plot()->ViewRange(t0, t1);
        EXPECT_EQ(t1, last) << i;
        EXPECT_EQ(t1 - t0, spans[i]) << i;
    }
}

// While the history is shorter than the chosen range, the time axis spans the data: the
// oldest reading at the left edge, the newest at the right, in every range; a lone reading
// gets the shortest span.
TEST_F(WaveformDlg, ShortHistorySpansItsData)
{
    dlg->resize(1000, 500);
    dlg->show();
    auto* combo = dlg->findChild<QComboBox*>(QStringLiteral("rangeCombo"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentIndex(), CTrendPlot::Last10Min); // where the window opens
    qint64 t0, t1;
    dlg->AddSampleAt(kT0, {1, 1, 1, 1, 1, 1, 1, 1});
    dlg->Plot()->ViewRange(t0, t1);
    EXPECT_EQ(t1, kT0);
    EXPECT_EQ(t1 - t0, CTrendPlot::kMinSpanMs);

    for (int i = 1; i < 30; ++i)
        dlg->AddSampleAt(kT0 + i * 1000, {2, 2, 2, 2, 2, 2, 2, 2});
    for (int range = 0; range < combo->count(); ++range) {
        SCOPED_TRACE(range);
        combo->setCurrentIndex(range);
        dlg->Plot()->ViewRange(t0, t1);
        EXPECT_EQ(t0, kT0);
        EXPECT_EQ(t1, kT0 + 29'000);
        EXPECT_TRUE(dlg->Plot()->ReadoutAt(0).startsWith(QStringLiteral("2026-12-15 16:04:05.123")))
            << dlg->Plot()->ReadoutAt(0).toStdString();
    }
}

TEST_F(WaveformDlg, PauseFreezesTheViewWhileTheHistoryFills)
{
    FillMinute();
    QPushButton* pause = Button(dlg.get(), "pauseButton");
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(pause->text(), QStringLiteral("暂停"));
    qint64 a0, a1, b0, b1;
    dlg->Plot()->ViewRange(a0, a1);
    pause->click();
    EXPECT_TRUE(dlg->Plot()->IsPaused());
    EXPECT_EQ(pause->text(), QStringLiteral("继续"));
    FillMinute(kT0 + 60'000);
    EXPECT_EQ(dlg->History().Size(), 120u);
    dlg->Plot()->ViewRange(b0, b1);
    EXPECT_EQ(b0, a0);
    EXPECT_EQ(b1, a1);
    pause->click();
    EXPECT_EQ(pause->text(), QStringLiteral("暂停"));
    dlg->Plot()->ViewRange(b0, b1);
    EXPECT_EQ(b1, kT0 + 119'000);
}

TEST_F(WaveformDlg, CursorReadsTimeAndValuesOfTheNearestSample)
{
    dlg->resize(1000, 500);
    dlg->show();
    dlg->AddSampleAt(kT0, {1, 2, 3, 4, 5, 6, 7, 8});
    dlg->AddGapAt(kT0 + 30'000);
    dlg->AddSampleAt(kT0 + 60'000, {1.5, 2, 3, 4, 5, 6, 7, 8});
    dlg->findChild<QComboBox*>(QStringLiteral("rangeCombo"))->setCurrentIndex(0);
    dlg->SetModuleType(2);
    dlg->ChannelBox(2)->setChecked(false);
    CTrendPlot* plot = dlg->Plot();
    const int w = plot->width();
    // The right edge is the newest sample.
    const QString right = plot->ReadoutAt(w - 1);
    EXPECT_TRUE(right.startsWith(QStringLiteral("2026-12-15 16:05:05.123"))) << right.toStdString();
    EXPECT_TRUE(right.contains(QStringLiteral("AI0: 1.500 V")));
    EXPECT_TRUE(right.contains(QStringLiteral("AI4: 5.000 mA")));
    EXPECT_FALSE(right.contains(QStringLiteral("AI2:"))); // hidden channel: not read out
    // Midway lies the failed reply; between it and a reading there is nothing to read.
    qint64 t0, t1;
    plot->ViewRange(t0, t1);
    int xMid = -1, xEmpty = -1;
    for (int x = 0; x < w; ++x) {
        const QString r = plot->ReadoutAt(x);
        if (xMid < 0 && r.contains(QStringLiteral("通信失败")))
            xMid = x;
        if (xEmpty < 0 && r.contains(QStringLiteral("无数据")))
            xEmpty = x;
    }
    EXPECT_GE(xMid, 0);
    EXPECT_GE(xEmpty, 0);
    // Moving the mouse over the plot draws the crosshair where it points.
    const QImage before = plot->grab().toImage();
    QTest::mouseMove(plot, QPoint(w / 2, plot->height() / 2));
    const QImage after = plot->grab().toImage();
    EXPECT_NE(before, after) << "nothing drawn at the pointer";
}

TEST_F(WaveformDlg, ClosingHidesAndSamplesStillArrive)
{
    dlg->ShowAndRaise();
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->close());
    EXPECT_FALSE(dlg->isVisible());
    dlg->AddSample({3, 3, 3, 3, 3, 3, 3, 3});
    dlg->AddGap();
    dlg->AddSample({4, 4, 4, 4, 4, 4, 4, 4});
    EXPECT_EQ(dlg->History().Size(), 3u);
    EXPECT_EQ(dlg->ChannelBox(0)->text(), QStringLiteral("AI0: 4.000 mA"));
    dlg->ShowAndRaise();
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->History().Size(), 3u);
    dlg->ShowAndRaise(); // raising an open window keeps it open and the same
    EXPECT_TRUE(dlg->isVisible());
}

} // namespace

// A channel in the map is drawn, labelled, read out and recorded in its engineering unit
// under its tag; the others stay raw in the module's unit.
TEST_F(WaveformDlg, MappedChannelsAreDrawnInTheirEngineeringUnitUnderTheirTag)
{
    dlg->SetModuleType(2); // 4V4I: AI0-AI3 V, AI4-AI7 mA
    ChannelEntry level{1, 0, "LT-7", {}, 0};
    level.scale = {SignalKind::V0_10, 0, 100, "%", std::nullopt, std::nullopt};
    ChannelEntry pressure{1, 4, "PT-101, east", {}, 0};
    pressure.scale = {SignalKind::mA4_20, 0, 16, "bar", std::nullopt, std::nullopt};
    ChannelEntry temperature{1, 5, "TT-9", {}, 0};
    temperature.scale = {SignalKind::mA4_20, -50, 150, "°C", std::nullopt, std::nullopt};
    dlg->SetChannels({level, pressure, temperature});
    dlg->AddSampleAt(kT0, {5, 2, 3, 4, 12, 3.599, 7, 8});

    EXPECT_EQ(dlg->History().ValueAt(0, 0), 50);
    EXPECT_EQ(dlg->History().ValueAt(0, 4), 8);
    EXPECT_EQ(dlg->History().ValueAt(0, 5), -55.012);
    EXPECT_EQ(dlg->History().ValueAt(0, 1), 2) << "not in the map: raw";
    EXPECT_EQ(dlg->ChannelBox(0)->text(), QStringLiteral("LT-7: 50.000 %"));
    EXPECT_EQ(dlg->ChannelBox(4)->text(), QStringLiteral("PT-101, east: 8.000 bar"));
    EXPECT_EQ(dlg->ChannelBox(1)->text(), QStringLiteral("AI1: 2.000 V"));
    EXPECT_EQ(dlg->CsvHeader(), QStringLiteral("time,LT-7 (%),AI1 (V),AI2 (V),AI3 (V),\"PT-101, east (bar)\","
                                               "TT-9 (°C),AI6 (mA),AI7 (mA)\n"));

    // An axis per unit in the channels' order: the first on the left, the rest share the right.
    CTrendPlot* plot = dlg->Plot();
    EXPECT_EQ(plot->AxisCount(), 2);
    EXPECT_EQ(plot->AxisUnit(0), QStringLiteral("%"));
    EXPECT_EQ(plot->AxisUnit(1), QStringLiteral("V, bar, °C, mA"));
    EXPECT_EQ(plot->AxisOf(0), 0);
    EXPECT_EQ(plot->AxisOf(4), 1);
    dlg->resize(1000, 500);
    dlg->show();
    const QString readout = plot->ReadoutAt(plot->width() - 1);
    EXPECT_TRUE(readout.contains(QStringLiteral("PT-101, east: 8.000 bar"))) << readout.toStdString();
    EXPECT_TRUE(plot->accessibleDescription().contains(QStringLiteral("TT-9"))) << "heard by its tag";

    // Without the map again: raw from the next sample on.
    dlg->SetChannels({});
    dlg->AddSampleAt(kT0 + 1000, {5, 2, 3, 4, 12, 3.599, 7, 8});
    EXPECT_EQ(dlg->History().ValueAt(1, 4), 12);
    EXPECT_EQ(dlg->ChannelBox(4)->text(), QStringLiteral("AI4: 12.000 mA"));
    EXPECT_EQ(plot->AxisUnit(1), QStringLiteral("mA"));
}
