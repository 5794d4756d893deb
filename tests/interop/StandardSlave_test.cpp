// Our codec and serial worker against a standard slave: pymodbus serving the register
// block on a pseudo-terminal.

#include "CThreadCom.h"
#include "KtqModule.h"
#include "LineSettings.h"
#include "NullModem.h"
#include "PymodbusSlave.h"
#include "ReplyCollector.h"
#include "SimTestSupport.h"
#include "modbusRTU.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace simtest;

namespace {

// The slave on the far end of a pseudo-terminal whose master the test holds.
struct SlaveOnPty {
    explicit SlaveOnPty(std::uint8_t unit, const std::string& values)
        : slave(PYMODBUS_SLAVE_PATH, pty.path, unit, values)
    {
    }
    // Sends the request until a whole reply comes back (the server may still be starting).
    Bytes Ask(const Bytes& request, std::size_t replyLength)
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (!WriteAll(pty.master, request))
                return {};
            const Bytes reply = ReadUpTo(pty.master, replyLength, 500);
            if (!reply.empty())
                return reply;
        }
        return {};
    }

    Pty pty{Pty::Raw}; // before the slave starts: no echo of what is written meanwhile
    PymodbusSlave slave;
};

} // namespace

TEST(PymodbusSlave, OurReadRequestAndReplyCheckAgree)
{
    if (!PymodbusSlave::Available())
        GTEST_SKIP() << "python3-pymodbus is not installed";
    SlaveOnPty server(1, "4,20,12.345,4.024,9.999,0,-1.2345,0.001");
    ASSERT_TRUE(server.slave.Ready());

    const modbusRTU codec;
    std::uint8_t request[8];
    std::uint8_t length = 0;
    ASSERT_TRUE(codec.packReadInputRegisters(request, length, 1, 0, 16));
    const Bytes reply = server.Ask(Bytes(request, request + length), 37);
    ASSERT_EQ(reply.size(), 37u) << Hex(reply);

    std::uint32_t values[8] = {};
    const char* text = nullptr;
    EXPECT_EQ(codec.checkReadReply(reply.data(), 37, 1, 0x04, values, &text), 0);
    const float expected[8] = {4.0f, 20.0f, 12.345f, 4.024f, 9.999f, 0.0f, -1.2345f, 0.001f};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(KtqModule::ChannelValue(values[k]), expected[k]) << "channel " << k;
}

TEST(PymodbusSlave, ReplyFromAnotherUnitIsRefusedByAddress)
{
    if (!PymodbusSlave::Available())
        GTEST_SKIP() << "python3-pymodbus is not installed";
    SlaveOnPty server(2, "1,2,3,4,5,6,7,8");
    ASSERT_TRUE(server.slave.Ready());
    const modbusRTU codec;
    std::uint8_t request[8];
    std::uint8_t length = 0;
    ASSERT_TRUE(codec.packReadInputRegisters(request, length, 2, 0, 16));
    const Bytes reply = server.Ask(Bytes(request, request + length), 37);
    ASSERT_EQ(reply.size(), 37u) << Hex(reply);
    std::uint32_t values[8] = {};
    EXPECT_EQ(codec.checkReadReply(reply.data(), 37, 2, 0x04, values), 0);
    EXPECT_EQ(KtqModule::ChannelValue(values[7]), 8.0f);
    // The same bytes checked as if module 1 had been asked.
    EXPECT_EQ(codec.checkReadReply(reply.data(), 37, 1, 0x04, values), 4);
}

// The whole receive path: our worker sends the request and delivers the reply through
// its 37-byte rule, the codec reads the values the standard slave serves.
TEST(PymodbusSlave, WorkerAndCodecReadIt)
{
    if (!PymodbusSlave::Available())
        GTEST_SKIP() << "python3-pymodbus is not installed";
    NullModem cable;
    ASSERT_TRUE(cable.Ready());
    PymodbusSlave server(PYMODBUS_SLAVE_PATH, cable.a.path, 3, "4,20,12.345,4.024,9.999,0,-1.2345,0.001");
    ASSERT_TRUE(server.Ready());

    ReplyCollector owner;
    std::unique_ptr<CThreadCom> worker(CThreadCom::BeginThread());
    ASSERT_TRUE(worker);
    ASSERT_TRUE(worker->OpenPort(cable.b.path, EvenParity9600(), &owner, WM_SERIAL_SENT,
                                 WM_SERIAL_RECEIVED))
        << worker->GetError();

    const modbusRTU codec;
    std::uint8_t request[8];
    std::uint8_t length = 0;
    ASSERT_TRUE(codec.packReadInputRegisters(request, length, 3, 0, 16));
    Bytes reply;
    for (int attempt = 0; attempt < 20 && reply.empty(); ++attempt) { // the server may still be starting
        ASSERT_TRUE(worker->SendData(request, length)) << worker->GetError();
        owner.Take(reply, std::chrono::milliseconds(500));
    }
    ASSERT_EQ(reply.size(), 37u) << Hex(reply);
    std::uint32_t values[8] = {};
    EXPECT_EQ(codec.checkReadReply(reply.data(), 37, 3, 0x04, values), 0);
    const float expected[8] = {4.0f, 20.0f, 12.345f, 4.024f, 9.999f, 0.0f, -1.2345f, 0.001f};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(KtqModule::ChannelValue(values[k]), expected[k]) << "channel " << k;

    worker->ClosePort();
    EXPECT_TRUE(worker->EndThread(std::chrono::milliseconds(2000)));
}
