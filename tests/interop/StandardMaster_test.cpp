// Standard Modbus masters read the simulator: libmodbus in process, mbpoll as a program,
// on its serial line and through its Modbus TCP side as through a gateway.

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <modbus.h>

#include "SimTestSupport.h"

using namespace simtest;

namespace {

const std::array<float, 8> kValues{4.0f, 20.0f, 12.345f, -1.5f, 0.0f, 9.999f, 1e-3f, 123456.0f};
const std::vector<std::string> kArgs{"--no-publish", "--values",
                                     "4,20,12.345,-1.5,0,9.999,0.001,123456"};

class LibmodbusMaster : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(sim.Path().empty());
        ctx = modbus_new_rtu(sim.Path().c_str(), 9600, 'E', 8, 1);
        ASSERT_NE(ctx, nullptr);
        modbus_set_slave(ctx, 1);
        ASSERT_EQ(modbus_connect(ctx), 0) << modbus_strerror(errno);
    }
    void TearDown() override
    {
        if (ctx) {
            modbus_close(ctx);
            modbus_free(ctx);
        }
    }
    TempDir runtime;
    SimProcess sim{KTQ_SIM_PATH, kArgs, runtime.Path()};
    modbus_t* ctx = nullptr;
};

} // namespace

TEST_F(LibmodbusMaster, ReadsTheEightFloatsExactly)
{
    std::uint16_t regs[16] = {};
    ASSERT_EQ(modbus_read_input_registers(ctx, 0, 16, regs), 16) << modbus_strerror(errno);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(FloatBits(modbus_get_float_abcd(&regs[2 * k])), FloatBits(kValues[k]))
            << "channel " << k;
}

TEST_F(LibmodbusMaster, ReadsAWindowAndGetsIllegalAddressOutside)
{
    std::uint16_t regs[16] = {};
    ASSERT_EQ(modbus_read_input_registers(ctx, 10, 4, regs), 4) << modbus_strerror(errno);
    EXPECT_EQ(modbus_get_float_abcd(&regs[0]), kValues[5]);
    EXPECT_EQ(modbus_get_float_abcd(&regs[2]), kValues[6]);
    EXPECT_EQ(modbus_read_input_registers(ctx, 12, 8, regs), -1);
    EXPECT_EQ(errno, EMBXILADD);
    EXPECT_EQ(modbus_read_registers(ctx, 0, 2, regs), -1);
    EXPECT_EQ(errno, EMBXILFUN);
}

// The simulator as module 7 behind its Modbus TCP side; `port` is 0 when it did not say
// where it listens ("modbus-tcp://127.0.0.1:PORT").
struct ModbusTcpSim {
    ModbusTcpSim() : sim(KTQ_SIM_PATH, Args(), runtime.Path())
    {
        const std::string endpoint = sim.NextLine();
        if (endpoint.rfind("modbus-tcp://127.0.0.1:", 0) == 0)
            port = std::atoi(endpoint.c_str() + endpoint.rfind(':') + 1);
    }
    static std::vector<std::string> Args()
    {
        std::vector<std::string> args = kArgs;
        args.insert(args.end(), {"--address", "7", "--modbus-tcp", "0"});
        return args;
    }
    TempDir runtime;
    SimProcess sim;
    int port = 0;
};

// A standard Modbus TCP client reads the simulator as it reads a gateway: unit id = the
// module's address.
TEST(LibmodbusTcpMaster, ReadsTheEightFloatsThroughTheModbusTcpSide)
{
    const ModbusTcpSim gateway;
    ASSERT_GT(gateway.port, 0);
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", gateway.port);
    ASSERT_NE(ctx, nullptr);
    modbus_set_slave(ctx, 7);
    ASSERT_EQ(modbus_connect(ctx), 0) << modbus_strerror(errno);
    std::uint16_t regs[16] = {};
    EXPECT_EQ(modbus_read_input_registers(ctx, 0, 16, regs), 16) << modbus_strerror(errno);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(FloatBits(modbus_get_float_abcd(&regs[2 * k])), FloatBits(kValues[k])) << "channel " << k;
    // Another unit id is another module: none answers, as behind a gateway.
    modbus_set_slave(ctx, 8);
    modbus_set_response_timeout(ctx, 0, 500000);
    EXPECT_EQ(modbus_read_input_registers(ctx, 0, 16, regs), -1);
    modbus_close(ctx);
    modbus_free(ctx);
}

// mbpoll reads the eight floats through `where` ("-m rtu ... PORT" or "-m tcp ... HOST").
void ExpectMbpollReads(const std::string& where)
{
    // mbpoll counts registers from 1; -B: high word first.
    const std::string command = "mbpoll " + where + " -t 3:float -B -r 1 -c 8 -1 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char line[256];
    std::array<bool, 8> seen{};
    while (fgets(line, sizeof line, pipe)) {
        output += line;
        int reference = 0;
        char value[64];
        if (std::sscanf(line, "[%d]: %63s", &reference, value) == 2 && reference >= 1 &&
            reference <= 15 && reference % 2 == 1) {
            const int k = reference / 2;
            // mbpoll prints six digits, enough to give back every value used here.
            EXPECT_EQ(std::strtof(value, nullptr), kValues[k]) << line;
            seen[k] = true;
        }
    }
    EXPECT_EQ(pclose(pipe), 0) << output;
    for (int k = 0; k < 8; ++k)
        EXPECT_TRUE(seen[k]) << "channel " << k << " missing in:\n" << output;
}

TEST(MbpollMaster, ReadsTheEightFloats)
{
    if (system("command -v mbpoll >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "mbpoll is not installed";
    TempDir runtime;
    SimProcess sim(KTQ_SIM_PATH, kArgs, runtime.Path());
    ASSERT_FALSE(sim.Path().empty());
    ExpectMbpollReads("-m rtu -a 1 -b 9600 -P even " + sim.Path());
}

TEST(MbpollMaster, ReadsTheEightFloatsThroughTheModbusTcpSide)
{
    if (system("command -v mbpoll >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "mbpoll is not installed";
    const ModbusTcpSim gateway;
    ASSERT_GT(gateway.port, 0);
    ExpectMbpollReads("-m tcp -a 7 -p " + std::to_string(gateway.port) + " 127.0.0.1");
}
