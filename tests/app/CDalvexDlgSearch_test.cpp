// The module search and the configuration check as the main window uses them, against
// the simulator's line model: the port lent and given back with polling, a found module
// adopted, where a configured module answers now and the switch to it, the ASCII warning.

#include "DeadlineSlack.h"
#include "HexBytes.h"
#include "QtWait.h"
#include "SimProcess.h"
#include "WindowFixture.h"

#include "monitor/CMonitorDlg.h"
#include "res/DialogTemplates.h"
#include "search/CSearchDlg.h"
#include "serial/PortDiscovery.h"
#include "trend/CTrendPlot.h"
#include "trend/CWaveformDlg.h"

#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class MainSearch : public WindowFixture<> {
protected:
    // A probe is answered by the simulator, a process a loaded machine may hold up
    // past the first-byte limit; each silent probe costs the slack again.
    const DeadlineSlack slack{std::chrono::milliseconds(200)};

    // An entry of the window menu by its text, wherever later entries put it.
    QAction* MenuEntry(const QString& text)
    {
        for (QAction* entry : dlg->GetSystemMenu(FALSE)->actions())
            if (entry->text() == text)
                return entry;
        return nullptr;
    }

    void Narrow(CSearchDlg* search, std::initializer_list<int> bauds, int last)
    {
        for (int b = 0; b < ModuleSearch::kBaudCount; ++b)
            search->findChild<QCheckBox*>(QStringLiteral("baud%1").arg(b))
                ->setChecked(std::find(bauds.begin(), bauds.end(), b) != bauds.end());
        search->findChild<QSpinBox*>("lastAddress")->setValue(last);
    }
    void ClickIn(QWidget* window, const char* name)
    {
        QTest::mouseClick(window->findChild<QPushButton*>(name), Qt::LeftButton);
    }
};

TEST_F(MainSearch, OpenPortIsLentWithPollingAndGivenBack)
{
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--module", "address=4,baud=19200,parity=odd"});
    ASSERT_FALSE(sim.Path().empty());
    ASSERT_TRUE(Open(sim.Path()));
    Click(IDC_POLLING);
    ASSERT_TRUE(dlg->m_bPolling);

    Click(IDC_SEARCH);
    CSearchDlg* search = dlg->Search();
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->isVisible());
    Narrow(search, {3, 4}, 6);
    ClickIn(search, "start");
    EXPECT_TRUE(dlg->PortLent());
    EXPECT_FALSE(g_bComOpen) << "the search has the port";
    Click(IDC_QUERY_SLAVE);
    EXPECT_EQ(boxes.size(), 1) << "commands wait while the port is lent";

    ASSERT_TRUE(WaitUntil([&] { return !search->Searching(); }, 60000));
    ASSERT_EQ(search->Found().size(), 1u);
    // Given back as it was: open at the same settings, polling on again.
    EXPECT_TRUE(g_bComOpen);
    EXPECT_FALSE(dlg->PortLent());
    EXPECT_TRUE(dlg->m_bPolling);
    EXPECT_TRUE(Item<QCheckBox>(IDC_POLLING)->isChecked());
    EXPECT_EQ(Combo(IDC_BAUD)->currentIndex(), 3);
    EXPECT_EQ(Text(IDC_STATUS), "搜索完成: 找到 1 个模块");

    // Adopting it: settings and address set, port open, values shown.
    ClickIn(search, "adopt");
    EXPECT_TRUE(g_bComOpen);
    EXPECT_EQ(Combo(IDC_BAUD)->currentIndex(), 4);
    EXPECT_EQ(Combo(IDC_PARITY)->currentIndex(), 2);
    EXPECT_EQ(Combo(IDC_MODULE_ADDR)->currentIndex(), 3);
    EXPECT_TRUE(WaitUntil([&] { return AI() != QStringList(8, "0"); }, 10000)) << AI().join(' ').toStdString();
}

TEST_F(MainSearch, ClosedPortIsOpenedForTheSearchOnlyAndCancelGivesItBack)
{
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--address", "200"});
    ASSERT_FALSE(sim.Path().empty());
    Type(IDC_PORT, QString::fromStdString(sim.Path()));
    Click(IDC_SEARCH);
    CSearchDlg* search = dlg->Search();
    ClickIn(search, "start");
    ASSERT_TRUE(WaitUntil([&] { return search->Found().empty() && search->Searching(); }, 1000));
    RunFor(300);
    ClickIn(search, "cancel");
    EXPECT_FALSE(search->Searching());
    EXPECT_FALSE(g_bComOpen) << "a closed port stays closed";
    EXPECT_EQ(PortDiscovery::Probe(sim.Path()), PortDiscovery::State::Free);
    EXPECT_EQ(Text(IDC_STATUS), "搜索已取消");
}

TEST_F(MainSearch, WindowMenuOpensTheSearch)
{
    Type(IDC_PORT, "ttyDalvexTyped");
    QAction* entry = MenuEntry("搜索模块(&S)...");
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    ASSERT_NE(dlg->Search(), nullptr);
    EXPECT_TRUE(dlg->Search()->isVisible());
    EXPECT_EQ(dlg->Search()->Port(), "ttyDalvexTyped");
}

TEST_F(MainSearch, WindowMenuOpensTheMonitorOnTheChosenPort)
{
    Type(IDC_PORT, "ttyDalvexTyped");
    QAction* entry = MenuEntry("多模块监视(&M)...");
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    ASSERT_NE(dlg->Monitor(), nullptr);
    EXPECT_TRUE(dlg->Monitor()->isVisible());
    EXPECT_FALSE(dlg->Monitor()->Polling());
}

// A module does not report its type: a found one is shown in the main window's type,
// marked as assumed, until its row is given its own; adopting it carries that type over.
TEST_F(MainSearch, EachFoundModuleIsReadInItsRowsTypeAndAdoptedWithIt)
{
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--module", "address=2,type=8V,values=1.25,2,3,4,5,6,7,8",
                                  "--module", "address=5,type=8I,values=4,20,12,4,4,4,4,4"});
    ASSERT_FALSE(sim.Path().empty());
    Type(IDC_PORT, QString::fromStdString(sim.Path()));
    Click(IDC_SEARCH);
    CSearchDlg* search = dlg->Search();
    Narrow(search, {3}, 6);
    ClickIn(search, "start");
    ASSERT_TRUE(WaitUntil([&] { return !search->Searching(); }, 20000));
    ASSERT_EQ(search->Found().size(), 2u);
    auto* table = search->findChild<QTableWidget*>("results");
    auto type = [&](int row) { return qobject_cast<QComboBox*>(table->cellWidget(row, 3)); };
    auto ai0 = [&](int row) { return table->item(row, 4)->text(); };
    const int v = search->Found()[0].at.address == 2 ? 0 : 1; // the KTQ-8V's row
    ASSERT_NE(type(v), nullptr);
    EXPECT_EQ(type(v)->currentText(), "KTQ-8I (假定)");
    EXPECT_EQ(ai0(v), "1.25 mA");

    type(v)->setCurrentIndex(1);
    emit type(v)->activated(1);
    EXPECT_EQ(type(v)->currentText(), "KTQ-8V");
    EXPECT_EQ(ai0(v), "1.25 V");
    // The main window's type still stands for the row nobody chose a type for.
    Choose(IDC_TYPE, 2);
    emit Combo(IDC_TYPE)->activated(2);
    Click(IDC_SEARCH);
    EXPECT_EQ(type(1 - v)->currentText(), "KTQ-4V4I (假定)");
    EXPECT_EQ(table->item(1 - v, 11)->text(), "4 mA");
    EXPECT_EQ(ai0(v), "1.25 V");

    table->selectRow(v);
    ClickIn(search, "adopt");
    EXPECT_EQ(Combo(IDC_TYPE)->currentIndex(), 1);
    EXPECT_EQ(Text(IDC_UNIT_LEFT), "单位: V");
    EXPECT_EQ(Combo(IDC_MODULE_ADDR)->currentIndex(), 1);
    EXPECT_TRUE(WaitUntil([&] { return Text(IDC_AI0) == "1.25"; }, 3000)) << AI().join(' ').toStdString();
    EXPECT_EQ(dlg->Waveform()->Plot()->AxisUnit(0), "V");
    Click(IDC_OPEN_PORT);
}

// --- where a configured module answers ---------------------------------------------------------

struct CheckCase {
    const char* name;
    std::vector<std::string> simArgs;
    int m1Baud, m1Parity, m2Baud, m2Parity;
    bool adopt;                 // the answer to the offered switch
    const char* status;         // how the status line starts after the check
    int baudAfter, parityAfter, addressAfter; // the port's settings at the end
};

class MainConfigCheck : public WindowFixture<>, public ::testing::WithParamInterface<CheckCase> {
protected:
    const DeadlineSlack slack{std::chrono::milliseconds(300)}; // as in MainSearch
};

TEST_P(MainConfigCheck, SaysWhereAndEndsAtTheChosenSettings)
{
    const CheckCase& c = GetParam();
    std::vector<std::string> args{"--no-publish"};
    args.insert(args.end(), c.simArgs.begin(), c.simArgs.end());
    SimProcess sim(KTQ_SIM_PATH, args);
    ASSERT_FALSE(sim.Path().empty());
    ASSERT_TRUE(Open(sim.Path()));
    dlg->SetLineCheck(false); // the look at the line: MainLineCheck
    Click(IDC_POLLING);
    Choose(IDC_LOCAL_ADDR, 4); // address 5
    Choose(IDC_M1_BAUD, c.m1Baud);
    Choose(IDC_M1_PARITY, c.m1Parity);
    Choose(IDC_M2_BAUD, c.m2Baud);
    Choose(IDC_M2_PARITY, c.m2Parity);
    answer = c.adopt;
    Click(IDC_CONFIGURE_SLAVE);
    EXPECT_TRUE(dlg->ConfigChecking());
    ASSERT_TRUE(WaitUntil([&] { return !dlg->ConfigChecking() && !dlg->PortLent(); }, 15000));
    EXPECT_TRUE(Text(IDC_STATUS).startsWith(c.status)) << Text(IDC_STATUS).toStdString();
    EXPECT_TRUE(g_bComOpen);
    EXPECT_TRUE(dlg->m_bPolling) << "polling resumes";
    EXPECT_EQ(Combo(IDC_BAUD)->currentIndex(), c.baudAfter);
    EXPECT_EQ(Combo(IDC_PARITY)->currentIndex(), c.parityAfter);
    EXPECT_EQ(Combo(IDC_MODULE_ADDR)->currentIndex() + 1, c.addressAfter);
    if (c.adopt) {
        // Reopened where the module is: the next reading is good.
        EXPECT_TRUE(WaitUntil([&] { return AI() != QStringList(8, "0"); }, 10000));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sim, MainConfigCheck,
    ::testing::Values(
        CheckCase{"MovedToM1Adopted", {}, 4, 2, 3, 1, true, "配置成功: 模块在地址 5 应答 (19200, Odd, M1), 已切换到该设置", 4, 2, 5},
        CheckCase{"MovedToM1Kept", {}, 4, 2, 3, 1, false, "配置成功: 模块在地址 5 应答 (19200, Odd, M1)", 3, 1, 1},
        CheckCase{"MovedToM2", {"--port-side", "M2"}, 4, 2, 5, 0, true, "配置成功: 模块在地址 5 应答 (38400, Node, M2)", 5, 0, 5},
        CheckCase{"Ignored", {"--fault", "ignore-config"}, 4, 2, 3, 1, true,
                  "配置帧已发送, 但模块未在新设置下应答: 模块仍在原设置下应答", 3, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The frame reaches every module that hears it: the window asks the line first, sends
// only to a module alone at "模块地址", and otherwise asks, 取消 by default.
struct LookCase {
    const char* name;
    std::vector<std::string> simArgs;
    int choice;          // the answer to the box, -1 for 取消, when there is one
    const char* box;     // how the box begins; empty: no box
    bool sent;           // the frame reached the line
    const char* status;  // how the status begins
};

class MainLineCheck : public WindowFixture<>, public ::testing::WithParamInterface<LookCase> {
protected:
    // Every one of the 255 probes waits the slack again; a late reply still counts for
    // the address it names.
    const DeadlineSlack slack{std::chrono::milliseconds(20)};
};

TEST_P(MainLineCheck, SendsOnlyToTheModuleAloneOrWhenTold)
{
    const LookCase& c = GetParam();
    std::vector<std::string> args{"--no-publish"};
    args.insert(args.end(), c.simArgs.begin(), c.simArgs.end());
    SimProcess sim(KTQ_SIM_PATH, args);
    ASSERT_FALSE(sim.Path().empty());
    ASSERT_TRUE(Open(sim.Path()));
    Choose(IDC_MODULE_ADDR, 1); // address 2
    Choose(IDC_LOCAL_ADDR, 9);  // to become 10
    choice = c.choice;
    Click(IDC_CONFIGURE_SLAVE);
    EXPECT_EQ(Text(IDC_STATUS), "正在检查线路上有哪些模块...");
    ASSERT_TRUE(WaitUntil([&] { return !dlg->ConfigChecking() && !dlg->PortLent(); }, 30000));
    if (*c.box) {
        ASSERT_EQ(choices.size(), 1);
        EXPECT_TRUE(choices[0].startsWith(QString::fromUtf8(c.box))) << choices[0].toStdString();
    } else {
        EXPECT_TRUE(choices.isEmpty()) << choices.join("|").toStdString();
    }
    EXPECT_TRUE(Text(IDC_STATUS).startsWith(QString::fromUtf8(c.status))) << Text(IDC_STATUS).toStdString();
    const bool sent = sim.Stderr().find("address 10, M1") != std::string::npos;
    EXPECT_EQ(sent, c.sent) << sim.Stderr();
    EXPECT_TRUE(g_bComOpen) << "the port is given back";
}

INSTANTIATE_TEST_SUITE_P(
    Sim, MainLineCheck,
    ::testing::Values(
        LookCase{"Alone", {"--address", "2"}, -1, "", true, "配置成功: 模块在地址 10 应答"},
        // The exact counts and texts: LineCheck_test. A loaded machine may let a reply
        // come too late to count; the box comes all the same.
        LookCase{"ThreeCancelled",
                 {"--module", "address=1", "--module", "address=2", "--module", "address=3"}, -1,
                 "线路上有", false, "未发送配置: 线路上有"},
        LookCase{"ThreeAllConfigured",
                 {"--module", "address=1", "--module", "address=2", "--module", "address=3"}, 0,
                 "线路上有", true, "配置"},
        LookCase{"AnotherAddress", {"--address", "5"}, -1,
                 "模块地址 2 无应答, 线路上应答的是地址 5 (9600 Even)", false, "未发送配置: 模块地址 2 无应答"},
        LookCase{"NoneCancelled", {"--fault", "silent"}, -1, "线路上没有模块应答 (9600 Even, 地址 1–255)", false,
                 "未发送配置: 线路上没有模块应答"},
        LookCase{"NoneSentAnyway", {"--fault", "silent"}, 0, "线路上没有模块应答", true,
                 "配置帧已发送, 但模块未在新设置下应答"}),
    [](const auto& info) { return std::string(info.param.name); });

// "不再检查": sent at once from then on, while the program runs.
TEST_F(MainLineCheck, DoNotCheckAgainIsKept)
{
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--fault", "silent"});
    ASSERT_FALSE(sim.Path().empty());
    ASSERT_TRUE(Open(sim.Path()));
    choice = 1;
    Click(IDC_CONFIGURE_SLAVE);
    ASSERT_TRUE(WaitUntil([&] { return !dlg->ConfigChecking() && !dlg->PortLent(); }, 30000));
    EXPECT_EQ(offered, QStringList({"仍要发送", "不再检查"}));
    EXPECT_FALSE(dlg->LineCheckOn());
    choices.clear();
    Click(IDC_CONFIGURE_SLAVE);
    EXPECT_EQ(Text(IDC_STATUS), "配置帧已发送, 正在检查...") << "no look, no box";
    EXPECT_TRUE(choices.isEmpty());
    ASSERT_TRUE(WaitUntil([&] { return !dlg->ConfigChecking() && !dlg->PortLent(); }, 30000));
}

TEST_F(MainConfigCheck, AsciiIsConfirmedFirstAndAClosedPortSendsNothing)
{
    // Port closed: nothing sent, nothing checked.
    Click(IDC_CONFIGURE_SLAVE);
    EXPECT_EQ(boxes, QStringList({"检查串口是否打开"}));
    EXPECT_FALSE(dlg->ConfigChecking());

    SimProcess sim(KTQ_SIM_PATH, {"--no-publish"});
    ASSERT_FALSE(sim.Path().empty());
    ASSERT_TRUE(Open(sim.Path()));
    Choose(IDC_M1_MODE, 0); // ASCII
    answer = false;
    dlg->m_strSendArea.clear();
    dlg->UpdateData(FALSE);
    Click(IDC_CONFIGURE_SLAVE);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith("M1将设为ASCII模式")) << questions[0].toStdString();
    EXPECT_EQ(Text(IDC_STATUS), "未发送配置");
    EXPECT_FALSE(dlg->ConfigChecking());
    EXPECT_EQ(Text(IDC_SEND_AREA), "") << "no frame was made";
}

} // namespace
