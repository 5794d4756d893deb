// The serial worker over pseudo-terminal pairs: chunking of received bytes,
// synchronous delivery, the open failures, writes, a vanishing device, ending.

#include "FactoryLine.h"
#include "ProcessStats.h"
#include "Pty.h"
#include "RecordingOwner.h"
#include "serial/CThreadCom.h"
#include "serial/PortDiscovery.h"
#include "TempDir.h"
#include "WorkerOpen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sys/file.h>
#include <termios.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Long enough for the worker to have seen what was written; used only where the
// test must show that nothing happens.
constexpr auto kSettle = 150ms;

// Share of one processor the process used while the test thread slept.
double CpuShareWhileIdle(std::chrono::milliseconds span)
{
    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(span);
    return (ProcessCpuSeconds() - before) / (span.count() / 1000.0);
}

class WorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pty.path.empty());
        worker.reset(CThreadCom::BeginThread());
        ASSERT_NE(worker, nullptr);
    }

    bool Open(const std::string& path)
    {
        return OpenOn(*worker, At(path), EvenParity9600(), owner.Sink(), &failed);
    }

    std::vector<std::size_t> DeliverySizes()
    {
        std::vector<std::size_t> sizes;
        for (const auto& r : owner.Received())
            sizes.push_back(r.bytes.size());
        return sizes;
    }

    Pty pty;
    RecordingOwner owner; // outlives the worker, as the window does
    std::unique_ptr<CThreadCom> worker;
    LinkOpening::Result failed; // why the last Open failed
};

// ---- bytes outside a request ---------------------------------------------------

struct StrayCase {
    const char* name;
    std::size_t count; // written at once
    std::vector<std::size_t> deliveries;
};

class Stray : public WorkerTest, public ::testing::WithParamInterface<StrayCase> {};

// Without a request, bytes are stray: handed over at the frame-end silence, at
// most 100 at a time, in order and without gaps.
TEST_P(Stray, DeliveredAtSilence)
{
    const StrayCase& c = GetParam();
    ASSERT_TRUE(Open(pty.path));
    const auto stream = Sequence(c.count, 1);
    ASSERT_TRUE(pty.Write(stream));
    ASSERT_TRUE(owner.WaitForDeliveries(c.deliveries.size()));
    std::this_thread::sleep_for(kSettle);

    EXPECT_EQ(DeliverySizes(), c.deliveries);
    std::vector<std::uint8_t> joined;
    for (const auto& r : owner.Received()) {
        EXPECT_EQ(r.kind, RecordingOwner::Kind::Stray);
        joined.insert(joined.end(), r.bytes.begin(), r.bytes.end());
    }
    EXPECT_EQ(joined, stream);
}

INSTANTIATE_TEST_SUITE_P(Worker, Stray,
                         ::testing::Values(StrayCase{"OneByte", 1, {1}},
                                           StrayCase{"ThirtySixBytes", 36, {36}},
                                           StrayCase{"HundredAtMost", 150, {100, 50}},
                                           StrayCase{"Flood", 250, {100, 100, 50}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- requests and their replies -------------------------------------------------

ReplyFramer::Expectation ReadReply(std::chrono::milliseconds deadline = 500ms)
{
    return ReadReplyExpectation(0x01, deadline);
}

std::vector<std::uint8_t> ReplyBytes(std::size_t count = 37)
{
    auto b = Sequence(count, 0x30);
    b[0] = 0x01;
    b[1] = 0x04;
    b[2] = 0x20;
    return b;
}

const std::vector<std::uint8_t> kRequest = {0x01, 0x04, 0x00, 0x00, 0x00, 0x10, 0xF1, 0xC6};

// A flood (more at once than any reply) is read in bulk and dropped but for its last
// bytes, which tell the user what the line carried when it stopped; a reply asked for
// afterwards is taken whole.
TEST_F(WorkerTest, FloodIsDroppedInBulkAndTheNextReplyTaken)
{
    auto WaitUntil = [](const std::function<bool()>& done, int ms) {
        for (int i = 0; i < ms / 2 && !done(); ++i)
            std::this_thread::sleep_for(2ms);
        return done();
    };
    ASSERT_TRUE(Open(pty.path));
    owner.Block(); // the flood gathers in the kernel while the worker delivers this
    ASSERT_TRUE(pty.Write({0xEE}));
    ASSERT_TRUE(owner.WaitForDeliveries(1));
    auto flood = Sequence(8192, 7);
    const std::vector<std::uint8_t> end = {0xA5, 0x5A, 0xC3, 0x3C}; // nowhere else in the flood
    std::copy(end.begin(), end.end(), flood.end() - 4);
    ASSERT_TRUE(pty.Write(flood));
    owner.Release();
    // The tail may end in a delivery shorter than the marker: what was told, joined, ends with it.
    ASSERT_TRUE(WaitUntil([&] {
        std::vector<std::uint8_t> joined;
        for (const auto& r : owner.Received())
            joined.insert(joined.end(), r.bytes.begin(), r.bytes.end());
        return joined.size() >= end.size() && std::equal(end.begin(), end.end(), joined.end() - static_cast<std::ptrdiff_t>(end.size()));
    }, 10000)) << "the flood's tail was never told";
    std::size_t told = 0;
    for (const auto& r : owner.Received()) {
        EXPECT_EQ(r.kind, RecordingOwner::Kind::Stray);
        told += r.bytes.size();
    }
    EXPECT_LT(told, flood.size()) << "dropped, not handed over byte by byte";
    const std::vector<std::uint8_t> last = owner.Received().back().bytes;
    EXPECT_TRUE(std::equal(last.begin(), last.end(), flood.end() - static_cast<std::ptrdiff_t>(last.size())));

    const std::size_t before = owner.Received().size();
    ASSERT_TRUE(worker->SendRequest(kRequest.data(), 8, ReadReply(2000ms)));
    EXPECT_EQ(pty.Read(8, 2000), kRequest);
    ASSERT_TRUE(pty.Write(ReplyBytes()));
    ASSERT_TRUE(WaitUntil([&] { return owner.Received().size() > before && owner.Received().back().kind == RecordingOwner::Kind::Reply; }, 10000));
    EXPECT_EQ(owner.Received().back().bytes, ReplyBytes());
}

// A request started while the previous one still awaits its reply, in a flood: what
// waits then came before it, so the flood's batch is dropped as any other, in order and
// with its last bytes told, and none of it is lost behind a full queue.
TEST_F(WorkerTest, FloodBeforeASecondRequestKeepsItsTail)
{
    ASSERT_TRUE(Open(pty.path));
    // Not periodic, so a delivery shows where in the stream it came from.
    std::vector<std::uint8_t> stream = {0xEE};
    auto flood = [&] {
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < 3000; ++i)
            bytes.push_back(static_cast<std::uint8_t>(((stream.size() + i) * 2654435761u) >> 13));
        stream.insert(stream.end(), bytes.begin(), bytes.end());
        return bytes;
    };
    owner.Block();
    ASSERT_TRUE(pty.Write({0xEE}));
    ASSERT_TRUE(owner.WaitForDeliveries(1));
    // The worker reads more than any reply at once: a flood, which it keeps draining.
    ASSERT_TRUE(pty.Write(flood()));
    ASSERT_TRUE(pty.WaitQueued(3000));
    owner.HoldAfter(1);
    ASSERT_TRUE(owner.WaitForDeliveries(2));
    ASSERT_TRUE(pty.Write(flood()));
    ASSERT_TRUE(pty.WaitQueued(3000));
    ASSERT_TRUE(worker->SendRequest(kRequest.data(), 8, ReadReply(5000ms)));
    // More than the worker's queue holds, still waiting when the next request starts.
    ASSERT_TRUE(pty.Write(flood()));
    ASSERT_TRUE(pty.WaitQueued(3000));
    ASSERT_TRUE(worker->SendRequest(kRequest.data(), 8, ReadReply(300ms)));
    owner.Release();
    ASSERT_TRUE(owner.WaitForDeliveries(1)); // already made; the wait is for the silence
    const auto silence = [&] {
        const auto got = owner.Received();
        return got.back().kind == RecordingOwner::Kind::NoReply;
    };
    for (int i = 0; i < 5000 && !silence(); ++i)
        std::this_thread::sleep_for(2ms);
    ASSERT_TRUE(silence()) << "the second request was never given up on";

    // Every delivery is a run of the stream, each after the one before; the last ends it.
    const auto got = owner.Received();
    std::size_t at = 0;
    for (std::size_t i = 0; i + 1 < got.size(); ++i) {
        ASSERT_EQ(got[i].kind, RecordingOwner::Kind::Stray) << "delivery " << i;
        const auto& bytes = got[i].bytes;
        const auto found = std::search(stream.begin() + static_cast<std::ptrdiff_t>(at), stream.end(),
                                       bytes.begin(), bytes.end());
        ASSERT_NE(found, stream.end()) << "delivery " << i << " of " << bytes.size()
                                       << " bytes is no run of what was written after " << at;
        at = static_cast<std::size_t>(found - stream.begin()) + bytes.size();
    }
    EXPECT_EQ(at, stream.size()) << "the flood's last bytes before the request were never told";
}

TEST_F(WorkerTest, ReplyComesAsReceivedWithItsRoundTrip)
{
    ASSERT_TRUE(Open(pty.path));
    ASSERT_TRUE(worker->SendRequest(kRequest.data(), 8, ReadReply()));
    EXPECT_EQ(pty.Read(8, 2000), kRequest);
    ASSERT_TRUE(pty.Write(ReplyBytes()));
    ASSERT_TRUE(owner.WaitForDeliveries(1));
    EXPECT_EQ(owner.Received()[0].kind, RecordingOwner::Kind::Reply);
    EXPECT_EQ(owner.Received()[0].bytes, ReplyBytes());
    EXPECT_GT(owner.Received()[0].roundTrip.count(), 0);
    ASSERT_EQ(owner.PostedMessages().size(), 1u);
    EXPECT_EQ(owner.PostedMessages()[0].kind, RecordingOwner::Kind::Sent);
}

TEST_F(WorkerTest, BytesWaitingBeforeTheRequestAreStray)
{
    ASSERT_TRUE(Open(pty.path));
    owner.Block(); // the stray byte is still queued in the worker when the request starts
    ASSERT_TRUE(pty.Write({0xFF, 0xFE}));
    ASSERT_TRUE(owner.WaitForDeliveries(1));
    ASSERT_TRUE(pty.Write({0xAA}));
    ASSERT_TRUE(pty.WaitQueued(1)) << "the byte never reached the port";
    ASSERT_TRUE(worker->SendRequest(kRequest.data(), 8, ReadReply()));
    ASSERT_TRUE(pty.Write(ReplyBytes()));
    owner.Release();
    ASSERT_TRUE(owner.WaitForDeliveries(3));
    const auto got = owner.Received();
    EXPECT_EQ(got[0].kind, RecordingOwner::Kind::Stray);
    EXPECT_EQ(got[1].kind, RecordingOwner::Kind::Stray);
    EXPECT_EQ(got[1].bytes, std::vector<std::uint8_t>{0xAA});
    EXPECT_EQ(got[2].kind, RecordingOwner::Kind::Reply);
    EXPECT_EQ(got[2].bytes, ReplyBytes());
}

TEST_F(WorkerTest, SilenceIsNoReplyAtTheDeadline)
{
    ASSERT_TRUE(Open(pty.path));
    ASSERT_TRUE(worker->SendRequest(kRequest.data(), 8, ReadReply(80ms)));
    ASSERT_TRUE(owner.WaitForDeliveries(1));
    EXPECT_EQ(owner.Received()[0].kind, RecordingOwner::Kind::NoReply);
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(owner.Received().size(), 1u) << "told once";
}

TEST_F(WorkerTest, ShortReplyEndsAtSilence)
{
    ASSERT_TRUE(Open(pty.path));
    ASSERT_TRUE(worker->SendRequest(kRequest.data(), 8, ReadReply(5s)));
    const std::vector<std::uint8_t> exception = {0x01, 0x84, 0x02, 0xC2, 0xC1};
    ASSERT_TRUE(pty.Write(exception));
    ASSERT_TRUE(owner.WaitForDeliveries(1, 10s));
    EXPECT_EQ(owner.Received()[0].kind, RecordingOwner::Kind::Reply);
    EXPECT_EQ(owner.Received()[0].bytes, exception);
    EXPECT_LT(owner.Received()[0].roundTrip, 5s) << "cut at the deadline, not at the silence";
}

TEST_F(WorkerTest, DeliveryIsSynchronous)
{
    ASSERT_TRUE(Open(pty.path));
    owner.Block();
    ASSERT_TRUE(pty.Write(Sequence(37)));
    ASSERT_TRUE(owner.WaitForDeliveries(1));
    ASSERT_TRUE(pty.Write(Sequence(37, 100)));
    std::this_thread::sleep_for(kSettle);
    EXPECT_EQ(owner.Received().size(), 1u) << "the worker must wait for the handler";

    owner.Release();
    ASSERT_TRUE(owner.WaitForDeliveries(2));
    EXPECT_EQ(owner.Received()[1].bytes, Sequence(37, 100));
}

TEST_F(WorkerTest, ReopeningDiscardsWaitingBytes)
{
    ASSERT_TRUE(Open(pty.path));
    // The start of a reply is held for the rest until the deadline.
    ASSERT_TRUE(worker->SendRequest(kRequest.data(), 8, ReadReply(5s)));
    ASSERT_TRUE(pty.Write(ReplyBytes(20)));
    std::this_thread::sleep_for(kSettle);
    ASSERT_TRUE(worker->ClosePort());
    ASSERT_TRUE(Open(pty.path));

    ASSERT_TRUE(pty.Write(Sequence(37, 200)));
    ASSERT_TRUE(owner.WaitForDeliveries(1));
    std::this_thread::sleep_for(kSettle);
    ASSERT_EQ(owner.Received().size(), 1u);
    EXPECT_EQ(owner.Received()[0].kind, RecordingOwner::Kind::Stray);
    EXPECT_EQ(owner.Received()[0].bytes, Sequence(37, 200));
}

TEST_F(WorkerTest, OpenWhileOpenReleasesTheOldPort)
{
    Pty other;
    ASSERT_TRUE(Open(pty.path));
    EXPECT_EQ(PortDiscovery::Probe(pty.path), PortDiscovery::State::Held);
    ASSERT_TRUE(Open(other.path));
    EXPECT_EQ(PortDiscovery::Probe(pty.path), PortDiscovery::State::Free);

    ASSERT_TRUE(pty.Write(Sequence(40)));
    ASSERT_TRUE(other.Write(Sequence(37, 50)));
    ASSERT_TRUE(owner.WaitForDeliveries(1));
    std::this_thread::sleep_for(kSettle);
    ASSERT_EQ(owner.Received().size(), 1u);
    EXPECT_EQ(owner.Received()[0].bytes, Sequence(37, 50));

    // A failing open still closes what was open.
    EXPECT_FALSE(Open("/nonexistent/ttyNothing"));
    EXPECT_FALSE(worker->IsOpen());
    EXPECT_EQ(PortDiscovery::Probe(other.path), PortDiscovery::State::Free);
}

TEST_F(WorkerTest, ErrorTextFollowsTheOpen)
{
    EXPECT_EQ(worker->GetError(), "No Error!");
    EXPECT_FALSE(worker->IsOpen());
    ASSERT_TRUE(Open(pty.path));
    EXPECT_EQ(worker->GetError(), "No Error");
    EXPECT_TRUE(worker->IsOpen());
    EXPECT_TRUE(worker->ClosePort());
    EXPECT_FALSE(worker->IsOpen());
    EXPECT_TRUE(worker->ClosePort()) << "closing twice is harmless";
}

TEST_F(WorkerTest, BareNameMeansDevFolder)
{
    // Looked up under /dev, reported as the user gave it.
    EXPECT_FALSE(Open("ttyDalvexNoSuchPort"));
    EXPECT_EQ(failed.text.Text(), "Open ttyDalvexNoSuchPort Error");
    EXPECT_EQ(failed.failure, OpenFailure::Absent);
    EXPECT_FALSE(failed.reason.empty());
}

// ---- open failures -------------------------------------------------------------

TEST_F(WorkerTest, PortHeldElsewhereIsRefused)
{
    const int other = ::open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);

    EXPECT_FALSE(Open(pty.path));
    EXPECT_FALSE(worker->IsOpen());
    EXPECT_EQ(failed.text.Text(), "Open " + pty.path + " Error");
    EXPECT_EQ(failed.failure, OpenFailure::Held);
    EXPECT_EQ(worker->GetError(), "No Error!") << "an open failure is no write error";
    ::close(other);

    EXPECT_TRUE(Open(pty.path)) << "free again once the other holder let go";
}

TEST_F(WorkerTest, RegularFileIsNotATerminalAndStaysUnchanged)
{
    const TempDir folder("dalvex-serial-file");
    const std::string content = "keep me";
    const std::string path = folder.File("ttyFILE", content);

    EXPECT_FALSE(Open(path));
    EXPECT_EQ(failed.text.Text(), "获取串口状态错误!");
    EXPECT_EQ(failed.failure, OpenFailure::NotATerminal);
    EXPECT_FALSE(worker->IsOpen());
    EXPECT_FALSE(worker->SendData(Sequence(4).data(), 4));

    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
}

TEST_F(WorkerTest, UnsupportedSpeedIsRefusedSettings)
{
    LineSettings line = EvenParity9600();
    line.baudRate = 12345;
    EXPECT_FALSE(OpenOn(*worker, At(pty.path), line, owner.Sink(), &failed));
    EXPECT_EQ(failed.text.Text(), "Set " + pty.path + " CommState Error!");
    EXPECT_EQ(failed.failure, OpenFailure::SettingsRefused);
    EXPECT_EQ(PortDiscovery::Probe(pty.path), PortDiscovery::State::Free) << "device closed";
}

TEST_F(WorkerTest, EveryLineOfTheDialogOpens)
{
    for (const LineSettings& l : {LineSettings{1200, Parity::Even, false}, LineSettings{115200, Parity::None, true},
                                  LineSettings{57600, Parity::Odd, false}}) {
        EXPECT_TRUE(OpenOn(*worker, At(pty.path), l, owner.Sink(), &failed)) << l.baudRate << " " << failed.reason;
    }
}

// A program killed while it held the port leaves its line settings behind; the
// same settings asked for again must still open (a pseudo-terminal then refuses
// nothing but the parity it cannot have).
TEST_F(WorkerTest, OpensOverSettingsLeftByAKilledProgram)
{
    const int fd = ::open(pty.path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios left {};
    ASSERT_EQ(::tcgetattr(fd, &left), 0);
    ::cfmakeraw(&left);
    ::cfsetispeed(&left, B9600);
    ::cfsetospeed(&left, B9600);
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &left), 0);
    ::close(fd);

    EXPECT_TRUE(Open(pty.path)) << failed.reason;
    EXPECT_TRUE(Open(pty.path)) << "twice in a row: " << failed.reason;
}

// ---- writes ------------------------------------------------------------------

TEST_F(WorkerTest, SendNothingOrWithoutPort)
{
    const auto bytes = Sequence(8);
    EXPECT_TRUE(worker->SendData(bytes.data(), 0));
    EXPECT_EQ(worker->GetError(), "No Error!");
    EXPECT_FALSE(worker->SendData(bytes.data(), 8));
    EXPECT_EQ(worker->GetError(), "串口句柄无效");
    EXPECT_TRUE(owner.PostedMessages().empty());
}

TEST_F(WorkerTest, CompletedWritePostsACopy)
{
    ASSERT_TRUE(Open(pty.path));
    auto frame = Sequence(8, 0x10);
    EXPECT_TRUE(worker->SendData(frame.data(), 8));
    frame.assign(8, 0); // the caller releases its buffer at once

    const auto posted = owner.PostedMessages();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].kind, RecordingOwner::Kind::Sent);
    EXPECT_EQ(posted[0].bytes, Sequence(8, 0x10));

    std::uint8_t line[16] = {};
    EXPECT_EQ(::read(pty.master, line, sizeof line), 8);
    EXPECT_TRUE(std::equal(line, line + 8, Sequence(8, 0x10).begin()));
}

TEST_F(WorkerTest, RefusedPostReleasesTheCopy)
{
    ASSERT_TRUE(Open(pty.path));
    owner.RefusePosts(true);
    const auto frame = Sequence(8);
    EXPECT_FALSE(worker->SendData(frame.data(), 8)); // the leak checker sees the copy
    EXPECT_EQ(worker->GetError(), "数据已写入串口,但窗口不再接收串口消息") << "the status must say why";
}

TEST_F(WorkerTest, WriteStillInProgressIsNotReported)
{
    ASSERT_TRUE(Open(pty.path));
    // Nobody reads the other side: the line's buffers fill up and the write stalls.
    const std::vector<std::uint8_t> lots(1 << 20, 0x55);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(worker->SendData(lots.data(), static_cast<std::uint32_t>(lots.size())));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "the wait must be bounded";
    EXPECT_TRUE(owner.PostedMessages().empty());
    EXPECT_EQ(worker->GetError(), "串口发送超时,请检查串口设备") << "the status must say why";
}

TEST_F(WorkerTest, FailedWriteSetsTheErrorText)
{
    ASSERT_TRUE(Open(pty.path));
    pty.CloseMaster();
    const auto frame = Sequence(8);
    EXPECT_FALSE(worker->SendData(frame.data(), 8));
    EXPECT_EQ(worker->GetError(), "串口发送数据错误");
    // Nothing is reported sent (the hang-up itself may be told meanwhile).
    for (const auto& posted : owner.PostedMessages())
        EXPECT_EQ(posted.kind, RecordingOwner::Kind::Gone);
}

// ---- idle, vanishing device, ending -----------------------------------------

TEST_F(WorkerTest, IdleWorkerUsesNoProcessor)
{
    EXPECT_LT(CpuShareWhileIdle(800ms), 0.2);
}

TEST_F(WorkerTest, VanishedDeviceIsNotSpunOn)
{
    ASSERT_TRUE(Open(pty.path));
    ASSERT_TRUE(pty.Write(Sequence(10)));
    pty.CloseMaster();
    auto told = [&] { return !owner.PostedMessages().empty(); };
    for (int i = 0; i < 5000 && !told(); ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(told()) << "the hang-up was never told";
    EXPECT_LT(CpuShareWhileIdle(800ms), 0.2);
    // The hang-up is told once (the kernel may drop the bytes written before it).
    for (const auto& r : owner.Received())
        EXPECT_EQ(r.kind, RecordingOwner::Kind::Stray);
    ASSERT_EQ(owner.PostedMessages().size(), 1u);
    EXPECT_EQ(owner.PostedMessages()[0].kind, RecordingOwner::Kind::Gone);

    EXPECT_TRUE(worker->ClosePort());
    EXPECT_FALSE(worker->IsOpen());

    Pty returning;
    const std::size_t before = owner.Received().size();
    ASSERT_TRUE(Open(returning.path));
    ASSERT_TRUE(returning.Write(Sequence(37)));
    ASSERT_TRUE(owner.WaitForDeliveries(before + 1));
    EXPECT_EQ(owner.Received()[before].bytes, Sequence(37));
}

TEST_F(WorkerTest, EndThreadEndsAnOpenWorker)
{
    ASSERT_TRUE(Open(pty.path));
    EXPECT_TRUE(worker->EndThread(2s));
    EXPECT_TRUE(worker->EndThread(2s)) << "ending twice is harmless";
    EXPECT_TRUE(worker->ClosePort());
    EXPECT_EQ(PortDiscovery::Probe(pty.path), PortDiscovery::State::Free);
}

TEST_F(WorkerTest, EndThreadIsBoundedWhileTheOwnerBlocks)
{
    ASSERT_TRUE(Open(pty.path));
    owner.Block();
    ASSERT_TRUE(pty.Write(Sequence(37)));
    ASSERT_TRUE(owner.WaitForDeliveries(1));

    EXPECT_FALSE(worker->EndThread(100ms)); // detached, still in the delivery
    EXPECT_TRUE(worker->ClosePort()) << "closing does not wait for the delivery";
    worker.reset();                         // the object may go before its thread

    owner.Release();
    for (int i = 0; i < 5000 && owner.Inside() > 0; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(owner.Inside(), 0);
}

TEST(WorkerStart, BeginThreadGivesAWorkerWithoutPort)
{
    std::unique_ptr<CThreadCom> worker(CThreadCom::BeginThread());
    ASSERT_NE(worker, nullptr);
    EXPECT_FALSE(worker->IsOpen());
    EXPECT_TRUE(worker->EndThread(2s));
}

} // namespace
