// The worker on a TCP link, against a scripted gateway on loopback: Modbus TCP framing
// with its transaction ids both ways, RTU over TCP passing the line's bytes, and the
// faults a gateway brings (refused, silent, closing mid-poll, another transaction's reply).

#include "FactoryLine.h"
#include "modbus/modbusRTU.h"
#include "RecordingOwner.h"
#include "serial/CThreadCom.h"
#include "serial/NetworkAllowance.h"
#include "WorkerOpen.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

enum class Behaviour { Answer, Silent, CloseAfterFirst, OtherTransaction };

// How long the scripted gateway takes before it answers; changed by a test as it runs.
std::atomic<int> g_gatewayDelayMs{0};

std::vector<std::uint8_t> ReadRequest(std::uint8_t slave)
{
    std::uint8_t frame[8];
    std::uint8_t length = 0;
    modbusRTU().packReadInputRegisters(frame, length, slave, 0, 16);
    return {frame, frame + length};
}

// The PDU of a read reply: eight floats 1..8, high word first.
std::vector<std::uint8_t> ReplyPdu()
{
    std::vector<std::uint8_t> pdu{0x04, 0x20};
    for (int k = 1; k <= 8; ++k) {
        const float v = static_cast<float>(k);
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        for (int shift = 24; shift >= 0; shift -= 8)
            pdu.push_back(static_cast<std::uint8_t>(bits >> shift));
    }
    return pdu;
}

// One client, answered by script; what it received is kept.
class Gateway {
public:
    Gateway(Behaviour behaviour, bool mbap) : m_behaviour(behaviour), m_mbap(mbap)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), size);
        ::listen(m_listen, 1);
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &size);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~Gateway()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    std::string Endpoint() const
    {
        return std::string(m_mbap ? "modbus-tcp://" : "tcp://") + "127.0.0.1:" + std::to_string(m_port);
    }
    std::vector<std::uint8_t> Received()
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    void Serve()
    {
        int client = -1;
        int answered = 0;
        while (!m_stop) {
            pollfd p{client >= 0 ? client : m_listen, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            if (client < 0) {
                client = ::accept(m_listen, nullptr, nullptr);
                continue;
            }
            std::uint8_t buffer[512];
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            {
                std::lock_guard lock(m_mutex);
                m_received.insert(m_received.end(), buffer, buffer + n);
            }
            if (m_behaviour == Behaviour::Silent)
                continue;
            if (m_behaviour == Behaviour::CloseAfterFirst && answered == 1)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(g_gatewayDelayMs.load()));
            std::vector<std::uint8_t> out;
            const std::vector<std::uint8_t> pdu = ReplyPdu();
            if (m_mbap) {
                std::uint16_t tid = static_cast<std::uint16_t>(buffer[0] << 8 | buffer[1]);
                if (m_behaviour == Behaviour::OtherTransaction)
                    tid = static_cast<std::uint16_t>(tid + 100);
                out = {static_cast<std::uint8_t>(tid >> 8), static_cast<std::uint8_t>(tid), 0, 0, 0,
                       static_cast<std::uint8_t>(pdu.size() + 1), buffer[6]};
                out.insert(out.end(), pdu.begin(), pdu.end());
            } else {
                out = {buffer[0]};
                out.insert(out.end(), pdu.begin(), pdu.end());
                out.resize(out.size() + 2);
                modbusRTU::appendCrc(out.data(), out.size() - 2);
            }
            ::send(client, out.data(), out.size(), MSG_NOSIGNAL);
            ++answered;
        }
        if (client >= 0)
            ::close(client);
    }

    Behaviour m_behaviour;
    bool m_mbap;
    int m_listen = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::uint8_t> m_received;
};

class TcpWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        worker.reset(CThreadCom::BeginThread());
        ASSERT_NE(worker, nullptr);
    }
    // Parsed as the edges parse it: a malformed text never reaches the worker.
    bool Open(const std::string& text)
    {
        const Endpoint::Parsed parsed = Endpoint::Parse(text);
        if (!parsed.endpoint) {
            badEndpoint = parsed.error.Text();
            return false;
        }
        return OpenOn(*worker, *parsed.endpoint, EvenParity9600(), owner.Sink(), &failed);
    }
    bool Query(std::uint8_t slave = 5)
    {
        const auto request = ReadRequest(slave);
        return worker->SendRequest(request.data(), static_cast<std::uint32_t>(request.size()),
                                   ReadReplyExpectation(slave, 150ms));
    }
    // Waits for the next delivery of `msg` after the first `from`; its index or -1.
    int WaitFor(RecordingOwner::Kind kind, std::size_t from = 0)
    {
        for (std::size_t n = from + 1; owner.WaitForDeliveries(n, 5s); ++n)
            if (owner.Delivery(n - 1).kind == kind)
                return static_cast<int>(n - 1);
        return -1;
    }
    RecordingOwner owner;
    std::unique_ptr<CThreadCom> worker;
    std::string badEndpoint;
    LinkOpening::Result failed; // why the last Open failed
};

} // namespace

TEST_F(TcpWorkerTest, ModbusTcpWrapsTheRequestAndTakesItsReplyAsAnRtuFrame)
{
    Gateway gateway(Behaviour::Answer, true);
    ASSERT_TRUE(Open(gateway.Endpoint())) << failed.text.Text();
    for (int round = 0; round < 3; ++round) {
        const std::size_t before = owner.Received().size();
        ASSERT_TRUE(Query());
        const int at = WaitFor(RecordingOwner::Kind::Reply, before);
        ASSERT_GE(at, 0);
        // What the checks above the worker read: address, PDU and a good CRC.
        const auto reply = owner.Delivery(static_cast<std::size_t>(at)).bytes;
        std::uint32_t values[8] = {};
        EXPECT_EQ(modbusRTU().checkReadReply(reply.data(), static_cast<std::uint32_t>(reply.size()), 5, 0x04,
                                             values),
                  modbusRTU::Ok);
        // What the traffic view shows: the bytes as they went, MBAP header first, no CRC.
        const auto wire = worker->LastWritten();
        ASSERT_EQ(wire.size(), 12u);
        EXPECT_EQ(wire[0] << 8 | wire[1], round + 1); // a new transaction each time
        EXPECT_EQ(std::vector<std::uint8_t>(wire.begin() + 2, wire.end()),
                  (std::vector<std::uint8_t>{0, 0, 0, 6, 5, 0x04, 0, 0, 0, 16}));
    }
    const auto sent = gateway.Received();
    ASSERT_EQ(sent.size(), 36u);
    EXPECT_EQ(sent[12 + 1], 2); // the gateway saw the second transaction id
    // The posted copies are the wire bytes too.
    const auto posted = owner.PostedMessages();
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.back().bytes.size(), 12u);
}

TEST_F(TcpWorkerTest, AReplyToAnotherTransactionIsNeverTaken)
{
    Gateway gateway(Behaviour::OtherTransaction, true);
    ASSERT_TRUE(Open(gateway.Endpoint()));
    ASSERT_TRUE(Query());
    const int noReply = WaitFor(RecordingOwner::Kind::NoReply);
    ASSERT_GE(noReply, 0);
    bool strayShown = false;
    for (const auto& m : owner.Received()) {
        EXPECT_NE(m.kind, RecordingOwner::Kind::Reply);
        strayShown = strayShown || (m.kind == RecordingOwner::Kind::Stray && m.bytes.size() == 7 + 34);
    }
    EXPECT_TRUE(strayShown) << "the other transaction's reply is shown as it came";
}

TEST_F(TcpWorkerTest, AGatewayThatNeverAnswersGivesNoReply)
{
    Gateway gateway(Behaviour::Silent, true);
    ASSERT_TRUE(Open(gateway.Endpoint()));
    ASSERT_TRUE(Query());
    EXPECT_GE(WaitFor(RecordingOwner::Kind::NoReply), 0);
    EXPECT_TRUE(worker->IsOpen());
}

// The allowance is measured: generous before the first reply, a floor over a fast
// gateway's round trip after it, and raised again once a gateway that turned slow
// answered late, so that its next reply is waited for.
TEST_F(TcpWorkerTest, TheNetworkAllowanceFollowsTheGatewaysRoundTrip)
{
    Gateway gateway(Behaviour::Answer, false);
    ASSERT_TRUE(Open(gateway.Endpoint()));
    EXPECT_EQ(worker->Allowance(), NetworkAllowance::kUnmeasured);
    ASSERT_TRUE(Query());
    int at = WaitFor(RecordingOwner::Kind::Reply);
    ASSERT_GE(at, 0);
    EXPECT_LT(worker->Allowance(), NetworkAllowance::kUnmeasured) << "a loopback gateway is fast";
    EXPECT_GE(worker->Allowance(), NetworkAllowance::kFloor);

    // Slower than the line's deadline (150 ms) and the allowance together.
    g_gatewayDelayMs = 400;
    std::size_t before = owner.Received().size();
    ASSERT_TRUE(Query());
    ASSERT_GE(WaitFor(RecordingOwner::Kind::NoReply, before), 0);
    ASSERT_GE(WaitFor(RecordingOwner::Kind::Stray, before), 0) << "its late reply";
    EXPECT_GT(worker->Allowance(), 400ms);
    before = owner.Received().size();
    ASSERT_TRUE(Query());
    at = WaitFor(RecordingOwner::Kind::Reply, before);
    g_gatewayDelayMs = 0;
    EXPECT_GE(at, 0) << "the slow gateway is waited for";
}

TEST_F(TcpWorkerTest, AGatewayClosingMidPollIsTheDeviceGone)
{
    Gateway gateway(Behaviour::CloseAfterFirst, false);
    ASSERT_TRUE(Open(gateway.Endpoint()));
    ASSERT_TRUE(Query());
    ASSERT_GE(WaitFor(RecordingOwner::Kind::Reply), 0);
    (void)Query(); // the gateway closes instead of answering
    bool gone = false;
    for (int k = 0; k < 250 && !gone; ++k) {
        for (const auto& m : owner.PostedMessages())
            gone = gone || m.kind == RecordingOwner::Kind::Gone;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(gone);
}

TEST_F(TcpWorkerTest, RtuOverTcpPassesTheLinesBytesAndTheConfigurationFrame)
{
    Gateway gateway(Behaviour::Answer, false);
    ASSERT_TRUE(Open(gateway.Endpoint()));
    ASSERT_TRUE(Query());
    const int at = WaitFor(RecordingOwner::Kind::Reply);
    ASSERT_GE(at, 0);
    EXPECT_EQ(owner.Delivery(static_cast<std::size_t>(at)).bytes.size(), 37u);
    EXPECT_EQ(owner.Delivery(static_cast<std::size_t>(at)).wire, owner.Delivery(static_cast<std::size_t>(at)).bytes)
        << "RTU over TCP: the line's own bytes";
    std::uint8_t config[30] = {};
    std::uint8_t length = 0;
    modbusRTU().packModuleConfig(config, length, 1, 1, 1, 1, 1, 1, 1);
    ASSERT_TRUE(worker->SendData(config, length));
    for (int k = 0; k < 250 && gateway.Received().size() < 8u + 30u; ++k)
        std::this_thread::sleep_for(20ms);
    const auto got = gateway.Received();
    ASSERT_EQ(got.size(), 38u);
    EXPECT_EQ(std::vector<std::uint8_t>(got.begin() + 8, got.end()), std::vector<std::uint8_t>(config, config + 30));
}

TEST_F(TcpWorkerTest, ModbusTcpRefusesTheConfigurationFrameAndSendsNothing)
{
    Gateway gateway(Behaviour::Answer, true);
    ASSERT_TRUE(Open(gateway.Endpoint()));
    std::uint8_t config[30] = {};
    std::uint8_t length = 0;
    modbusRTU().packModuleConfig(config, length, 1, 1, 1, 1, 1, 1, 1);
    EXPECT_FALSE(worker->SendData(config, length));
    EXPECT_NE(worker->GetError().find("Modbus TCP"), std::string::npos) << worker->GetError();
    ASSERT_TRUE(Query()); // the link is still good, and the frame never went out
    ASSERT_GE(WaitFor(RecordingOwner::Kind::Reply), 0);
    EXPECT_EQ(gateway.Received().size(), 12u);
}

TEST_F(TcpWorkerTest, OpenFailuresNameTheEndpointAndTheReason)
{
    // A port nobody listens on: bound, never listening.
    const int placeholder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    ASSERT_EQ(::bind(placeholder, reinterpret_cast<sockaddr*>(&a), size), 0);
    ::getsockname(placeholder, reinterpret_cast<sockaddr*>(&a), &size);
    const std::string refused = "tcp://127.0.0.1:" + std::to_string(ntohs(a.sin_port));

    struct Case {
        std::string endpoint;
        OpenFailure failure;
        const char* says;
    } cases[] = {
        {refused, OpenFailure::Network, "拒绝连接"},
        {"modbus-tcp://[::1]:" + std::to_string(ntohs(a.sin_port)), OpenFailure::Network, "[::1]"},
        // Malformed: refused where the text is parsed, before any worker.
        {"127.0.0.1:0", OpenFailure::Other, "超出范围"},
        {"ftp://x", OpenFailure::Other, "ftp://"},
    };
    for (const Case& c : cases) {
        badEndpoint.clear();
        EXPECT_FALSE(Open(c.endpoint)) << c.endpoint;
        const bool malformed = c.failure == OpenFailure::Other;
        EXPECT_EQ(!badEndpoint.empty(), malformed) << c.endpoint;
        if (!malformed) {
            EXPECT_EQ(failed.failure, c.failure) << c.endpoint;
        }
        const std::string text = malformed ? badEndpoint : failed.text.Text();
        EXPECT_NE(text.find(c.says), std::string::npos) << c.endpoint << ": " << text;
        EXPECT_FALSE(worker->IsOpen());
    }
    ::close(placeholder);
}

TEST(LinkOpening, CancelEndsTheAttemptAndTellsIt)
{
    const auto endpoint = Endpoint::Parse("tcp://127.0.0.1:1").endpoint;
    ASSERT_TRUE(endpoint);
    const auto opening = LinkOpening::Start(*endpoint);
    opening->Cancel();
    ASSERT_TRUE(opening->Wait(5s));
    const auto result = opening->Take();
    EXPECT_EQ(result.link, nullptr);
    // Cancelled before it was over, or refused first on a quick loopback: never connected.
    EXPECT_EQ(result.failure, OpenFailure::Network);
    EXPECT_TRUE(result.network == LinkOpening::Failure::Cancelled || result.network == LinkOpening::Failure::Refused);
}
