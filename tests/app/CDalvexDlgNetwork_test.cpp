// The main window on modules behind a gateway: ktq-sim's network sides and a standard
// Modbus server (pymodbus) on loopback. Query and polling with the traffic as it goes
// over TCP, the configuration passed through RTU over TCP and verified but refused over
// Modbus TCP, the search narrowed to addresses, a closed connection, bad endpoints.

#include "LoopbackPort.h"
#include "PymodbusSlave.h"
#include "QtWait.h"
#include "SimProcess.h"
#include "WindowFixture.h"

#include "res/DialogTemplates.h"
#include "search/CSearchDlg.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QStringList kSimValues = {"1", "2", "3", "4", "5", "6", "7", "8"};


class NetworkWindow : public WindowFixture<> {
protected:
    bool OpenAt(const std::string& endpoint, int address)
    {
        Choose(IDC_MODULE_ADDR, address - 1);
        return Open(endpoint);
    }
    bool ValuesShown(const QStringList& values = kSimValues)
    {
        return WaitUntil([&] { return AI() == values; }, 5000);
    }
};

// The gateway's serial side does not follow the module: moving M1 off it is asked first.
TEST_F(NetworkWindow, RtuOverTcpAsksBeforeMovingThePortOffTheGateway)
{
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--tcp", "0"});
    const std::string endpoint = sim.NextLine();
    ASSERT_FALSE(endpoint.empty());
    ASSERT_TRUE(OpenAt(endpoint, 1)) << Text(IDC_STATUS).toStdString();
    Choose(IDC_M1_BAUD, 4);   // 19200
    Choose(IDC_M1_PARITY, 2); // Odd
    answer = false;
    Click(IDC_CONFIGURE_SLAVE);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith("网关串口需同步改为 19200 Odd (M1): 网关串口仍为 9600 Even 时"))
        << questions[0].toStdString();
    EXPECT_EQ(Text(IDC_STATUS), "未发送配置");
    EXPECT_FALSE(dlg->ConfigChecking());
    EXPECT_EQ(sim.StderrLines("ktq-sim: address 1, M1"), 0) << sim.Stderr();
    Click(IDC_OPEN_PORT);
}

} // namespace

TEST_F(NetworkWindow, ModbusTcpQueryShowsTheMbapTrafficAndRefusesTheConfiguration)
{
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--address", "5", "--values", "1,2,3,4,5,6,7,8", "--modbus-tcp", "0"});
    const std::string endpoint = sim.NextLine();
    ASSERT_EQ(endpoint.rfind("modbus-tcp://127.0.0.1:", 0), 0u) << endpoint;
    ASSERT_TRUE(OpenAt(endpoint, 5)) << Text(IDC_STATUS).toStdString();
    EXPECT_EQ(Text(IDC_STATUS), "已连接" + QString::fromStdString(endpoint)) << "a gateway is connected to";

    Click(IDC_QUERY_SLAVE);
    ASSERT_TRUE(ValuesShown()) << AI().join(' ').toStdString();
    // Transaction 1: MBAP header, unit 5, the PDU; no CRC either way.
    EXPECT_EQ(Text(IDC_SEND_AREA).trimmed(), "00 01 00 00 00 06 05 04 00 00 00 10");
    EXPECT_TRUE(Text(IDC_RECEIVE_AREA).startsWith("00 01 00 00 00 23 05 04 20 ")) << Text(IDC_RECEIVE_AREA).toStdString();
    EXPECT_EQ(Text(IDC_RECEIVE_AREA).trimmed().split(' ').size(), 6 + 35);

    Click(IDC_POLLING);
    EXPECT_TRUE(WaitUntil([&] { return dlg->Statistics().good >= 3; }, 6000));

    // The configuration frame is no Modbus request: nothing goes to the gateway.
    Click(IDC_POLLING);
    Click(IDC_CONFIGURE_SLAVE);
    EXPECT_TRUE(Text(IDC_STATUS).contains("Modbus TCP")) << Text(IDC_STATUS).toStdString();
    EXPECT_FALSE(dlg->ConfigChecking());
    EXPECT_EQ(sim.StderrLines("ktq-sim: modbus-tcp://127.0.0.1"), 1) << sim.Stderr(); // "client connected" only

    // The gateway goes away: told, polling stops, the port is closed and stays chosen.
    Click(IDC_POLLING);
    sim.Stop();
    ASSERT_TRUE(WaitUntil([] { return !g_bComOpen; }, 5000));
    EXPECT_TRUE(Text(IDC_STATUS).contains(QString::fromStdString(endpoint))) << Text(IDC_STATUS).toStdString();
    EXPECT_FALSE(dlg->m_bPolling);
    EXPECT_EQ(AI(), QStringList(8, "0"));
}

TEST_F(NetworkWindow, RtuOverTcpConfiguresThroughTheGatewayAndVerifiesIt)
{
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--values", "1,2,3,4,5,6,7,8", "--tcp", "0"});
    const std::string endpoint = sim.NextLine();
    ASSERT_FALSE(endpoint.empty());
    // A bare HOST:PORT is RTU over TCP.
    ASSERT_TRUE(OpenAt(endpoint.substr(std::string("tcp://").size()), 1)) << Text(IDC_STATUS).toStdString();
    Click(IDC_QUERY_SLAVE);
    ASSERT_TRUE(ValuesShown());
    EXPECT_EQ(Text(IDC_SEND_AREA).trimmed(), "01 04 00 00 00 10 F1 C6");

    answer = true; // switch to where it answers
    dlg->SetLineCheck(false); // through a gateway the look waits out the network at every address
    Choose(IDC_LOCAL_ADDR, 6);
    Click(IDC_CONFIGURE_SLAVE);
    ASSERT_TRUE(WaitUntil([&] { return !dlg->ConfigChecking(); }, 10000));
    EXPECT_TRUE(Text(IDC_STATUS).startsWith("配置成功: 模块在地址 7")) << Text(IDC_STATUS).toStdString();
    EXPECT_TRUE(g_bComOpen);
    EXPECT_EQ(Combo(IDC_MODULE_ADDR)->currentIndex(), 6);
    Click(IDC_CLEAR_DATA);
    Click(IDC_QUERY_SLAVE);
    EXPECT_TRUE(ValuesShown());
}

TEST_F(NetworkWindow, TheSearchBehindAGatewayTriesAddressesOnly)
{
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--address", "4", "--modbus-tcp", "0"});
    const std::string endpoint = sim.NextLine();
    Type(IDC_PORT, QString::fromStdString(endpoint));
    Click(IDC_SEARCH);
    CSearchDlg* search = dlg->Search();
    ASSERT_NE(search, nullptr);
    int checked = 0;
    for (QCheckBox* box : search->findChildren<QCheckBox*>()) {
        EXPECT_FALSE(box->isEnabled());
        checked += box->isChecked();
    }
    EXPECT_EQ(checked, 2) << "one baud rate, one parity";
    search->findChild<QSpinBox*>("lastAddress")->setValue(6);
    QTest::mouseClick(search->findChild<QPushButton*>("start"), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !search->Searching(); }, 20000));
    ASSERT_EQ(search->Found().size(), 1u);
    EXPECT_EQ(search->Found().front().at.address, 4);
    search->close();
}

TEST_F(NetworkWindow, BadOrUnreachableEndpointsAreToldAndNothingOpens)
{
    const std::string closed = "127.0.0.1:" + std::to_string(FreeLoopbackPort());
    const struct {
        std::string endpoint;
        const char* says;
    } cases[] = {
        {"host:", "缺少端口号"},
        {"host:70000", "70000"},
        {"[::1", "]"},
        {"ftp://x", "ftp://"},
        {"tcp://" + std::string(3000, 'h') + ":502", "3000"},
        {"tcp://my gateway:502", "空格"},
        {closed, "拒绝连接"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Open(c.endpoint)) << c.endpoint;
        EXPECT_TRUE(Text(IDC_STATUS).contains(QString::fromUtf8(c.says))) << c.endpoint << ": " << Text(IDC_STATUS).toStdString();
        EXPECT_FALSE(Text(IDC_STATUS).contains("串口")) << "no serial port to reconfigure: " << Text(IDC_STATUS).toStdString();
    }
}

TEST_F(NetworkWindow, AStandardModbusServerIsReadOverBothFramings)
{
    if (!PymodbusSlave::Available())
        GTEST_SKIP() << "python3-pymodbus is not installed";
    for (const char* framer : {"socket", "rtu"}) {
        const int port = FreeLoopbackPort();
        PymodbusSlave server(PYMODBUS_TCP_SLAVE_PATH, "127.0.0.1:" + std::to_string(port) + ":" + framer, 9,
                             "4.5,20,12.345,-1.5,0.001,9.999,7,1000");
        ASSERT_TRUE(server.Ready());
        const std::string endpoint = (std::string(framer) == "socket" ? "modbus-tcp://127.0.0.1:" : "tcp://127.0.0.1:") +
                                     std::to_string(port);
        // The server may still be starting to listen.
        ASSERT_TRUE(WaitUntil([&] { return OpenAt(endpoint, 9); }, 5000)) << Text(IDC_STATUS).toStdString();
        Click(IDC_QUERY_SLAVE);
        EXPECT_TRUE(ValuesShown({"4.5", "20", "12.345", "-1.5", "0.001", "9.999", "7", "1000"}))
            << framer << ": " << AI().join(' ').toStdString();
        Click(IDC_OPEN_PORT);
        ASSERT_FALSE(g_bComOpen);
    }
}
