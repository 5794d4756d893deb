// Our codec against a standard slave: pymodbus serving the register block on a pseudo-terminal.

#include <gtest/gtest.h>

#include <pty.h>

#include "KtqModule.h"
#include "SimTestSupport.h"
#include "modbusRTU.h"

using namespace simtest;

namespace {

// The Python slave on the other end of a pseudo-terminal pair that the test holds.
class PymodbusSlave {
public:
    PymodbusSlave(std::uint8_t unit, const std::string& values)
    {
        char name[64];
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return;
        termios tio{};
        tcgetattr(slave, &tio);
        cfmakeraw(&tio);
        tcsetattr(slave, TCSANOW, &tio);
        int out[2];
        if (pipe(out) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(master);
            execl("/usr/bin/python3", "python3", PYMODBUS_SLAVE, name,
                  std::to_string(unit).c_str(), values.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        std::string line;
        char c;
        pollfd p{out[0], POLLIN, 0};
        while (poll(&p, 1, 10000) > 0 && read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        ready = line == "ready";
        close(out[0]);
    }
    ~PymodbusSlave()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0)
            close(master);
        if (slave >= 0)
            close(slave);
    }
    // Sends the request until a whole reply comes back (the server may still be starting).
    Bytes Ask(const Bytes& request, std::size_t replyLength)
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (!WriteAll(master, request))
                return {};
            const Bytes reply = ReadUpTo(master, replyLength, 500);
            if (!reply.empty())
                return reply;
        }
        return {};
    }

    int master = -1, slave = -1;
    pid_t pid = -1;
    bool ready = false;
};

bool PymodbusAvailable()
{
    return std::system("/usr/bin/python3 -c 'import pymodbus.server, serial' >/dev/null 2>&1") == 0;
}

} // namespace

TEST(PymodbusSlave, OurReadRequestAndReplyCheckAgree)
{
    if (!PymodbusAvailable())
        GTEST_SKIP() << "python3-pymodbus is not installed";
    PymodbusSlave server(1, "4,20,12.345,4.024,9.999,0,-1.2345,0.001");
    ASSERT_TRUE(server.ready);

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
    if (!PymodbusAvailable())
        GTEST_SKIP() << "python3-pymodbus is not installed";
    PymodbusSlave server(2, "1,2,3,4,5,6,7,8");
    ASSERT_TRUE(server.ready);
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
