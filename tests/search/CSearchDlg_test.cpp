// The search window and its session against the simulator's line model: modules at
// unknown addresses and settings are found, narrowing holds, cancel lets the port
// go at once, a vanished adapter ends the search, a missing port is named.

#include "DeadlineSlack.h"
#include "FactoryLine.h"
#include "ProcessStats.h"
#include "QtWait.h"
#include "search/CSearchDlg.h"
#include "serial/PortDiscovery.h"
#include "SimProcess.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A probe to a module's address is answered by the simulator, a process a loaded
// machine may hold up past the first-byte limit; each silent probe costs the same
// again, so the address ranges below stay short.
constexpr std::chrono::milliseconds kProbeSlack{200};

// Gives each test a fresh, visible search window and drives it through its widgets as a user
// would. A test starts a simulator, names its port with SetPort, usually limits the search with
// Narrow, clicks Start and waits; it then reads the table, the labels and the two signal counters.
class SearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dlg = std::make_unique<CSearchDlg>();
        dlg->show();
        QObject::connect(dlg.get(), &CSearchDlg::searchStarting, [this] { ++starting; });
        QObject::connect(dlg.get(), &CSearchDlg::searchEnded, [this] { ++ended; });
    }

    // Looks a widget up by object name and type. findChild gives null when either differs, and the
    // callers use the result unchecked, so the names here must match the window's.
    template <class T>
    T* Item(const char* name) const
    {
        return dlg->findChild<T*>(QString::fromLatin1(name));
    }
    // Only these line settings and addresses are tried.
    void Narrow(std::initializer_list<int> bauds, std::initializer_list<int> parities, int first,
                int last)
    {
        // The numbers are positions in the search's tables, not rates: 0, 3, 4 and 7 are 1200,
        // 9600, 19200 and 115200 baud, and parities 0, 1, 2 are none, even, odd. Each box is set
        // either way, so earlier choices do not linger.
        for (int b = 0; b < ModuleSearch::kBaudCount; ++b)
            Item<QCheckBox>(QStringLiteral("baud%1").arg(b).toLatin1())
                ->setChecked(std::find(bauds.begin(), bauds.end(), b) != bauds.end());
        for (int p = 0; p < ModuleSearch::kParityCount; ++p)
            Item<QCheckBox>(QStringLiteral("parity%1").arg(p).toLatin1())
                ->setChecked(std::find(parities.begin(), parities.end(), p) != parities.end());
        Item<QSpinBox>("firstAddress")->setValue(first);
        Item<QSpinBox>("lastAddress")->setValue(last);
    }
    void Start() { QTest::mouseClick(Item<QPushButton>("start"), Qt::LeftButton); }
    bool WaitForTheEnd(int ms = 60000)
    {
        // Any ending counts, be it success, cancelling or a lost port, so tests look at the status
        // afterwards.
        return WaitUntil([&] { return !dlg->Searching(); }, ms);
    }
    QString Cell(int row, int column) const
    {
        // A cell without an item reads as empty text, which fails a comparison instead of crashing
        // the test.
        const QTableWidgetItem* item = Item<QTableWidget>("results")->item(row, column);
        return item ? item->text() : QString();
    }

    std::unique_ptr<CSearchDlg> dlg;
    int starting = 0, ended = 0;
};

TEST_F(SearchTest, ModuleAtUnknownAddressAndSettingsIsFound)
{
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--module",
                                  "address=7,baud=19200,parity=odd,type=4V4I,values=1,2,3,4,5,6,7,8"});
    ASSERT_FALSE(sim.Path().empty());
    const DeadlineSlack slack(kProbeSlack);
    // Baud position 3 and parity 1 name 9600 Even as the likeliest place; the module sits
    // elsewhere, at 19200 Odd.
    dlg->SetPort(At(sim.Path()), 3, 1, 1);
    // Type 2 is 4V4I: columns 4 to 7 show volts and 8 to 11 milliamperes, hence "1 V" first and "8
    // mA" last.
    dlg->SetModuleType(2);
    Narrow({3, 4}, {0, 1, 2}, 5, 8);
    Start();
    EXPECT_TRUE(dlg->Searching());
    EXPECT_EQ(starting, 1);
    ASSERT_TRUE(WaitForTheEnd());
    EXPECT_EQ(ended, 1);
    ASSERT_EQ(dlg->Found().size(), 1u) << dlg->Status().toStdString();
    EXPECT_EQ(Cell(0, 0), "7");
    EXPECT_EQ(Cell(0, 1), "19200");
    EXPECT_EQ(Cell(0, 2), "Odd");
    EXPECT_EQ(Cell(0, 4), "1 V");
    EXPECT_EQ(Cell(0, 11), "8 mA");
    EXPECT_EQ(dlg->Status(), "搜索完成: 找到 1 个模块");
    // Two rates, three parities and addresses 5 to 8 make 24 steps; the bar must reach them all
    // although the module turns up earlier.
    EXPECT_EQ(Item<QProgressBar>("progress")->value(), 2 * 3 * 4);
    EXPECT_EQ(PortDiscovery::Probe(sim.Path()), PortDiscovery::State::Free) << "the port is let go";

    ModuleSearch::Found adopted;
    QObject::connect(dlg.get(), &CSearchDlg::adoptRequested,
                     [&](const ModuleSearch::Found& f) { adopted = f; });
    QTest::mouseClick(Item<QPushButton>("adopt"), Qt::LeftButton);
    EXPECT_EQ(adopted.at.address, 7);
    // The rate comes back as its position in the table, 4 for 19200, in the form SetPort takes.
    EXPECT_EQ(adopted.at.baud, 4);
    EXPECT_EQ(adopted.at.parity, 2);
}

// The modules use different settings, so the search must carry on with the remaining ones after
// its first find.
TEST_F(SearchTest, TwoModulesOnOneLineAreBothFound)
{
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--module", "address=3,baud=9600,parity=even",
                                  "--module", "address=4,baud=115200,parity=none"});
    ASSERT_FALSE(sim.Path().empty());
    const DeadlineSlack slack(kProbeSlack);
    dlg->SetPort(At(sim.Path()), 3, 1, 1);
    Narrow({3, 7}, {0, 1}, 1, 4);
    Start();
    ASSERT_TRUE(WaitForTheEnd());
    ASSERT_EQ(dlg->Found().size(), 2u) << dlg->Status().toStdString();
    // The factory setting comes before the rarer ones.
    EXPECT_EQ(Cell(0, 0), "3");
    EXPECT_EQ(Cell(0, 1), "9600");
    EXPECT_EQ(Cell(1, 0), "4");
    EXPECT_EQ(Cell(1, 1), "115200");
    EXPECT_EQ(Cell(1, 2), "Node");
}

// On a line paced like a real one, half duplex: replies that come after the next probe
// went out, or collide with it, still find their module, once, with its readings. (Every
// turnaround up to a careful probe's whole wait, and every address of a full range, are
// in ModuleSearch_test on a virtual line; here the same mechanism through the real
// worker and port, on narrow ranges.)
TEST_F(SearchTest, ModuleWithAnyTurnaroundIsFoundOnAPacedHalfDuplexLine)
{
    const int bauds[] = {0, 3, 7}; // 1200, 9600, 115200
    const int turnarounds[] = {0, 10, 50};
    const int addresses[] = {1, 6, 12};
    int n = 0;
    for (int baud : bauds)
        for (int turnaround : turnarounds) {
            // n advances with the inner loop, so each turnaround keeps its address at all three
            // rates: 0 ms with 1, 10 ms with 6, 50 ms with 12.
            const int address = addresses[n++ % 3];
            const std::string where = std::to_string(ModuleSearch::BaudRate(baud)) + " baud, " +
                                      std::to_string(turnaround) + " ms, address " + std::to_string(address);
            SimProcess sim(KTQ_SIM_PATH,
                           {"--no-publish", "--line-time", "--module",
                            "address=" + std::to_string(address) + ",baud=" +
                                std::to_string(ModuleSearch::BaudRate(baud)) + ",parity=odd,delay=" +
                                std::to_string(turnaround) + ",values=4,5,6,7,8,9,10,11"});
            ASSERT_FALSE(sim.Path().empty()) << where;
            dlg->SetPort(At(sim.Path()), 0, 0, 1); // no likeliest place among the settings tried
            Narrow({baud}, {2}, 1, 12);
            Start();
            ASSERT_TRUE(WaitForTheEnd()) << where;
            // A reply arriving while the next address is being probed must not add a second entry
            // under that address.
            ASSERT_EQ(dlg->Found().size(), 1u) << where << ": " << dlg->Status().toStdString();
            EXPECT_EQ(Cell(0, 0), QString::number(address)) << where;
            EXPECT_EQ(Cell(0, 1), QString::number(ModuleSearch::BaudRate(baud))) << where;
            EXPECT_EQ(Cell(0, 2), "Odd") << where;
            EXPECT_EQ(Cell(0, 4), "4 mA") << where;
            EXPECT_EQ(Cell(0, 11), "11 mA") << where;
            // Late or collided replies from a healthy module must not leave a damage notice
            // behind.
            EXPECT_TRUE(Item<QLabel>("notices")->text().isEmpty()) << where;
        }
}

TEST_F(SearchTest, NeighboursWithDifferentTurnaroundsAreBothFound)
{
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--line-time", "--module", "address=5,delay=10", "--module",
                                  "address=6,delay=50,values=1,2,3,4,5,6,7,8"});
    ASSERT_FALSE(sim.Path().empty());
    dlg->SetPort(At(sim.Path()), 0, 0, 1);
    Narrow({3}, {1}, 2, 12);
    Start();
    ASSERT_TRUE(WaitForTheEnd());
    ASSERT_EQ(dlg->Found().size(), 2u) << dlg->Status().toStdString();
    // The order of the two rows is left open. If row 0 is not module 5, row 1 is taken for it and
    // the next check proves that. The differing first readings, 4 mA and 1 mA, show that neither
    // module was given the other's values.
    const int five = Cell(0, 0) == "5" ? 0 : 1;
    EXPECT_EQ(Cell(five, 0), "5");
    EXPECT_EQ(Cell(five, 4), "4 mA");
    EXPECT_EQ(Cell(1 - five, 0), "6");
    EXPECT_EQ(Cell(1 - five, 4), "1 mA");
}

TEST_F(SearchTest, UnreadableSettingsAndDamagedRepliesAreListed)
{
    // Both modules at 9600 Even; at 19200 they answer all the same, as garbage.
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--line-time", "--mismatch", "garbage", "--module", "address=3",
                                  "--module", "address=4,fault=bad-crc"});
    ASSERT_FALSE(sim.Path().empty());
    dlg->SetPort(At(sim.Path()), 0, 0, 1);
    Narrow({3, 4}, {1}, 1, 5);
    Start();
    ASSERT_TRUE(WaitForTheEnd());
    // Module 4 answers with a bad checksum, so it is kept out of the results and appears in the
    // notices instead. The second notice stands for the whole 19200 Even setting, since garbage
    // names no address.
    ASSERT_EQ(dlg->Found().size(), 1u) << dlg->Status().toStdString();
    EXPECT_EQ(Cell(0, 0), "3");
    EXPECT_EQ(Item<QLabel>("notices")->text(), "地址 4 (9600 Even): 模块存在, 链路受损, 请检查接线和终端电阻\n"
                                               "19200 Even: 有设备应答但无法识别, 请检查接线和设备的通信设置");
}

TEST_F(SearchTest, CancelLetsThePortGoAtOnceAndShowsProgress)
{
    // Address 200 lies far into the range, and no Narrow is called, so the search is still busy
    // when it is cancelled.
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--address", "200"});
    ASSERT_FALSE(sim.Path().empty());
    dlg->SetPort(At(sim.Path()), 3, 1, 1);
    Start();
    ASSERT_TRUE(WaitUntil([&] { return Item<QProgressBar>("progress")->value() >= 3; }, 5000));
    EXPECT_TRUE(Item<QLabel>("trying")->text().startsWith("正在尝试: 9600 Even, 地址 "))
        << Item<QLabel>("trying")->text().toStdString();
    EXPECT_TRUE(dlg->Status().startsWith("已找到 0 个模块, 剩余约 ")) << dlg->Status().toStdString();
    EXPECT_FALSE(Item<QSpinBox>("firstAddress")->isEnabled());

    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(Item<QPushButton>("cancel"), Qt::LeftButton);
    // Nothing is waited for after the click: the search must be over and the port free by the time
    // the button's handler returns.
    EXPECT_FALSE(dlg->Searching());
    EXPECT_EQ(PortDiscovery::Probe(sim.Path()), PortDiscovery::State::Free);
    // The time is printed for information; no limit is checked.
    std::printf("[ cancel   ] port free after %lld ms\n", static_cast<long long>(clock.elapsed()));
    EXPECT_EQ(dlg->Status(), "搜索已取消");
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(Item<QSpinBox>("firstAddress")->isEnabled());
}

TEST_F(SearchTest, AdapterVanishingEndsTheSearchWithoutSpinning)
{
    auto sim = std::make_unique<SimProcess>(KTQ_SIM_PATH, std::vector<std::string>{"--no-publish"});
    ASSERT_FALSE(sim->Path().empty());
    const std::string path = sim->Path();
    dlg->SetPort(At(path), 0, 0, 100); // a setting where nothing answers comes first
    Start();
    ASSERT_TRUE(WaitUntil([&] { return Item<QProgressBar>("progress")->value() >= 1; }, 5000));
    // SIGKILL cannot be caught, so the simulator gets no chance to end the line in an orderly way,
    // much like an adapter being pulled out.
    sim->Kill(SIGKILL);
    ASSERT_TRUE(WaitForTheEnd(5000));
    EXPECT_TRUE(dlg->Status().contains("已断开") || dlg->Status().contains("Error"))
        << dlg->Status().toStdString();
    // A thread spinning on the dead port would burn about 0.5 s of processor time in these 500 ms;
    // the limit of 0.2 s leaves room for the window's own work.
    const double before = ProcessCpuSeconds();
    RunFor(500);
    EXPECT_LT(ProcessCpuSeconds() - before, 0.2);
}

TEST_F(SearchTest, PortThatCannotBeOpenedIsNamedAsOpeningNamesIt)
{
    dlg->SetPort(At("/nonexistent/ttyNothing"), 3, 1, 1);
    Start();
    EXPECT_FALSE(dlg->Searching());
    EXPECT_TRUE(dlg->Status().startsWith("Open /nonexistent/ttyNothing Error")) << dlg->Status().toStdString();
    EXPECT_TRUE(dlg->Status().endsWith(",请重新配置串口!"));
    EXPECT_EQ(starting, 1);
    // Even a failed open sends both signals, so whoever reacts to the start also hears of the end.
    EXPECT_EQ(ended, 1);

    // With no rate ticked there is no combination to try. The status must say so rather than
    // complain about /dev/null, which is no serial port.
    Narrow({}, {0}, 1, 10);
    dlg->SetPort(At("/dev/null"), 3, 1, 1);
    Start();
    EXPECT_TRUE(dlg->Status().startsWith("没有可搜索的设置")) << dlg->Status().toStdString();
}

} // namespace
