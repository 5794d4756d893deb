// Readings that never lie, through the real main window with the test playing the
// module on a pseudo-terminal: a module that goes quiet, answers late, answers
// with an exception, or is preceded by stray bytes; the line statistics.

#include "FaultSupport.h"

#include "res/DialogTemplates.h"
#include "trend/CSampleHistory.h"
#include "trend/CWaveformDlg.h"

#include <QCheckBox>

#include <optional>

namespace {

const std::vector<std::uint8_t> kRequest = Bytes("01 04 00 00 00 10 F1 C6");
const std::string kWrongAddressReply =
    "02 04 20 40 80 00 00 41 A0 00 00 41 45 85 1F 40 80 C4 9C 41 1F FB E7 00*12 F9 31";

class ReadingsTest : public FaultFixture {
protected:
    // The test plays the module, and a loaded machine may hold it up past a reply's
    // deadline; none of these tests is about where the deadline lies.
    const DeadlineSlack slack;

    // One query from the button; the module's answer, if any, follows at once.
    void Query(Pty& pty, const std::vector<std::uint8_t>& answer = {})
    {
        Click(IDC_QUERY_SLAVE);
        ASSERT_EQ(pty.Read(8), kRequest);
        if (!answer.empty()) {
            ASSERT_TRUE(pty.Write(answer));
        }
    }
    // The next request from the polling timer, while the window takes its events.
    std::vector<std::uint8_t> NextPolledRequest(Pty& pty)
    {
        std::vector<std::uint8_t> got;
        WaitUntil([&] {
            const auto more = pty.Read(8 - got.size(), 0);
            got.insert(got.end(), more.begin(), more.end());
            return got.size() == 8;
        }, 5000);
        return got;
    }
    bool LastTrendPointIsAGap() const
    {
        const CSampleHistory& h = dlg->Waveform()->History();
        return h.Size() > 0 && h.IsGapAt(h.Size() - 1);
    }
};

TEST_F(ReadingsTest, QuietModuleWhilePollingIsToldAndItsReadingGoes)
{
    Pty pty;
    ASSERT_TRUE(Open(pty.path));
    Query(pty, Bytes(kGoodReply));
    ASSERT_TRUE(WaitUntil([&] { return AI() == kGoodValues; }));

    Click(IDC_POLLING); // polling on; the module stays silent from now on
    ASSERT_EQ(NextPolledRequest(pty), kRequest);
    ASSERT_TRUE(WaitUntil([&] { return Text(IDC_STATUS).startsWith("从机无应答"); }, 5000));
    EXPECT_EQ(Text(IDC_STATUS), "从机无应答 (地址 1, 9600 Even)");
    EXPECT_EQ(AI(), QStringList(8, "0"));
    EXPECT_TRUE(LastTrendPointIsAGap());

    // Polling goes on, and the first good reply afterwards is shown as usual.
    ASSERT_EQ(NextPolledRequest(pty), kRequest);
    ASSERT_TRUE(pty.Write(Bytes(kGoodReply)));
    EXPECT_TRUE(WaitUntil([&] { return AI() == kGoodValues; }));
    EXPECT_TRUE(dlg->m_bPolling);
    EXPECT_GE(dlg->Statistics().noReply, 1u);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(ReadingsTest, NoReplyNamesTheAddressAndLineTried)
{
    Pty pty;
    Choose(IDC_BAUD, 7);  // 115200
    Choose(IDC_PARITY, 2);  // Odd
    Choose(IDC_MODULE_ADDR, 4);  // address 5
    ASSERT_TRUE(Open(pty.path));
    Click(IDC_QUERY_SLAVE);
    ASSERT_EQ(pty.Read(8).size(), 8u);
    EXPECT_TRUE(WaitUntil([&] { return Text(IDC_STATUS).startsWith("从机无应答"); }, 5000));
    EXPECT_EQ(Text(IDC_STATUS).section('\n', 0, 0), "从机无应答 (地址 5, 115200 Odd)");
}

TEST_F(ReadingsTest, ExceptionReplyShowsItsCode)
{
    Pty pty;
    ASSERT_TRUE(Open(pty.path));
    Deliver(Bytes(kGoodReply)); // values on show, so that zeros are a change
    Query(pty, Bytes("01 84 02 C2 C1"));
    ASSERT_TRUE(WaitUntil([&] { return Text(IDC_STATUS).startsWith("返回异常码2!"); }))
        << Text(IDC_STATUS).toStdString();
    EXPECT_EQ(AI(), QStringList(8, "0"));
    EXPECT_TRUE(Text(IDC_RECEIVE_AREA).endsWith("01 84 02 c2 c1 "));
    EXPECT_EQ(dlg->Statistics().exceptions, 1u);
}

TEST_F(ReadingsTest, StrayByteBeforeAQueryDoesNotSpoilItsReply)
{
    Pty pty;
    ASSERT_TRUE(Open(pty.path));
    ASSERT_TRUE(pty.Write({0xFF})); // an RS-485 adapter switching direction
    Query(pty, Bytes(kGoodReply));
    ASSERT_TRUE(WaitUntil([&] { return AI() == kGoodValues; })) << AI().join(' ').toStdString();
    EXPECT_TRUE(Text(IDC_RECEIVE_AREA).startsWith("ff 01 04 20")) << Text(IDC_RECEIVE_AREA).toStdString();
    EXPECT_EQ(dlg->Statistics().good, 1u);
    EXPECT_EQ(dlg->Statistics().otherBad, 0u);
}

TEST_F(ReadingsTest, LateReplyIsShownButNotTakenAndTheNextOneIs)
{
    Pty pty;
    ASSERT_TRUE(Open(pty.path));
    Query(pty);
    ASSERT_TRUE(WaitUntil([&] { return Text(IDC_STATUS).startsWith("从机无应答"); }, 5000));
    ASSERT_TRUE(pty.Write(Bytes(kGoodReply))); // after its deadline
    ASSERT_TRUE(WaitUntil([&] { return Text(IDC_RECEIVE_AREA).size() >= 111; }));
    EXPECT_EQ(AI(), QStringList(8, "0")) << "a reply past its deadline is no reading";

    Query(pty, Bytes(kGoodReply));
    EXPECT_TRUE(WaitUntil([&] { return AI() == kGoodValues; }));
}

// Each outcome counted once, shown under the status line, reset by the button and
// by opening the port.
TEST_F(ReadingsTest, StatisticsCountEachOutcomeOnce)
{
    Pty pty;
    ASSERT_TRUE(Open(pty.path));
    auto corrupted = Bytes(kGoodReply);
    corrupted[10] ^= 0x01;
    const std::vector<std::vector<std::uint8_t>> answers = {
        Bytes(kGoodReply), {}, corrupted, Bytes(kWrongAddressReply), Bytes("01 84 02 C2 C1"),
        Bytes("01 04 20 40 80 00 00 41"), // cut short: neither CRC nor address is wrong
    };
    for (const auto& answer : answers) {
        ASSERT_TRUE(AllRequestsEnded(dlg->Statistics())) << "an earlier request is still open";
        Query(pty, answer);
        ASSERT_TRUE(WaitUntil([&] { return AllRequestsEnded(dlg->Statistics()); }, 5000));
    }
    const LineStatistics& s = dlg->Statistics();
    EXPECT_EQ(s.requests, 6u);
    EXPECT_EQ(s.good, 1u);
    EXPECT_EQ(s.noReply, 1u);
    EXPECT_EQ(s.crcErrors, 1u);
    EXPECT_EQ(s.wrongAddress, 1u);
    EXPECT_EQ(s.exceptions, 1u);
    EXPECT_EQ(s.otherBad, 1u);
    EXPECT_GE(s.lastRoundTrip.count(), 0);
    EXPECT_TRUE(Text(IDC_LINE_STATS).startsWith("请求6 正常1 无应答1 迟到0 CRC错1 地址错1 异常码1 其他1 往返"))
        << Text(IDC_LINE_STATS).toStdString();

    Click(IDC_RESET_STATS);
    EXPECT_EQ(Text(IDC_LINE_STATS), "请求0 正常0 无应答0 迟到0 CRC错0 地址错0 异常码0 其他0 往返-");
    Query(pty, Bytes(kGoodReply));
    ASSERT_TRUE(WaitUntil([&] { return dlg->Statistics().good == 1; }));
    Click(IDC_OPEN_PORT);
    ASSERT_TRUE(Open(pty.path));
    EXPECT_EQ(dlg->Statistics().requests, 0u) << "counted per open port";
}

TEST_F(ReadingsTest, ConfigurationFrameAwaitsNoReply)
{
    Pty pty;
    ASSERT_TRUE(Open(pty.path));
    dlg->SetLineCheck(false); // the frame, not the look at the line before it
    Click(IDC_CONFIGURE_SLAVE);
    ASSERT_EQ(pty.Read(30).size(), 30u);
    // Any wait for a reply would have ended long before the check's first read.
    ASSERT_EQ(Collect(pty, 8, 10000).size(), 8u) << "the check never read";
    EXPECT_TRUE(Text(IDC_STATUS).startsWith("配置帧已发送, 正在检查...")) << Text(IDC_STATUS).toStdString();
    EXPECT_EQ(dlg->Statistics().requests, 0u);
    EXPECT_EQ(dlg->Statistics().noReply, 0u);
}

// --- the simulator's late, exceptional and noisy modules --------------------------------------

struct SimCase {
    const char* name;
    std::vector<std::string> args;
    QString status;    // how the status line starts after each query
    QStringList shown; // the values after each query
    int bytes;         // on show once all that a query brings has come
    bool lateOnPurpose; // a reply past its deadline is the case: no slack
};

class SimReadingsTest : public FaultFixture, public ::testing::WithParamInterface<SimCase> {};

// Every query in a row meets the same outcome: nothing left over from the one
// before (a late reply, a stray byte) changes what the next one shows.
TEST_P(SimReadingsTest, EachQueryShowsItsOwnOutcome)
{
#ifndef KTQ_SIM_PATH
    GTEST_SKIP() << "ktq-sim is not built";
#else
    const SimCase& c = GetParam();
    std::vector<std::string> args{"--no-publish", "--values", "4,20,12.345,4.024,9.999,0,0,0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SimProcess sim(KTQ_SIM_PATH, args);
    ASSERT_FALSE(sim.Path().empty());
    ASSERT_TRUE(Open(sim.Path()));
    std::optional<DeadlineSlack> slack;
    if (!c.lateOnPurpose)
        slack.emplace();
    auto shownBytes = [&] { return Text(IDC_RECEIVE_AREA).split(' ', Qt::SkipEmptyParts).size(); };
    int joined = 0;
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        Deliver(Bytes(kWrongAddressReply)); // a failed check, so that any change shows
        dlg->SetStatus("before");
        Click(IDC_CLEAR_DATA);
        const std::uint64_t ended = EndedRequests(dlg->Statistics());
        const int deliveries = dlg->deliveries;
        Click(IDC_QUERY_SLAVE);
        // Whatever this query brings (a late reply, a stray byte behind the reply)
        // is on show before the next one goes out.
        ASSERT_TRUE(WaitUntil([&] { return EndedRequests(dlg->Statistics()) > ended && shownBytes() >= c.bytes; },
                              10000))
            << Text(IDC_RECEIVE_AREA).toStdString();
        // A stray byte that arrives a few milliseconds behind a reply is part of it
        // when the worker reads both at once, as it may on a loaded machine; that
        // reply fails its check as any longer one does. Ask again.
        if (shownBytes() > 37 && dlg->deliveries == deliveries + 1 && ++joined < 5) {
            --k;
            continue;
        }
        EXPECT_TRUE(WaitUntil([&] { return Text(IDC_STATUS).startsWith(c.status) && AI() == c.shown; }, 5000))
            << Text(IDC_STATUS).toStdString() << " / " << AI().join(' ').toStdString();
    }
    EXPECT_TRUE(boxes.isEmpty());
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Sim, SimReadingsTest,
    ::testing::Values(
        SimCase{"Exception", {"--fault", "exception"}, "返回异常码4!", QStringList(8, "0"), 5, false},
        SimCase{"LateReply", {"--delay", "300"}, "从机无应答 (地址 1, 9600 Even)", QStringList(8, "0"), 37, true},
        SimCase{"StrayBytes", {"--fault", "stray"}, "查询从机数据···", kGoodValues, 38, false},
        SimCase{"OtherLineSettings", {"--baud", "19200"}, "从机无应答 (地址 1, 9600 Even)",
                QStringList(8, "0"), 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
