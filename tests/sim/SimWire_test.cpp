// Bits on the wire: a receiver at the sender's settings reads every byte back; at other
// settings it reads what a UART would; two senders at once spoil only where they differ.

#include <gtest/gtest.h>

#include <bit>
#include <random>

#include "sim/SimWire.h"
#include "SimTestSupport.h"

using namespace simtest;
using Parity = SimLine::Parity;

namespace {

Bytes RandomBytes(unsigned seed)
{
    std::mt19937 random(seed);
    Bytes bytes(256);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

// Every byte value once.
Bytes AllBytes()
{
    Bytes bytes(256);
    for (int i = 0; i < 256; ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}

} // namespace

TEST(SimWire, SameSettingsReadEveryByteBack)
{
    for (std::uint32_t baud : {1200u, 2400u, 4800u, 9600u, 19200u, 38400u, 57600u, 115200u})
        for (Parity parity : {Parity::None, Parity::Even, Parity::Odd}) {
            const SimLine line = SimLine::Module(baud, parity);
            const Bytes sent = RandomBytes(baud);
            EXPECT_EQ(Hex(SimWire::Receive({{line, sent}}, line)), Hex(sent)) << line.Text();
            // Two senders with the same bytes are one to the receiver.
            EXPECT_EQ(Hex(SimWire::Receive({{line, sent}, {line, sent}}, line)), Hex(sent))
                << line.Text();
        }
}

TEST(SimWire, OtherParityOrStopBitsSpoilTheBytesAUartWouldReject)
{
    const Bytes sent = AllBytes();
    auto keptWhenOddOnes = [&sent] {
        Bytes expected;
        for (std::uint8_t b : sent)
            expected.push_back(std::popcount(b) % 2 ? b : 0x00);
        return expected;
    };
    // Even for odd: every parity bit is wrong.
    EXPECT_EQ(Hex(SimWire::Receive({{SimLine::Module(9600, Parity::Even), sent}},
                                   SimLine::Module(9600, Parity::Odd))),
              Hex(Bytes(sent.size(), 0x00)));
    // No parity sent, even expected: the first stop bit (1) is taken as the parity bit, right
    // only for bytes with an odd number of ones.
    EXPECT_EQ(Hex(SimWire::Receive({{SimLine::Module(9600, Parity::None), sent}},
                                   SimLine::Module(9600, Parity::Even))),
              Hex(keptWhenOddOnes()));
    // Even sent, no parity expected: the parity bit is taken as the stop bit, the same bytes
    // pass.
    EXPECT_EQ(Hex(SimWire::Receive({{SimLine::Module(9600, Parity::Even), sent}},
                                   SimLine::Module(9600, Parity::None))),
              Hex(keptWhenOddOnes()));
}

TEST(SimWire, OtherSpeedReadsOtherBytes)
{
    // At twice the speed each bit is read twice: FF's start bit spills into bit 0.
    EXPECT_EQ(Hex(SimWire::Receive({{SimLine::Module(9600, Parity::None), {0xFF}}},
                                   SimLine::Module(19200, Parity::None))),
              "FE ");
    // At half the speed every low bit of 55 is gone again by the middle of what would be a
    // start bit: nothing is read at all.
    EXPECT_TRUE(SimWire::Receive({{SimLine::Module(19200, Parity::None), {0x55}}},
                                 SimLine::Module(9600, Parity::None))
                    .empty());
    const Bytes sent = RandomBytes(7);
    EXPECT_NE(Hex(SimWire::Receive({{SimLine::Module(9600, Parity::Even), sent}},
                                   SimLine::Module(4800, Parity::Even))),
              Hex(sent));
}

TEST(SimWire, TwoSendersAtOnceReadAsTheirZerosTogether)
{
    const SimLine line = SimLine::Module(9600, Parity::None);
    EXPECT_EQ(Hex(SimWire::Receive({{line, {0x03, 0xF0}}, {line, {0x06, 0x3C}}}, line)),
              "02 30 ");
    // With parity, the parity bits no longer agree with the data where the bytes differ.
    const SimLine even = SimLine::Module(9600, Parity::Even);
    EXPECT_EQ(Hex(SimWire::Receive({{even, {0x41, 0x03}}, {even, {0x41, 0x06}}}, even)),
              "41 00 ");
}

TEST(SimWire, SpeedsWithoutWholeTicksSendAndReadNothing)
{
    const SimLine odd{7, Parity::Even, 1};
    EXPECT_TRUE(SimWire::Receive({{SimLine::Module(9600, Parity::Even), {1, 2, 3}}}, odd).empty());
    EXPECT_TRUE(SimWire::Receive({{odd, {1, 2, 3}}}, SimLine::Module(9600, Parity::Even)).empty());
    EXPECT_TRUE(SimWire::Receive({{SimLine{0, Parity::Even, 1}, {1}}},
                                 SimLine::Module(9600, Parity::Even))
                    .empty());
}
