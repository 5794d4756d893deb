// The multi-module window against the simulator on pseudo-terminals: modules read
// in turn with their values in their own rows, a module that is silent, answers
// badly or falls silent shows it in its row only, a slow line stretches the
// period, the recording has every read once with its module, the list comes back
// after a restart, and the port is taken and given back as promised.

#include "CsvRows.h"
#include "DeadlineSlack.h"
#include "FactoryLine.h"
#include "monitor/CMonitorDlg.h"
#include "NullModem.h"
#include "ProcessStats.h"
#include "Pty.h"
#include "qtline/MonitorSession.h"
#include "qtline/PortLoan.h"
#include "QtWait.h"
#include "search/CSearchDlg.h"
#include "serial/PortDiscovery.h"
#include "SimProcess.h"
#include "TempDir.h"

#include <QMenu>
#include <QVariant>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace {

constexpr int k9600 = 3, k1200 = 0, kEven = 1;

class MonitorTest : public ::testing::Test {
protected:
    void SetUp() override { Open(); }

    void Open()
    {
        dlg = std::make_unique<CMonitorDlg>(nullptr, ListPath());
        dlg->show();
        // Where the main window would lend its port.
        dlg->SetLoan(&loan);
        QObject::connect(&loan, &PortLoan::lend, [this] { ++starting; });
        QObject::connect(&loan, &PortLoan::takeBack, [this] { ++ended; });
    }
    QString ListPath() const { return QString::fromStdString(dir.Path() + "/config/dalvex/modules.conf"); }

    template <class T>
    T* Item(const QString& name) const
    {
        return dlg->findChild<T*>(name);
    }
    QTableWidget* Table() const { return Item<QTableWidget>(QStringLiteral("modules")); }
    QString Cell(int row, int column) const
    {
        const QTableWidgetItem* item = Table()->item(row, column);
        return item ? item->text() : QString();
    }
    QString Value(int row, int channel) const { return Cell(row, CMonitorDlg::kFirstValueColumn + channel); }
    QString State(int row) const { return Cell(row, CMonitorDlg::kStateColumn); }
    // Shown as a live reading: the table's own colour, not the grey of an old one.
    bool Live(int row) const
    {
        const QTableWidgetItem* item = Table()->item(row, CMonitorDlg::kFirstValueColumn);
        return item && item->foreground().style() == Qt::NoBrush;
    }

    // As a technician adds one: address, type, name, "添加".
    void Add(int address, int type, const QString& name)
    {
        Item<QSpinBox>(QStringLiteral("newAddress"))->setValue(address);
        Item<QComboBox>(QStringLiteral("newType"))->setCurrentIndex(type);
        auto* edit = Item<QLineEdit>(QStringLiteral("newName"));
        edit->clear();
        // Chinese comes through an input method, which commits whole text, not keys.
        edit->insert(name);
        QTest::mouseClick(Item<QPushButton>(QStringLiteral("add")), Qt::LeftButton);
    }
    void ClickPoll() { QTest::mouseClick(Item<QPushButton>(QStringLiteral("poll")), Qt::LeftButton); }
    bool WaitForRounds(std::uint64_t rounds, int ms = 15000)
    {
        return WaitUntil([&] { return dlg->Session().Schedule().Rounds() > rounds; }, ms);
    }
    LineStatistics Stats(std::uint8_t address) const { return dlg->Session().ModuleStats(address); }
    // Reads that ended, with a reply or without.
    static std::uint64_t Ended(const LineStatistics& s)
    {
        return s.good + s.noReply + s.crcErrors + s.wrongAddress + s.exceptions + s.otherBad;
    }

    // The simulator is a process a loaded machine may hold up past a module's
    // first-byte limit; no test here is about that limit. Each silent read (and
    // each silent probe of a search) costs the slack again, so it stays modest.
    const DeadlineSlack slack{std::chrono::milliseconds(200)};
    TempDir dir{"dalvex-monitor"};
    PortLoan loan; // outlives the window, as the main window's does
    std::unique_ptr<CMonitorDlg> dlg;
    int starting = 0, ended = 0;
};

// The addresses of the reads the simulator heard, in order (it logs them with --verbose).
std::vector<int> HeardAddresses(const SimProcess& sim)
{
    std::vector<int> addresses;
    std::istringstream in(sim.Stderr());
    std::string line;
    const std::string prefix = "ktq-sim: in:";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            addresses.push_back(std::stoi(line.substr(prefix.size()), nullptr, 16));
    return addresses;
}

TEST_F(MonitorTest, ModulesArePolledInTurnWithTheirValuesInTheirOwnRows)
{
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--verbose",
                                  "--module", "address=1,type=8I,values=4,5,6,7,8,9,10,11.5",
                                  "--module", "address=2,type=8V,values=0.5,1,1.5,2,2.5,3,3.5,4",
                                  "--module", "address=5,type=4V4I,values=1,2,3,4,12,13,14,15"});
    ASSERT_FALSE(sim.Path().empty());
    Add(1, 0, QStringLiteral("柜A-1"));
    Add(2, 1, QStringLiteral("柜A-2"));
    Add(5, 2, QStringLiteral("泵房"));
    ASSERT_EQ(Table()->rowCount(), 3) << dlg->Status().toStdString();
    EXPECT_EQ(Cell(0, CMonitorDlg::kNameColumn), "柜A-1");
    EXPECT_EQ(State(0), "未轮询");
    EXPECT_EQ(Value(0, 0), "-- mA");

    dlg->SetPort(sim.Path(), k9600, kEven);
    ClickPoll();
    EXPECT_TRUE(dlg->Polling()) << dlg->Status().toStdString();
    EXPECT_EQ(starting, 1);
    ASSERT_TRUE(WaitUntil([&] { return Stats(1).good >= 2 && Stats(2).good >= 2 && Stats(5).good >= 2; }, 15000))
        << sim.Stderr();

    EXPECT_EQ(Value(0, 0), "4 mA");
    EXPECT_EQ(Value(0, 7), "11.5 mA");
    EXPECT_EQ(Value(1, 0), "0.5 V");
    EXPECT_EQ(Value(1, 7), "4 V");
    EXPECT_EQ(Value(2, 3), "4 V");
    EXPECT_EQ(Value(2, 4), "12 mA");
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(State(row), "正常") << row;
        EXPECT_TRUE(Live(row)) << row;
        EXPECT_NE(Cell(row, CMonitorDlg::kLastGoodColumn), "--") << row;
    }
    EXPECT_TRUE(Item<QLabel>(QStringLiteral("lineStats"))->text().startsWith("线路: 请求"));
    EXPECT_TRUE(Cell(0, CMonitorDlg::kStatsColumn).contains("无应答0 迟到0 错误0"))
        << Cell(0, CMonitorDlg::kStatsColumn).toStdString();

    ClickPoll();
    EXPECT_FALSE(dlg->Polling());
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(PortDiscovery::Probe(sim.Path()), PortDiscovery::State::Free) << "the port is let go";
    EXPECT_EQ(State(0), "已停止轮询");
    EXPECT_FALSE(Live(0)) << "a stopped poll shows no live number";

    // One request at a time, in the list's order, round after round; the simulator
    // logs each read as it takes it, maybe a little after the window stopped.
    const std::uint64_t requests = dlg->Session().LineStats().requests;
    std::vector<int> heard;
    ASSERT_TRUE(WaitUntil([&] {
        heard = HeardAddresses(sim);
        return heard.size() >= requests;
    }, 5000)) << sim.Stderr();
    ASSERT_GE(heard.size(), 6u) << sim.Stderr();
    for (std::size_t i = 0; i < heard.size(); ++i)
        EXPECT_EQ(heard[i], (std::vector<int>{1, 2, 5})[i % 3]) << "read " << i;
    EXPECT_EQ(requests, heard.size()) << "each request sent once";
}

TEST_F(MonitorTest, EachModuleThatAnswersBadlyOrNotAtAllSaysSoInItsOwnRow)
{
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--module", "address=1,values=1,2,3,4,5,6,7,8",
                                  "--module", "address=2,fault=silent", "--module", "address=3,fault=bad-crc",
                                  "--module", "address=4,fault=exception", "--module",
                                  "address=6,fault=wrong-address", "--module", "address=9,values=9,9,9,9,9,9,9,9"});
    ASSERT_FALSE(sim.Path().empty());
    dlg->AddModules({{1, 0, "ok"}, {2, 0, "silent"}, {3, 0, "crc"}, {4, 0, "exception"}, {6, 0, "other"}, {9, 0, "ok too"}});
    dlg->SetPort(sim.Path(), k9600, kEven);
    dlg->StartPolling();

    struct Expect {
        int row;
        const char* state;
    };
    const Expect rows[] = {{0, "正常"},
                           {1, "从机无应答"},
                           {2, "CRC校验错误"},
                           {3, "返回异常码4!"},
                           {4, "返回的从机地址错误!"},
                           {5, "正常"}};
    ASSERT_TRUE(WaitUntil([&] {
        return std::all_of(std::begin(rows), std::end(rows), [&](const Expect& e) { return State(e.row) == e.state; });
    }, 20000)) << State(0).toStdString() << " " << State(1).toStdString() << " " << State(2).toStdString() << " "
               << State(3).toStdString() << " " << State(4).toStdString() << " " << State(5).toStdString();
    for (const Expect& e : rows) {
        SCOPED_TRACE(e.state);
        EXPECT_EQ(State(e.row), e.state);
        if (std::string(e.state) == "正常") {
            EXPECT_TRUE(Live(e.row));
            EXPECT_NE(Value(e.row, 0), "-- mA");
        } else {
            EXPECT_EQ(Value(e.row, 0), "-- mA") << "never a number it did not read";
            EXPECT_EQ(Cell(e.row, CMonitorDlg::kLastGoodColumn), "--");
        }
    }
    EXPECT_EQ(Value(0, 7), "8 mA");
    EXPECT_EQ(Value(5, 0), "9 mA");
    // The state says what happened, its tooltip what to check.
    EXPECT_TRUE(Table()->item(1, CMonitorDlg::kStateColumn)->toolTip().contains("模块地址、波特率和校验位"));
    EXPECT_TRUE(Table()->item(0, CMonitorDlg::kStateColumn)->toolTip().isEmpty());

    // A failed state stays legible on a dark theme's grey, not only on black.
    const auto luminance = [](const QColor& c) {
        auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    QPalette dark = Table()->palette();
    dark.setColor(QPalette::Base, QColor(0x3d, 0x3d, 0x3d));
    dark.setColor(QPalette::Text, Qt::white);
    Table()->setPalette(dark);
    const QColor light = Table()->item(1, CMonitorDlg::kStateColumn)->foreground().color();
    ASSERT_TRUE(WaitUntil([&] { return Table()->item(1, CMonitorDlg::kStateColumn)->foreground().color() != light; },
                          5000));
    const double l = luminance(Table()->item(1, CMonitorDlg::kStateColumn)->foreground().color());
    EXPECT_GE((l + 0.05) / (luminance(QColor(0x3d, 0x3d, 0x3d)) + 0.05), 4.5);

    // Each fault is counted against its own module and the line.
    EXPECT_GE(Stats(2).noReply, 1u);
    EXPECT_GE(Stats(3).crcErrors, 1u);
    EXPECT_GE(Stats(4).exceptions, 1u);
    EXPECT_GE(Stats(6).wrongAddress, 1u);
    EXPECT_GE(Stats(1).good, 1u);
    // The line's figures are its modules' together.
    LineStatistics sum;
    for (std::uint8_t a : {1, 2, 3, 4, 6, 9}) {
        const LineStatistics m = Stats(a);
        sum.requests += m.requests;
        sum.good += m.good;
        sum.noReply += m.noReply;
        sum.crcErrors += m.crcErrors;
        sum.wrongAddress += m.wrongAddress;
        sum.exceptions += m.exceptions;
    }
    const LineStatistics line = dlg->Session().LineStats();
    EXPECT_EQ(line.requests, sum.requests);
    EXPECT_EQ(line.good, sum.good);
    EXPECT_EQ(line.noReply, sum.noReply);
    EXPECT_EQ(line.crcErrors, sum.crcErrors);
    EXPECT_EQ(line.wrongAddress, sum.wrongAddress);
    EXPECT_EQ(line.exceptions, sum.exceptions);
}

TEST_F(MonitorTest, AModuleThatFallsSilentIsGreyedWhileTheOthersGoOn)
{
    NullModem cable;
    ASSERT_TRUE(cable.Ready());
    cable.Mute(-1); // whole requests from the start
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--port", cable.b.path, "--module",
                                  "address=1,values=1,1,1,1,1,1,1,1", "--module", "address=2,values=2,2,2,2,2,2,2,2",
                                  "--module", "address=3,values=3,3,3,3,3,3,3,3"});
    ASSERT_FALSE(sim.Path().empty());
    dlg->AddModules({{1, 0, ""}, {2, 0, ""}, {3, 0, ""}});
    dlg->SetPort(cable.a.path, k9600, kEven);
    dlg->StartPolling();
    ASSERT_TRUE(WaitUntil([&] { return State(0) == "正常" && State(1) == "正常" && State(2) == "正常"; }, 10000))
        << dlg->Status().toStdString() << sim.Stderr();
    const QString lastGood = Cell(1, CMonitorDlg::kLastGoodColumn);

    cable.Mute(2);
    ASSERT_TRUE(WaitUntil([&] { return State(1) == "从机无应答"; }, 10000));
    const std::uint64_t answeredBefore = Stats(2).good;
    EXPECT_FALSE(Live(1)) << "its last reading is greyed, not shown as live";
    EXPECT_EQ(Value(1, 0), "2 mA") << "the last reading stays readable";
    EXPECT_EQ(Cell(1, CMonitorDlg::kLastGoodColumn), lastGood);

    // The others are read on, round after round, and stay live.
    const std::uint64_t before = Stats(3).good;
    ASSERT_TRUE(WaitUntil([&] { return Stats(3).good >= before + 2; }, 10000));
    EXPECT_TRUE(WaitUntil([&] { return State(0) == "正常" && State(2) == "正常" && Live(0) && Live(2); }, 5000));
    EXPECT_EQ(State(1), "从机无应答");
    EXPECT_FALSE(Live(1));
    EXPECT_EQ(Stats(2).good, answeredBefore) << "a muted module never answered";
    EXPECT_GE(Stats(2).noReply, 2u);

    cable.Mute(-1);
    ASSERT_TRUE(WaitUntil([&] { return State(1) == "正常"; }, 10000));
    EXPECT_TRUE(Live(1));
}

TEST_F(MonitorTest, ASlowLineStretchesThePeriodAndTheWindowSaysSo)
{
    dlg->AddModules({{1, 0, ""}, {2, 0, ""}, {3, 0, ""}, {4, 0, ""}});
    dlg->SetPort("/dev/null", k9600, kEven);
    EXPECT_EQ(dlg->PeriodText(), "9600 bps: 4 个模块需 0.5 s, 周期 1 s");
    dlg->SetPort("/dev/null", k1200, kEven);
    EXPECT_EQ(dlg->PeriodText(), "1200 bps: 4 个模块需 2.0 s, 周期延长到 2.0 s (线路读不完 1 s 一轮)");

    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--line-time", "--baud", "1200", "--module",
                                  "address=1,baud=1200", "--module", "address=2,baud=1200", "--module",
                                  "address=3,baud=1200", "--module", "address=4,baud=1200"});
    ASSERT_FALSE(sim.Path().empty());
    dlg->SetPort(sim.Path(), k1200, kEven);
    dlg->StartPolling();
    ASSERT_TRUE(WaitForRounds(2, 20000)) << dlg->Status().toStdString();
    // Four reads of 45 characters at 1200 baud cannot fit in a second.
    const auto period = dlg->Session().Schedule().LastPeriod();
    EXPECT_GT(period, PollSchedule::kMinPeriod);
    EXPECT_GE(period, 4 * (PollSchedule::ReadFloor(1200) - std::chrono::microseconds(32084)));
    const QRegularExpression said(QStringLiteral("^1200 bps: 4 个模块需 \\d\\.\\d s, 周期延长到 \\d\\.\\d s "
                                                  "\\(线路读不完 1 s 一轮\\); 实测周期 \\d\\.\\d\\d s$"));
    EXPECT_TRUE(said.match(dlg->PeriodText()).hasMatch()) << dlg->PeriodText().toStdString();
}

TEST_F(MonitorTest, TheRecordingHasEveryReadOnceWithItsModule)
{
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--module", "address=1,type=4V4I,values=1,2,3,4,5,6,7,8",
                                  "--module", "address=2,fault=silent", "--module", "address=3,values=wave"});
    ASSERT_FALSE(sim.Path().empty());
    dlg->AddModules({{1, 2, "柜A-1"}, {2, 0, "泵房, 东"}, {3, 0, ""}});
    const std::string path = dir.Path() + "/readings.csv";
    QString error;
    ASSERT_TRUE(dlg->StartRecording(QString::fromStdString(path), &error)) << error.toStdString();
    EXPECT_EQ(Item<QPushButton>(QStringLiteral("record"))->text(), "停止记录");
    dlg->SetPort(sim.Path(), k9600, kEven);
    dlg->StartPolling();
    ASSERT_TRUE(WaitForRounds(3));
    dlg->StopPolling();
    dlg->StopRecording();
    EXPECT_EQ(Item<QPushButton>(QStringLiteral("record"))->text(), "开始记录");

    const auto rows = CsvRows::Read(path);
    ASSERT_GE(rows.size(), 1u + 9u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"time", "module", "type", "AI0", "AI1", "AI2", "AI3", "AI4",
                                                 "AI5", "AI6", "AI7", "state"}));
    std::map<std::string, std::uint64_t> perModule;
    const QRegularExpression stamp(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$"));
    std::string previous;
    std::uint64_t good = 0; // rows of module 1 with its values
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto& r = rows[i];
        ASSERT_EQ(r.size(), 12u) << i;
        EXPECT_TRUE(stamp.match(QString::fromStdString(r[0])).hasMatch()) << r[0];
        EXPECT_GE(r[0], previous) << "rows in the order of the reads";
        previous = r[0];
        ++perModule[r[1]];
        if (r[1] == "1 柜A-1") {
            EXPECT_EQ(r[2], "4V4I");
            if (r[11] == "正常") {
                ++good;
                EXPECT_EQ(r[3], "1");
                EXPECT_EQ(r[10], "8");
            }
        } else if (r[1] == "2 泵房, 东") {
            EXPECT_EQ(r[3], "") << "no reply: no values";
            EXPECT_EQ(r[11], "从机无应答");
        } else {
            EXPECT_EQ(r[1], "3");
        }
    }
    // Every read once: as many rows as reads that ended, per module, and a reply that came
    // after its read had ended (a busy machine may make one late) a row of its own.
    EXPECT_EQ(perModule["1 柜A-1"], Ended(Stats(1)) + Stats(1).late);
    EXPECT_EQ(good, Stats(1).good);
    EXPECT_EQ(perModule["2 泵房, 东"], Ended(Stats(2)) + Stats(2).late);
    EXPECT_EQ(perModule["3"], Ended(Stats(3)) + Stats(3).late);
    EXPECT_GE(perModule["3"], 3u);
    EXPECT_EQ(perModule.size(), 3u);
}

TEST_F(MonitorTest, TheListIsSavedAsItChangesAndComesBackWithTheWindow)
{
    Add(7, 0, QStringLiteral("柜A-1"));
    Add(3, 2, QStringLiteral("泵房 2"));
    Add(12, 1, QString());
    // Changes made in the table are kept as well: a name typed over, a type chosen.
    Table()->item(2, CMonitorDlg::kNameColumn)->setText(QStringLiteral("入口, 东"));
    // A regularly late module's own deadline: a value outside 10–60000 ms is refused.
    Table()->item(2, CMonitorDlg::kTimeoutColumn)->setText(QStringLiteral("5"));
    EXPECT_TRUE(dlg->Status().contains(QStringLiteral("10–60000"))) << dlg->Status().toStdString();
    EXPECT_EQ(Cell(2, CMonitorDlg::kTimeoutColumn), "");
    Table()->item(2, CMonitorDlg::kTimeoutColumn)->setText(QStringLiteral("300"));
    Item<QComboBox>(QStringLiteral("type7"))->setCurrentIndex(1);
    Table()->selectRow(1);
    QTest::mouseClick(Item<QPushButton>(QStringLiteral("remove")), Qt::LeftButton);
    ASSERT_EQ(Table()->rowCount(), 2);

    dlg.reset();
    Open();
    ASSERT_EQ(Table()->rowCount(), 2) << dlg->Status().toStdString();
    EXPECT_EQ(Cell(0, CMonitorDlg::kAddressColumn), "7");
    EXPECT_EQ(Cell(0, CMonitorDlg::kNameColumn), "柜A-1");
    EXPECT_EQ(Item<QComboBox>(QStringLiteral("type7"))->currentIndex(), 1);
    EXPECT_EQ(Value(0, 0), "-- V") << "the type sets the units";
    EXPECT_EQ(Cell(1, CMonitorDlg::kAddressColumn), "12");
    EXPECT_EQ(Cell(1, CMonitorDlg::kNameColumn), "入口, 东");
    EXPECT_EQ(Cell(1, CMonitorDlg::kTimeoutColumn), "300");
    EXPECT_EQ(Cell(0, CMonitorDlg::kTimeoutColumn), "");
    EXPECT_EQ(dlg->Status(), "");

    // Export and import: a list made once serves another panel's window.
    const QString exported = QString::fromStdString(dir.Path() + "/panel.conf");
    ASSERT_TRUE(dlg->ExportList(exported));
    Add(20, 0, QStringLiteral("extra"));
    ASSERT_EQ(Table()->rowCount(), 3);
    ASSERT_TRUE(dlg->ImportList(exported));
    EXPECT_EQ(Table()->rowCount(), 2);
    EXPECT_EQ(dlg->Status(), QStringLiteral("已导入 2 个模块: %1").arg(exported));
}

TEST_F(MonitorTest, AListThatCannotBeReadIsNamedAndKeptAsideNeverFatal)
{
    dlg.reset();
    QDir().mkpath(QFileInfo(ListPath()).path());
    dir.File("config/dalvex/modules.conf", "3\t8I\tfine\n300\t8I\ttoo high\n");
    Open();
    EXPECT_EQ(Table()->rowCount(), 0);
    EXPECT_EQ(dlg->Status(), QStringLiteral("模块列表 %1 第2行: 地址\"300\"无效, 应为 1–255 的整数; 已忽略该文件, 列表为空")
                                 .arg(ListPath()));
    Add(4, 0, QString());
    EXPECT_TRUE(QFile::exists(ListPath() + ".bad")) << "the technician's file is not lost";
    EXPECT_TRUE(dlg->Status().contains("无法读取的原文件已改名为")) << dlg->Status().toStdString();

    // An import of a bad file leaves the list as it was and names the line.
    const QString bad = QString::fromStdString(dir.File("bad.conf", "# x\n5 9X\n"));
    QString error;
    EXPECT_FALSE(dlg->ImportList(bad, &error));
    EXPECT_EQ(Table()->rowCount(), 1);
    EXPECT_TRUE(dlg->Status().startsWith("导入失败, 列表未改变: 模块列表 ")) << dlg->Status().toStdString();
    EXPECT_TRUE(error.endsWith("第2行: 类型\"9X\"无效, 应为 8I、8V 或 4V4I")) << error.toStdString();
    EXPECT_FALSE(dlg->ImportList(bad + ".missing"));
    EXPECT_TRUE(dlg->Status().contains("找不到文件"));
}

TEST_F(MonitorTest, ThePortIsTakenOnlyWhilePollingAndGivenBackOnEveryEnd)
{
    // Nothing to poll, no port: said, and the port is never asked for.
    ClickPoll();
    EXPECT_EQ(dlg->Status(), "请先添加要监视的模块: 地址、类型和名称");
    dlg->AddModules({{1, 0, ""}});
    ClickPoll();
    EXPECT_EQ(dlg->Status(), "请输入串口名称, 例如 ttyUSB0");
    EXPECT_EQ(starting, 0);

    // A port that cannot be opened: named as the main window names it; the port goes back.
    dlg->SetPort("/nonexistent/ttyNothing", k9600, kEven);
    ClickPoll();
    EXPECT_FALSE(dlg->Polling());
    EXPECT_TRUE(dlg->Status().startsWith("Open /nonexistent/ttyNothing Error")) << dlg->Status().toStdString();
    EXPECT_EQ(starting, 1);
    EXPECT_EQ(ended, 1);

    // Closing the window while polling lets the port go.
    auto sim = std::make_unique<SimProcess>(KTQ_SIM_PATH, std::vector<std::string>{"--no-publish"});
    ASSERT_FALSE(sim->Path().empty());
    dlg->SetPort(sim->Path(), k9600, kEven);
    ClickPoll();
    ASSERT_TRUE(WaitForRounds(0));
    EXPECT_EQ(PortDiscovery::Probe(sim->Path()), PortDiscovery::State::Held);
    dlg->close();
    EXPECT_FALSE(dlg->Polling());
    EXPECT_EQ(ended, 2);
    EXPECT_EQ(PortDiscovery::Probe(sim->Path()), PortDiscovery::State::Free);

    // The adapter vanishes while polling: said once, polling ends, nothing spins.
    dlg->show();
    ClickPoll();
    ASSERT_TRUE(dlg->Polling());
    sim->Kill(SIGKILL);
    ASSERT_TRUE(WaitUntil([&] { return !dlg->Polling(); }, 5000));
    EXPECT_TRUE(dlg->Status().contains("已断开") || dlg->Status().contains("Error")) << dlg->Status().toStdString();
    EXPECT_EQ(ended, 3);
    EXPECT_EQ(Item<QPushButton>(QStringLiteral("poll"))->text(), "开始轮询");
    const double before = ProcessCpuSeconds();
    RunFor(500);
    EXPECT_LT(ProcessCpuSeconds() - before, 0.2);
}

TEST_F(MonitorTest, WatchAllInTheSearchPollsTheModulesFoundOnTheirLine)
{
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--module", "address=2,baud=19200,parity=odd,values=2,2,2,2,2,2,2,2",
                                  "--module", "address=5,baud=19200,parity=odd,values=5,5,5,5,5,5,5,5",
                                  "--module", "address=4,baud=9600,parity=even"});
    ASSERT_FALSE(sim.Path().empty());
    CSearchDlg search;
    search.SetPort(At(sim.Path()), k9600, kEven, 1);
    for (int b = 0; b < ModuleSearch::kBaudCount; ++b)
        search.findChild<QCheckBox*>(QStringLiteral("baud%1").arg(b))->setChecked(b == 3 || b == 4);
    search.findChild<QCheckBox*>(QStringLiteral("parity0"))->setChecked(false);
    search.findChild<QSpinBox*>(QStringLiteral("lastAddress"))->setValue(6);
    auto* watchAll = search.findChild<QPushButton*>(QStringLiteral("watchAll"));
    ASSERT_TRUE(watchAll);
    EXPECT_FALSE(watchAll->isEnabled()) << "nothing found yet";
    search.StartSearch();
    ASSERT_TRUE(WaitUntil([&] { return !search.Searching(); }, 60000));
    ASSERT_EQ(search.Found().size(), 3u) << search.Status().toStdString();
    EXPECT_TRUE(watchAll->isEnabled());

    QObject::connect(&search, &CSearchDlg::watchAllRequested, dlg.get(), &CMonitorDlg::WatchFound);
    // The rows' types go along: 8V as the main window says, but address 5 set to 4V4I.
    search.SetModuleType(1);
    dlg->SetModuleType(1);
    for (int row = 0; row < 3; ++row)
        if (search.Found()[static_cast<std::size_t>(row)].at.address == 5)
            search.ChooseRowType(row, 2);
    QTest::mouseClick(watchAll, Qt::LeftButton);
    ASSERT_TRUE(dlg->Polling()) << dlg->Status().toStdString();
    EXPECT_EQ(starting, 1);
    EXPECT_EQ(Item<QComboBox>(QStringLiteral("baud"))->currentText(), "19200");
    EXPECT_EQ(Item<QComboBox>(QStringLiteral("parity"))->currentText(), "Odd");
    ASSERT_EQ(Table()->rowCount(), 2);
    EXPECT_TRUE(dlg->Status().contains("另有 1 个模块的波特率或校验位不同")) << dlg->Status().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return State(0) == "正常" && State(1) == "正常"; }, 10000));
    EXPECT_EQ(Value(0, 0), "2 V");
    EXPECT_EQ(Value(1, 0), "5 V");
    EXPECT_EQ(Value(0, 4), "2 V");
    EXPECT_EQ(Value(1, 4), "5 mA") << "4V4I as its search row said";
}

} // namespace

// A row's menu asks for the loop check of its module, on this window's line; the window
// that does it is the main window's to open.
TEST_F(MonitorTest, ARowsMenuAsksForTheLoopCheckOfItsModule)
{
    Add(7, 0, QStringLiteral("柜A-1"));
    Add(3, 2, QStringLiteral("泵房 2"));
    dlg->SetPort("/dev/ttyUSB7", 4, 2);
    std::vector<QVariant> asked;
    QObject::connect(dlg.get(), &CMonitorDlg::loopCheckAsked,
                     [&](const QString& port, int baud, int parity, int address, int type) {
                         asked = {port, baud, parity, address, type};
                     });
    const QRect cell = Table()->visualItemRect(Table()->item(1, CMonitorDlg::kAddressColumn));
    emit Table()->customContextMenuRequested(cell.center());
    auto* menu = dlg->findChild<QMenu*>(QStringLiteral("rowMenu"));
    ASSERT_TRUE(menu);
    auto* loop = menu->findChild<QAction*>(QStringLiteral("loopCheck"));
    ASSERT_TRUE(loop);
    EXPECT_TRUE(loop->text().contains(QStringLiteral("(&K)"))) << "a mnemonic";
    loop->trigger();
    ASSERT_EQ(asked.size(), 5u);
    EXPECT_EQ(asked[0].toString(), QStringLiteral("/dev/ttyUSB7"));
    EXPECT_EQ(asked[1].toInt(), 4);
    EXPECT_EQ(asked[2].toInt(), 2);
    EXPECT_EQ(asked[3].toInt(), 3);
    EXPECT_EQ(asked[4].toInt(), 2);
    menu->close();
}
