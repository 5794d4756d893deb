// The one open every program and window goes through: the link is opened once, by
// LinkOpening or by whoever connected a gateway beforehand, and the worker adopts it.

#include "line/LinePort.h"

#include "FactoryLine.h"
#include "line/LineText.h"
#include "LoopbackPort.h"
#include "Pty.h"
#include "RecordingOwner.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The same port again at other settings: the worker lets go of it before it opens, so
// the exclusive open does not find it held by the worker itself.
TEST(LinePort, ReopensTheSamePortOnTheSameWorker)
{
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    RecordingOwner owner;
    std::unique_ptr<CThreadCom> worker;
    LineSettings other = EvenParity9600();
    other.baudRate = 19200;
    for (const LineSettings& settings : {EvenParity9600(), other}) {
        const LinePort::Opened opened = LinePort::Open(worker, At(pty.path), settings, owner.Sink());
        EXPECT_TRUE(opened) << opened.text.Text();
        ASSERT_TRUE(worker);
        EXPECT_TRUE(worker->IsOpen());
    }
    const std::uint8_t byte = 0x5A;
    ASSERT_TRUE(worker->SendData(&byte, 1));
    EXPECT_EQ(pty.Read(1), std::vector<std::uint8_t>{byte});
    LinePort::Release(worker);
}

// A failed open leaves the worker kept and closed, with the opening's own texts.
TEST(LinePort, AFailedOpenTellsTheOpeningsFailure)
{
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    RecordingOwner owner;
    std::unique_ptr<CThreadCom> worker;
    ASSERT_TRUE(LinePort::Open(worker, At(pty.path), EvenParity9600(), owner.Sink()));

    const std::string missing = "/nonexistent/ttyUSB9";
    const LinePort::Opened opened = LinePort::Open(worker, At(missing), EvenParity9600(), owner.Sink());
    EXPECT_FALSE(opened);
    EXPECT_EQ(opened.failure, OpenFailure::Absent);
    EXPECT_EQ(opened.box.Text(), "Open " + missing + " Error");
    EXPECT_EQ(opened.text.Text().rfind(opened.box.Text(), 0), 0u) << opened.text.Text();
    EXPECT_NE(opened.text.Text().find("请重新配置串口"), std::string::npos) << opened.text.Text();
    ASSERT_TRUE(worker);
    EXPECT_FALSE(worker->IsOpen());
    LinePort::Release(worker);
}

// A gateway's connection attempted beforehand (a window's box) is what the open tells:
// the endpoint is not connected to a second time.
TEST(LinePort, AConnectionMadeBeforehandIsNotMadeAgain)
{
    RecordingOwner owner;
    std::unique_ptr<CThreadCom> worker;
    const Endpoint gateway = At("tcp://127.0.0.1:" + std::to_string(FreeLoopbackPort()));
    LinkOpening::Result cancelled;
    cancelled.failure = OpenFailure::Network;
    cancelled.network = LinkOpening::Failure::Cancelled;
    cancelled.text = Phrase("given beforehand");
    const LinePort::Opened opened = LinePort::Open(worker, gateway, EvenParity9600(), owner.Sink(), std::move(cancelled));
    EXPECT_FALSE(opened);
    EXPECT_EQ(opened.failure, OpenFailure::Network);
    EXPECT_EQ(opened.box.Text(), "given beforehand");
    EXPECT_EQ(opened.text.Text(), "given beforehand");
    LinePort::Release(worker);
}

} // namespace
