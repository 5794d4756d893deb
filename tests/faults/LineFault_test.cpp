// Troubles on a working line, met through the real main window: a flood of
// garbage at full speed, a reply that trickles in, and the simulator's faulty
// replies (wrong address, bad CRC, garbage, pieces, values that are no numbers).

#include "FaultSupport.h"

#include <atomic>
#include <thread>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// The longest texts the traffic view may hold: 1000 characters before a delivery
// of at most 100 bytes shown as "xx " each; 50000 before one sent-data line.
constexpr int kReceiveCap = 1000 + 3 * 100;
constexpr int kStatusCap = 50000 + 64;

int FloodSeconds()
{
    const char* longTests = std::getenv("DALVEX_LONG_TESTS");
    return longTests && std::string(longTests) == "1" ? 60 : 5;
}

using LineFaultTest = FaultFixture;

// Random bytes as fast as the line takes them, while polling runs: the texts keep
// within their caps, the window keeps taking events, and once the line is quiet
// again good replies are shown.
TEST_F(LineFaultTest, FloodOfGarbage)
{
    Pty pty;
    ASSERT_TRUE(Open(pty.path));
    Click(IDC_POLLING); // polling on: the status gets its sent-data lines as well
    const long rssBefore = ResidentKiB();

    std::atomic<bool> stop{false};
    std::atomic<long long> written{0};
    ASSERT_EQ(::fcntl(pty.master, F_SETFL, ::fcntl(pty.master, F_GETFL) | O_NONBLOCK), 0);
    std::thread flood([&] {
        std::uint32_t seed = 0x2545F491u;
        std::uint8_t block[4096];
        while (!stop.load()) {
            for (auto& b : block) {
                seed ^= seed << 13;
                seed ^= seed >> 17;
                seed ^= seed << 5;
                b = static_cast<std::uint8_t>(seed >> 24);
            }
            pollfd p{pty.master, POLLOUT, 0};
            if (::poll(&p, 1, 50) > 0) {
                const ssize_t n = ::write(pty.master, block, sizeof block);
                if (n > 0)
                    written += n;
            }
            // What the window sends would otherwise fill the other direction.
            std::uint8_t sink[256];
            while (::read(pty.master, sink, sizeof sink) > 0) {
            }
        }
    });

    int ticks = 0;
    int longestReceive = 0, longestStatus = 0, longestMember = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        ++ticks;
        longestReceive = std::max<int>(longestReceive, Text(IDC_RECEIVE_AREA).size());
        longestStatus = std::max<int>(longestStatus, Text(IDC_STATUS).size());
        longestMember = std::max<int>(longestMember, dlg->m_strReceiveArea.size());
    });
    sampler.start(20);
    const int seconds = FloodSeconds();
    RunFor(seconds * 1000);
    sampler.stop();
    stop = true;
    flood.join();
    const long rssAfter = ResidentKiB();

    EXPECT_GT(written.load(), 10000) << "the flood did not get going";
    EXPECT_GT(dlg->deliveries, 10);
    EXPECT_LE(longestReceive, kReceiveCap);
    EXPECT_LE(longestMember, kReceiveCap);
    EXPECT_LE(longestStatus, kStatusCap);
    // A window starved by the flood never gets to its timers; how often it does on
    // a quiet machine is a figure for a benchmark, not for a loaded test run.
    EXPECT_GT(ticks, 0) << "the window stopped taking events";
    if (!kAddressSanitizer) { // its quarantine holds freed memory on purpose
        EXPECT_LT(rssAfter - rssBefore, 32 * 1024) << rssBefore << " KiB -> " << rssAfter << " KiB";
    }
    std::printf("[ flood    ] %d s, %lld bytes, %d deliveries, %d timer ticks, RSS %ld -> %ld KiB\n",
                seconds, written.load(), dlg->deliveries, ticks, rssBefore, rssAfter);

    // Quiet line: the backlog in the kernel has been handed over once a marker
    // written after the flood's last byte is on show, and the last polled request
    // has ended.
    Click(IDC_POLLING); // polling off, so only the replies below arrive
    const auto tail = Bytes("01 04 20 40"); // the flood's tail, looking like a reply
    // The line may still be full: the marker goes in as the window takes the backlog.
    std::size_t put = 0;
    ASSERT_TRUE(WaitUntil([&] {
        const ssize_t n = ::write(pty.master, tail.data() + put, tail.size() - put);
        put += n > 0 ? static_cast<std::size_t>(n) : 0;
        return put == tail.size();
    }, 30000));
    ASSERT_TRUE(WaitUntil([&] {
        return Text(IDC_RECEIVE_AREA).endsWith("01 04 20 40 ") && AllRequestsEnded(dlg->Statistics());
    }, 30000)) << "the flood's backlog never drained";
    pty.Drain();

    // The first query after the flood gets its own reply, whatever the flood left
    // behind: that is shown as stray bytes, never taken into the reply.
    Click(IDC_CLEAR_DATA);
    ASSERT_TRUE(pty.Write(tail));
    ASSERT_TRUE(WaitUntil([&] { return Text(IDC_RECEIVE_AREA) == " 01 04 20 40 "; }, 10000))
        << Text(IDC_RECEIVE_AREA).toStdString();
    const DeadlineSlack slack;
    Click(IDC_QUERY_SLAVE);
    ASSERT_EQ(pty.Read(8), Bytes("01 04 00 00 00 10 F1 C6"));
    ASSERT_TRUE(pty.Write(Bytes(kGoodReply)));
    EXPECT_TRUE(WaitUntil([&] { return AI() == kGoodValues; })) << AI().join(' ').toStdString();
    EXPECT_TRUE(Text(IDC_STATUS).startsWith("查询从机数据···")) << Text(IDC_STATUS).toStdString();
    QString shown = " 01 04 20 40 ";
    for (std::uint8_t b : Bytes(kGoodReply))
        shown += QString::asprintf("%02x ", b);
    EXPECT_EQ(Text(IDC_RECEIVE_AREA), shown);
}

// A USB adapter hands a reply over in pieces: within the deadline it is one reply,
// shown once and whole.
TEST_F(LineFaultTest, ReplyInPiecesWithinItsDeadline)
{
    // The pauses are what a reply in pieces is about, not how close they come to
    // the deadline (the framer's own tests keep that on a virtual clock): a loaded
    // machine may stretch them as it likes.
    const DeadlineSlack slack(std::chrono::seconds(5));
    Pty pty;
    ASSERT_TRUE(Open(pty.path));
    Click(IDC_QUERY_SLAVE);
    ASSERT_EQ(pty.Read(8), Bytes("01 04 00 00 00 10 F1 C6"));
    const std::vector<std::uint8_t> reply = Bytes(kGoodReply);
    for (std::size_t k = 0; k < reply.size(); k += 13) {
        ASSERT_TRUE(pty.Write({reply.begin() + static_cast<long>(k),
                               reply.begin() + static_cast<long>(std::min(k + 13, reply.size()))}));
        RunFor(16); // an adapter's latency timer
    }
    // Each byte was written before the request could end: nothing can follow it.
    ASSERT_TRUE(WaitUntil([&] { return dlg->Statistics().requests == 1 && AllRequestsEnded(dlg->Statistics()); },
                          10000));
    EXPECT_EQ(dlg->Statistics().good, 1u);
    EXPECT_EQ(dlg->deliveries, 1);
    EXPECT_EQ(AI(), kGoodValues);
    EXPECT_EQ(Text(IDC_RECEIVE_AREA).size(), 111);
    EXPECT_TRUE(boxes.isEmpty());
}

// One byte every 100 ms is far past any deadline: what came in time is a bad reply
// or, when the machine held up the first byte, no reply; never a reading. The rest
// is shown as it comes, and the next query is good.
TEST_F(LineFaultTest, ReplyTricklingPastItsDeadline)
{
    Pty pty;
    ASSERT_TRUE(Open(pty.path));
    Deliver(Bytes(kGoodReply)); // values on show, so that zeros are a change
    const LineStatistics before = dlg->Statistics();
    Click(IDC_QUERY_SLAVE);
    ASSERT_EQ(pty.Read(8), Bytes("01 04 00 00 00 10 F1 C6"));
    const std::vector<std::uint8_t> reply = Bytes(kGoodReply);
    for (std::size_t k = 0; k < 6; ++k) {
        ASSERT_TRUE(pty.Write({reply[k]}));
        RunFor(100);
    }
    ASSERT_TRUE(WaitUntil([&] { return EndedRequests(dlg->Statistics()) > EndedRequests(before); }, 10000));
    EXPECT_EQ(dlg->Statistics().good, before.good);
    EXPECT_EQ(AI(), QStringList(8, "0"));
    EXPECT_TRUE(Text(IDC_STATUS) == "解析数据出错···" || Text(IDC_STATUS).startsWith("从机无应答"))
        << Text(IDC_STATUS).toStdString();
    // The trickle's bytes all on show, so that none is left to meet the next query.
    ASSERT_TRUE(WaitUntil([&] { return Text(IDC_RECEIVE_AREA).endsWith("80 00 "); }, 10000))
        << Text(IDC_RECEIVE_AREA).toStdString();

    const DeadlineSlack slack;
    Click(IDC_QUERY_SLAVE);
    ASSERT_EQ(pty.Read(8), Bytes("01 04 00 00 00 10 F1 C6"));
    ASSERT_TRUE(pty.Write(reply));
    EXPECT_TRUE(WaitUntil([&] { return AI() == kGoodValues; })) << AI().join(' ').toStdString();
    EXPECT_TRUE(boxes.isEmpty());
}

// --- the simulator's faulty replies -------------------------------------------------------------

struct ReplyCase {
    const char* name;
    std::vector<std::string> args;
    QStringList shown;  // empty: all zero with the parse error on the status line
};

class SimReplyTest : public FaultFixture, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(SimReplyTest, ShownAsTheUserShouldSeeIt)
{
#ifndef KTQ_SIM_PATH
    GTEST_SKIP() << "ktq-sim is not built";
#else
    const ReplyCase& c = GetParam();
    std::vector<std::string> args{"--no-publish"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SimProcess sim(KTQ_SIM_PATH, args);
    ASSERT_FALSE(sim.Path().empty());
    ASSERT_TRUE(Open(sim.Path()));
    Deliver(Bytes(kGoodReply)); // values on show, so that zeros are a change
    const int before = dlg->deliveries;
    const std::uint64_t ended = EndedRequests(dlg->Statistics());
    const DeadlineSlack slack; // the simulator is a process a loaded machine may hold up
    Click(IDC_QUERY_SLAVE);
    ASSERT_TRUE(WaitUntil([&] { return EndedRequests(dlg->Statistics()) > ended; }, 10000));
    EXPECT_EQ(dlg->Statistics().noReply, 0u) << "no reply";
    RunFor(300); // nothing more follows
    EXPECT_EQ(dlg->deliveries, before + 1);
    if (c.shown.isEmpty()) {
        EXPECT_EQ(AI(), QStringList(8, "0"));
        // On a pseudo-terminal the reply may overtake the notice of the write, whose
        // sent-data line then follows the error.
        EXPECT_TRUE(Text(IDC_STATUS) == "解析数据出错···" ||
                    Text(IDC_STATUS) == "解析数据出错···\n发送数据=01 04 00 00 00 10 F1 C6")
            << Text(IDC_STATUS).toStdString();
    } else {
        EXPECT_EQ(AI(), c.shown);
        EXPECT_TRUE(Text(IDC_STATUS).startsWith("查询从机数据···")) << Text(IDC_STATUS).toStdString();
    }
    EXPECT_TRUE(boxes.isEmpty());
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SimReplyTest,
    ::testing::Values(
        ReplyCase{"WrongAddress", {"--fault", "wrong-address"}, {}},
        ReplyCase{"BadCrc", {"--fault", "bad-crc"}, {}},
        ReplyCase{"Garbage", {"--fault", "garbage"}, {}},
        ReplyCase{"InThreePieces", {"--fault", "split", "--values", "1,2,3,4,5,6,7,8"},
                  {"1", "2", "3", "4", "5", "6", "7", "8"}},
        ReplyCase{"NotNumbers", {"--values", "nan,inf,-inf,4,20,12.5,0,1"},
                  {"NaN", "+Inf", "-Inf", "4", "20", "12.5", "0", "1"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
