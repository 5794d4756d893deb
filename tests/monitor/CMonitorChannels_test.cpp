// The monitor with a channel map against the simulator: mapped cells show engineering
// values with the state in words and colour, the tag in the tooltip and for a screen
// reader; the recording gains the map's columns; the editor refuses what does not fit
// and keeps what does beside the module list; imports that do not fit change nothing.

#include "CsvRows.h"
#include "DeadlineSlack.h"
#include "monitor/CChannelMapDlg.h"
#include "monitor/CMonitorDlg.h"
#include "monitor/CMonitorTrend.h"
#include "qtline/MonitorSession.h"
#include "QtWait.h"
#include "SimProcess.h"
#include "TempDir.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace {

constexpr int k9600 = 3, kEven = 1;

// 0-16 bar on 4-20 mA for AI0-AI5 at the bands' edges, an alarm on AI6, AI7 raw.
const char* const kMap = "address,channel,tag,signal,low,high,unit,alarm_low,alarm_high\n"
                         "1,AI0,PT-101,4-20mA,0,16,bar,,\n"
                         "1,AI1,PT-102,4-20mA,0,16,bar,,\n"
                         "1,AI2,PT-103,4-20mA,0,16,bar,,\n"
                         "1,AI3,PT-104,4-20mA,0,16,bar,,\n"
                         "1,AI4,PT-105,4-20mA,0,16,bar,,\n"
                         "1,AI5,,4-20mA,0,16,bar,,\n"
                         "1,AI6,PT-107,4-20mA,0,16,bar,,7\n";
const char* const kValues = "address=1,values=4,20,3.8,3.599,20.501,nan,12,12";

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class MonitorChannels : public ::testing::Test {
protected:
    void SetUp() override { Open(); }
    void Open()
    {
        dlg = std::make_unique<CMonitorDlg>(nullptr, QString::fromStdString(dir.Path() + "/config/dalvex/modules.conf"));
        dlg->show();
    }
    QTableWidget* Table() const { return dlg->findChild<QTableWidget*>(QStringLiteral("modules")); }
    QTableWidgetItem* ValueItem(int row, int channel) const
    {
        return Table()->item(row, CMonitorDlg::kFirstValueColumn + channel);
    }
    QString Value(int row, int channel) const { return ValueItem(row, channel)->text(); }
    bool Plain(int row, int channel) const { return ValueItem(row, channel)->foreground().style() == Qt::NoBrush; }
    bool Polled(std::uint64_t reads)
    {
        return WaitUntil([&] { return dlg->Session().ModuleStats(1).good >= reads; }, 15000);
    }

    const DeadlineSlack slack{std::chrono::milliseconds(200)};
    TempDir dir{"dalvex-monitor-map"};
    std::unique_ptr<CMonitorDlg> dlg;
};

} // namespace

TEST_F(MonitorChannels, MappedCellsShowEngineeringValuesAndStatesAndTheRecordingKeepsThem)
{
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--module", kValues});
    ASSERT_FALSE(sim.Path().empty());
    dlg->AddModules({{1, 0, "柜A-1"}});
    QString error;
    ASSERT_TRUE(dlg->ImportChannels(QString::fromStdString(dir.File("map.csv", kMap)), &error)) << error.toStdString();
    EXPECT_EQ(Value(0, 0), "-- bar") << "mapped, not read yet";
    // The trend below draws the module's mapped channels in their units, under their tags.
    auto* trend = dlg->findChild<CMonitorTrend*>(QStringLiteral("trend"));
    ASSERT_TRUE(trend);
    EXPECT_EQ(trend->Label(0), "PT-101 bar");
    EXPECT_EQ(trend->Label(5), "AI5 bar");
    EXPECT_EQ(trend->Label(7), "AI7 mA");
    EXPECT_TRUE(trend->accessibleDescription().contains("bar")) << trend->accessibleDescription().toStdString();

    const std::string path = dir.Path() + "/readings.csv";
    ASSERT_TRUE(dlg->StartRecording(QString::fromStdString(path), &error)) << error.toStdString();
    dlg->SetPort(sim.Path(), k9600, kEven);
    dlg->StartPolling();
    ASSERT_TRUE(Polled(2)) << dlg->Status().toStdString();
    RunFor(300); // the table is refreshed a few times a second
    dlg->StopPolling();
    dlg->StopRecording();

    EXPECT_EQ(Value(0, 0), "0 bar");
    EXPECT_EQ(Value(0, 1), "16 bar");
    EXPECT_EQ(Value(0, 2), "-0.2 bar 低于量程");
    EXPECT_EQ(Value(0, 3), "-0.401 bar 断线");
    EXPECT_EQ(Value(0, 4), "16.501 bar 信号故障(高)");
    EXPECT_EQ(Value(0, 5), "NaN bar 无效读数");
    EXPECT_EQ(Value(0, 6), "8 bar 高报警");
    EXPECT_EQ(Value(0, 7), "12 mA") << "not in the map: raw";
    const QString tip = ValueItem(0, 3)->toolTip();
    EXPECT_TRUE(tip.contains("PT-104") && tip.contains("4-20mA") && tip.contains("3.599 mA")) << tip.toStdString();
    EXPECT_EQ(ValueItem(0, 3)->data(Qt::AccessibleTextRole).toString(), "PT-104 -0.401 bar 断线");
    EXPECT_TRUE(ValueItem(0, 7)->toolTip().isEmpty());

    // While live, the state's colour as well as its words; polling stopped, all grey.
    dlg->StartPolling();
    ASSERT_TRUE(WaitUntil([&] { return dlg->Session().ModuleStats(1).good >= 3 && Plain(0, 0); }, 15000));
    EXPECT_FALSE(Plain(0, 3)) << "a broken wire is coloured";
    EXPECT_FALSE(Plain(0, 2)) << "under range is coloured";
    EXPECT_NE(ValueItem(0, 3)->foreground().color(), ValueItem(0, 2)->foreground().color())
        << "a fault and a range warning look different";
    dlg->StopPolling();

    const auto rows = CsvRows::Read(path);
    ASSERT_GE(rows.size(), 3u);
    ASSERT_EQ(rows[0].size(), 3u + 8 * 5 + 1);
    EXPECT_EQ(rows[0][4], "AI0 tag");
    const auto& r = rows[1];
    ASSERT_EQ(r.size(), rows[0].size());
    EXPECT_EQ(std::vector<std::string>(r.begin() + 18, r.begin() + 23),
              (std::vector<std::string>{"3.599", "PT-104", "-0.401", "bar", "wire-break"}));
    EXPECT_EQ(std::vector<std::string>(r.begin() + 33, r.begin() + 38),
              (std::vector<std::string>{"12", "PT-107", "8", "bar", "alarm-high"}));
    EXPECT_EQ(std::vector<std::string>(r.begin() + 38, r.begin() + 43),
              (std::vector<std::string>{"12", "", "", "", ""}));

    // Kept beside the module list: the next window has it.
    dlg.reset();
    Open();
    EXPECT_EQ(dlg->Channels().Entries().size(), 7u);
    EXPECT_EQ(Value(0, 0), "-- bar");
}

TEST_F(MonitorChannels, TheEditorRefusesWhatDoesNotFitAndKeepsWhatDoes)
{
    dlg->AddModules({{1, 2, "泵房"}}); // 4V4I: AI0-AI3 in V, AI4-AI7 in mA
    CChannelMapDlg* editor = dlg->EditChannels(1);
    ASSERT_TRUE(editor);
    auto* table = editor->findChild<QTableWidget*>(QStringLiteral("channels"));
    ASSERT_TRUE(table);
    // Each channel offers only the signals its unit takes.
    auto* volts = editor->findChild<QComboBox*>(QStringLiteral("signal0"));
    auto* amps = editor->findChild<QComboBox*>(QStringLiteral("signal4"));
    ASSERT_TRUE(volts && amps);
    EXPECT_EQ(volts->findText("4-20mA"), -1);
    EXPECT_NE(volts->findText("1-5V"), -1);
    EXPECT_EQ(amps->findText("0-10V"), -1);
    EXPECT_NE(amps->findText("raw"), -1);

    auto setRow = [&](int row, const QString& tag, QComboBox* signal, const QString& kind, const QString& low,
                      const QString& high, const QString& unit, const QString& alarmHigh) {
        table->item(row, CChannelMapDlg::kTagColumn)->setText(tag);
        signal->setCurrentIndex(signal->findText(kind));
        table->item(row, CChannelMapDlg::kLowColumn)->setText(low);
        table->item(row, CChannelMapDlg::kHighColumn)->setText(high);
        table->item(row, CChannelMapDlg::kUnitColumn)->setText(unit);
        table->item(row, CChannelMapDlg::kAlarmHighColumn)->setText(alarmHigh);
    };
    setRow(0, "LT-7", volts, "0-10V", "0", "0", "%", ""); // no range
    setRow(4, "PT-101", amps, "4-20mA", "0", "16", "bar", "12");
    QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
    EXPECT_TRUE(editor->isVisible()) << "refused: stays open";
    EXPECT_TRUE(editor->Problem().contains("AI0")) << editor->Problem().toStdString();
    EXPECT_TRUE(dlg->Channels().Empty());

    table->item(0, CChannelMapDlg::kHighColumn)->setText("100");
    QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
    ASSERT_EQ(dlg->Channels().Entries().size(), 2u) << editor->Problem().toStdString();
    const ChannelEntry* pt = dlg->Channels().Find(1, 4);
    ASSERT_TRUE(pt);
    EXPECT_EQ(pt->tag, "PT-101");
    EXPECT_EQ(pt->scale.alarmHigh, 12);
    EXPECT_EQ(ReadAll(dlg->ChannelsPath().toStdString()), dlg->Channels().ToText()) << "kept as it changed";

    // An export reads back the same; an import that does not fit the module changes nothing.
    const QString exported = QString::fromStdString(dir.Path() + "/out.csv");
    QString error;
    ASSERT_TRUE(dlg->ExportChannels(exported, &error)) << error.toStdString();
    EXPECT_EQ(ReadAll(exported.toStdString()), dlg->Channels().ToText());
    const std::string bad = dir.File("bad.csv", "address,channel,signal\n1,AI1,4-20mA\n");
    EXPECT_FALSE(dlg->ImportChannels(QString::fromStdString(bad), &error));
    EXPECT_TRUE(error.contains("第2行")) << error.toStdString();
    EXPECT_EQ(dlg->Channels().Entries().size(), 2u);

    // A new type whose channels cannot take a signal drops that channel, and says so.
    auto* type = Table()->cellWidget(0, CMonitorDlg::kTypeColumn);
    ASSERT_TRUE(type);
    qobject_cast<QComboBox*>(type)->setCurrentIndex(1); // 8V: AI4 is V now
    EXPECT_FALSE(dlg->Channels().Find(1, 4));
    EXPECT_TRUE(dlg->Channels().Find(1, 0));
    EXPECT_TRUE(dlg->Status().contains("AI4")) << dlg->Status().toStdString();
}
