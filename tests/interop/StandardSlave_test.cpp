// Our codec and serial worker against a standard slave: pymodbus serving the register
// block on a pseudo-terminal.

#include "FactoryLine.h"
#include "modbus/modbusRTU.h"
#include "module/KtqModule.h"
#include "NullModem.h"
#include "PymodbusSlave.h"
#include "RecordingOwner.h"
#include "serial/CThreadCom.h"
#include "SimTestSupport.h"
#include "WorkerOpen.h"

#include <gtest/gtest.h>

#include <array>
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

// Our read request goes to the slave serving `unit`; its reply is checked as if module
// `askedAs` had been asked.
struct SlaveCase {
    const char* name;
    std::uint8_t unit, askedAs;
    const char* values;
    std::int32_t result;
    std::array<float, 8> expected; // when the result is 0
};

class PymodbusSlaveTable : public ::testing::TestWithParam<SlaveCase> {};

TEST_P(PymodbusSlaveTable, OurRequestAndReplyCheck)
{
    if (!PymodbusSlave::Available())
        GTEST_SKIP() << "python3-pymodbus is not installed";
    const SlaveCase& c = GetParam();
    SlaveOnPty server(c.unit, c.values);
    ASSERT_TRUE(server.slave.Ready());

    const modbusRTU codec;
    std::uint8_t request[8];
    std::uint8_t length = 0;
    ASSERT_TRUE(codec.packReadInputRegisters(request, length, c.unit, 0, 16));
    const Bytes reply = server.Ask(Bytes(request, request + length), 37);
    ASSERT_EQ(reply.size(), 37u) << Hex(reply);

    std::uint32_t values[8] = {};
    EXPECT_EQ(codec.checkReadReply(reply.data(), 37, c.askedAs, 0x04, values), c.result);
    for (int k = 0; c.result == 0 && k < 8; ++k)
        EXPECT_EQ(KtqModule::ChannelValue(values[k]), c.expected[k]) << "channel " << k;
}

INSTANTIATE_TEST_SUITE_P(
    Slaves, PymodbusSlaveTable,
    ::testing::Values(
        SlaveCase{"Unit1", 1, 1, "4,20,12.345,4.024,9.999,0,-1.2345,0.001", 0,
                  {4.0f, 20.0f, 12.345f, 4.024f, 9.999f, 0.0f, -1.2345f, 0.001f}},
        SlaveCase{"Unit2", 2, 2, "1,2,3,4,5,6,7,8", 0, {1, 2, 3, 4, 5, 6, 7, 8}},
        // The same bytes from unit 2 checked as if module 1 had been asked.
        SlaveCase{"OtherUnitRefusedByAddress", 2, 1, "1,2,3,4,5,6,7,8", 4, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The whole receive path: our worker sends the request and cuts the reply by its
// expectation, the codec reads the values the standard slave serves.
TEST(PymodbusSlave, WorkerAndCodecReadIt)
{
    if (!PymodbusSlave::Available())
        GTEST_SKIP() << "python3-pymodbus is not installed";
    NullModem cable;
    ASSERT_TRUE(cable.Ready());
    PymodbusSlave server(PYMODBUS_SLAVE_PATH, cable.a.path, 3, "4,20,12.345,4.024,9.999,0,-1.2345,0.001");
    ASSERT_TRUE(server.Ready());

    RecordingOwner owner;
    std::unique_ptr<CThreadCom> worker(CThreadCom::BeginThread());
    ASSERT_TRUE(worker);
    LinkOpening::Result failed;
    ASSERT_TRUE(OpenOn(*worker, At(cable.b.path), EvenParity9600(), owner.Sink(), &failed)) << failed.text.Text();

    const modbusRTU codec;
    std::uint8_t request[8];
    std::uint8_t length = 0;
    ASSERT_TRUE(codec.packReadInputRegisters(request, length, 3, 0, 16));
    Bytes reply;
    for (int attempt = 0; attempt < 20 && reply.empty(); ++attempt) { // the server may still be starting
        ASSERT_TRUE(worker->SendRequest(request, length,
                                        ReadReplyExpectation(3, std::chrono::milliseconds(500))))
            << worker->GetError();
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
