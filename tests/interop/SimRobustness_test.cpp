// The running simulator keeps answering after noise on its line.

#include <gtest/gtest.h>

#include <random>

#include "modbus/modbusRTU.h"
#include "SimTestSupport.h"

using namespace simtest;

namespace {

// Each test gets its own simulator process and a raw descriptor on its line, sends bytes that form
// no valid request, then has ExpectAnswered make an ordinary read. That read counts as answered
// only if the codec accepts the whole reply. Tests whose noise may provoke output call Settle
// first.
class NoisyLine : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(sim.Path().empty());
        fd = OpenRaw(sim.Path());
        ASSERT_GE(fd, 0);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when fd may still be -1.
        if (fd >= 0)
            close(fd);
        EXPECT_EQ(sim.Stop(), 0) << sim.Stderr();
    }
    // A good read still gets a reply that our codec accepts.
    void ExpectAnswered()
    {
        const modbusRTU codec;
        std::uint8_t request[8];
        std::uint8_t length = 0;
        ASSERT_TRUE(codec.packReadInputRegisters(request, length, 1, 0, 16));
        ASSERT_TRUE(WriteAll(fd, Bytes(request, request + length)));
        // 16 registers are 32 data bytes; with address, function, byte count and a two-byte CRC
        // that makes 37.
        const Bytes reply = ReadUpTo(fd, 37);
        ASSERT_EQ(reply.size(), 37u) << Hex(reply);
        std::uint32_t values[8] = {};
        EXPECT_EQ(codec.checkReadReply(reply.data(), 37, 1, 0x04, values), 0);
    }
    // Lets the line go quiet and throws away whatever the noise provoked.
    void Settle()
    {
        usleep(50000);
        // Ends at the first read that brings nothing; a leftover byte would shift the next reply.
        while (!ReadUpTo(fd, 4096, 50).empty()) {
        }
    }

    // Declared before sim, whose initializer uses its path.
    TempDir runtime;
    SimProcess sim{KTQ_SIM_PATH, {"--no-publish"}, runtime.Path()};
    int fd = -1;
};

} // namespace

TEST_F(NoisyLine, GarbageRightBeforeAFrame)
{
    // The last two bytes match the start of a real read request to module 1, and the good request
    // follows without a pause.
    ASSERT_TRUE(WriteAll(fd, {0x00, 0x13, 0x37, 0xFF, 0x01, 0x04}));
    ExpectAnswered();
}

TEST_F(NoisyLine, PartialFrameThenSilence)
{
    const Bytes request = ReadRequest(1, 0, 16);
    // Five of the request's eight bytes, so its CRC never arrives.
    ASSERT_TRUE(WriteAll(fd, Bytes(request.begin(), request.begin() + 5)));
    usleep(20000);
    EXPECT_TRUE(ReadUpTo(fd, 1, 100).empty());
    ExpectAnswered();
}

TEST_F(NoisyLine, FloodOfRandomBytes)
{
    // The fixed seed makes every run send the same 65536 bytes.
    std::mt19937 random(3);
    Bytes flood(64 * 1024);
    for (auto& b : flood)
        b = static_cast<std::uint8_t>(random());
    ASSERT_TRUE(WriteAll(fd, flood));
    Settle();
    ExpectAnswered();
}

TEST_F(NoisyLine, TruncatedConfigFrameAndBadCrc)
{
    Bytes config = ConfigFrame({3, 0, 0x0600, 11520, 1, 0, 5670});
    ASSERT_TRUE(WriteAll(fd, Bytes(config.begin(), config.begin() + 17)));
    usleep(20000);
    // XOR with 0xFF inverts the whole byte, so the frame keeps its length but surely differs from
    // the one built.
    config[29] ^= 0xFF;
    ASSERT_TRUE(WriteAll(fd, config));
    Settle();
    ExpectAnswered(); // still at address 1
}
