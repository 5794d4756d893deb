// The configuration frame reader: documented frames, refusals, and any bytes at all.

#include <gtest/gtest.h>

#include <random>

#include "sim/ConfigFrameParser.h"
#include "SimTestSupport.h"

using namespace simtest;

namespace {

// Pads the head with zeros to 28 bytes and adds the CRC, low byte first, for 30 in all. The CRC is
// given, not computed, so these frames check the parser against fixed bytes.
Bytes Documented(std::initializer_list<std::uint8_t> head, std::uint8_t crcLow, std::uint8_t crcHigh)
{
    Bytes frame(head);
    frame.resize(28, 0x00);
    frame.push_back(crcLow);
    frame.push_back(crcHigh);
    return frame;
}

} // namespace

TEST(ConfigFrameParser, DocumentedFramesReadInWords)
{
    // The settings are seven words, high byte first, from byte 2 on: address, then mode, parity
    // and baud code for M1 and again for M2. In the first frame 2D 00 is 11520, read as 115200,
    // and 16 26 is 5670, read as 57600.
    const struct {
        Bytes frame;
        const char* text;
        KtqModule::ConfigRecord record;
    } cases[] = {
        {Documented({0xFF, 0xFE, 0x00, 0x03, 0x00, 0x00, 0x06, 0x00, 0x2D, 0x00, 0x00, 0x01, 0x00,
                     0x00, 0x16, 0x26},
                    0x7D, 0x78),
         "address 3, M1 ASCII 115200 Odd, M2 RTU 57600 None",
         {3, 0, 0x0600, 11520, 1, 0, 5670}},
        {Documented({0xFF, 0xFE, 0x00, 0x01, 0x00, 0x01, 0x04, 0x00, 0x03, 0xC0, 0x00, 0x01, 0x04,
                     0x00, 0x03, 0xC0},
                    0x0B, 0x67),
         "address 1, M1 RTU 9600 Even, M2 RTU 9600 Even",
         {1, 1, 0x0400, 960, 1, 0x0400, 960}},
        {ConfigFrame({247, 1, 0, 120, 0, 0x0600, 3840}),
         "address 247, M1 RTU 1200 None, M2 ASCII 38400 Odd",
         {247, 1, 0, 120, 0, 0x0600, 3840}},
    };
    for (const auto& c : cases) {
        const auto result = ConfigFrameParser::Parse(c.frame.data(), c.frame.size());
        EXPECT_TRUE(result.accepted) << Hex(c.frame);
        EXPECT_EQ(result.text, c.text);
        // The text already names all seven settings; these fields sample the record itself at the
        // address, M1 and M2.
        EXPECT_EQ(result.record.localAddress, c.record.localAddress);
        EXPECT_EQ(result.record.modbus1_rate, c.record.modbus1_rate);
        EXPECT_EQ(result.record.modbus2_check, c.record.modbus2_check);
    }
}

TEST(ConfigFrameParser, EveryBaudCodeNamesItsRate)
{
    // 5670 stands for 57600, not 5760.
    const std::pair<std::uint16_t, long> codes[] = {{120, 1200},   {240, 2400},   {480, 4800},
                                                    {960, 9600},   {1920, 19200}, {3840, 38400},
                                                    {5670, 57600}, {11520, 115200}};
    // Apart from 5670, each code is a tenth of its rate, so even 115200 fits a 16-bit word, as
    // 11520.
    for (auto [code, rate] : codes)
        EXPECT_EQ(ConfigFrameParser::BaudRate(code), rate);
    // Zero means an unknown code, here the exact tenth of 57600.
    EXPECT_EQ(ConfigFrameParser::BaudRate(5760), 0);
}

TEST(ConfigFrameParser, RefusalsSayWhy)
{
    Bytes good = ConfigFrame({3, 0, 0x0600, 11520, 1, 0, 5670});
    Bytes badCrc = good;
    // Byte 28 is the first CRC byte, so the settings themselves stay valid.
    badCrc[28] ^= 0x01;
    Bytes badStart = good;
    // The CRC is not redone and no longer matches either, so the expected text also pins that a
    // wrong start is reported before a bad CRC.
    badStart[1] = 0xFD;
    // The frames built by ConfigFrame carry a matching CRC and one bad word each, so the refusal
    // must come from that value. Address 256 also needs the whole word: its low byte alone would
    // read as 0.
    const struct {
        Bytes frame;
        const char* text;
    } cases[] = {
        {badCrc, "ignored: config frame with bad CRC"},
        {badStart, "ignored: config frame not starting FF FE"},
        {Bytes(good.begin(), good.end() - 1), "ignored: config frame of 29 bytes, not 30"},
        {ConfigFrame({256, 0, 0x0600, 11520, 1, 0, 5670}), "ignored: address 256 outside 1..255"},
        {ConfigFrame({3, 1, 0x0600, 11520, 7, 0, 5670}), "ignored: unknown M2 mode code 7"},
        {ConfigFrame({3, 1, 0x0200, 11520, 1, 0, 5670}), "ignored: unknown M1 parity code 512"},
        {ConfigFrame({3, 1, 0x0600, 11520, 1, 0, 5760}), "ignored: unknown M2 baud code 5760"},
    };
    for (const auto& c : cases) {
        const auto result = ConfigFrameParser::Parse(c.frame.data(), c.frame.size());
        EXPECT_FALSE(result.accepted) << Hex(c.frame);
        EXPECT_EQ(result.text, c.text);
    }
    EXPECT_FALSE(ConfigFrameParser::Parse(nullptr, 0).accepted);
}

TEST(ConfigFrameParser, AnyBytesOfAnyLengthGiveAVerdict)
{
    // Under the address sanitizer this shows that no length makes it read outside.
    std::mt19937 random(11);
    for (std::size_t length = 0; length <= 64; ++length) {
        for (int round = 0; round < 20; ++round) {
            // Sized exactly to the length, so that a read past the end leaves the allocation.
            std::vector<std::uint8_t> bytes(length);
            for (auto& b : bytes)
                b = static_cast<std::uint8_t>(random());
            // Random bytes would hardly ever begin with FF FE; even rounds set them to get past
            // the start check.
            if (length >= 2 && round % 2 == 0) {
                bytes[0] = 0xFF;
                bytes[1] = 0xFE;
            }
            const auto result = ConfigFrameParser::Parse(bytes.data(), bytes.size());
            EXPECT_FALSE(result.text.empty());
        }
    }
}
