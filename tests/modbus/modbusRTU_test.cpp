// Codec against documented frames and an independent bitwise CRC-16/MODBUS.

#include "BitwiseCrc.h"
#include "modbus/modbusRTU.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// One const codec serves all the tests here. Results come back through return values and the
// caller's arguments, so no test depends on what an earlier one did.
const modbusRTU codec;

Bytes concat(Bytes a, const Bytes& b)
{
    // The first argument is a copy, so the shared reply constants stay as they are.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A heap block of exactly the given size, so that ASan sees any read past its end.
struct ExactBlock {
    // An empty input still gets a non-null pointer, because new with size 0 returns one. A reply
    // of length 0 is therefore tested as too short (9) and not as absent (7).
    explicit ExactBlock(const Bytes& bytes)
        : size(static_cast<std::uint32_t>(bytes.size())), data(new std::uint8_t[bytes.size()])
    {
        // data() of an empty vector may be null, and memcpy must not be given a null pointer even
        // for zero bytes.
        if (!bytes.empty())
            std::memcpy(data.get(), bytes.data(), bytes.size());
    }
    std::uint32_t size;
    std::unique_ptr<std::uint8_t[]> data;
};

// Compared by address, not by content, to show that a check left the caller's text pointer alone.
const char* const kUntouched = "untouched";

// `length` bytes from module 1 with `function`, random in between, ending in a valid CRC
// when there is room for one.
Bytes RandomReply(std::mt19937& rng, std::size_t length, std::uint8_t function)
{
    // The distribution is not defined for 8-bit types, so it draws int and each value is narrowed.
    std::uniform_int_distribution<int> byte(0, 255);
    // The length counts the CRC: 5 gives three body bytes and two of CRC. Lengths 0 and 1 have no
    // room for one and are returned bare.
    Bytes body(length < 2 ? length : length - 2);
    for (auto& b : body)
        b = static_cast<std::uint8_t>(byte(rng));
    if (!body.empty())
        body[0] = 1;
    // The function code fits only from length 4 up. At length 3 the body is the address alone and
    // the next byte already belongs to the CRC.
    if (body.size() > 1)
        body[1] = function;
    return length < 2 ? body : WithCrc(body);
}

// The reply to a read of 16 input registers from module 1, values
// 4.0 12.5 20.0 0.0 1.234 5.5 -1.0 10.0; CRC 56 1E.
const Bytes kReadReply = {0x01, 0x04, 0x20, 0x40, 0x80, 0x00, 0x00, 0x41, 0x48, 0x00, 0x00,
                          0x41, 0xA0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x9D, 0xF3,
                          0xB6, 0x40, 0xB0, 0x00, 0x00, 0xBF, 0x80, 0x00, 0x00, 0x41, 0x20,
                          0x00, 0x00, 0x56, 0x1E};
// The same values as IEEE 754 bits, high register first: bytes 40 80 00 00 make 0x40800000, which
// is 4.0. Comparing bits keeps float rounding out of the test.
const std::uint32_t kReadValues[8] = {0x40800000, 0x41480000, 0x41A00000, 0x00000000,
                                      0x3F9DF3B6, 0x40B00000, 0xBF800000, 0x41200000};

// ---------------------------------------------------------------- CRC

TEST(Crc16, KnownVectors)
{
    const std::uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(codec.crc16(check, 9), 0x4B37);
    // With no bytes the CRC is still at its starting value.
    EXPECT_EQ(codec.crc16(check, 0), 0xFFFF);
    // A frame followed by its own CRC (low byte first) leaves a remainder of zero.
    EXPECT_EQ(codec.crc16(kReadReply.data(), 37), 0x0000);
}

TEST(Crc16, MatchesBitwiseOnRandomBuffers)
{
    // A fixed seed, so that a failing buffer comes back on the next run.
    std::mt19937 rng(20240601);
    std::uniform_int_distribution<int> byte(0, 255);
    // 255 and 256 lie on either side of a one-byte length, and 65535 is the largest length the
    // 16-bit parameter can carry.
    for (std::size_t length : {1u, 2u, 7u, 8u, 36u, 255u, 256u, 263u, 1000u, 4096u, 65535u}) {
        Bytes data(length);
        for (auto& b : data)
            b = static_cast<std::uint8_t>(byte(rng));
        EXPECT_EQ(codec.crc16(data.data(), static_cast<std::uint16_t>(length)),
                  BitwiseCrc(data.data(), data.size()))
            << "length " << length;
    }
    // Every single-byte value walks every table entry.
    for (int b = 0; b < 256; ++b) {
        const Bytes one{static_cast<std::uint8_t>(b)};
        EXPECT_EQ(codec.crc16(one.data(), 1), BitwiseCrc(one.data(), one.size())) << "byte " << b;
    }
}

// The helpers the simulator frames its replies and checks its requests with.
TEST(Crc16, AppendAndValidAgreeWithBitwise)
{
    std::mt19937 rng(20261216);
    std::uniform_int_distribution<int> byte(0, 255);
    for (std::size_t length : {0u, 1u, 6u, 28u, 35u, 300u}) {
        // The two CRC places start as 0xEE, so a CRC that was not written, or was written
        // elsewhere, shows in the comparison.
        Bytes frame(length + 2, 0xEE);
        for (std::size_t i = 0; i < length; ++i)
            frame[i] = static_cast<std::uint8_t>(byte(rng));
        modbusRTU::appendCrc(frame.data(), length);
        EXPECT_EQ(frame, WithCrc(Bytes(frame.begin(), frame.begin() + static_cast<long>(length))))
            << "length " << length;
        EXPECT_TRUE(modbusRTU::crcValid(frame.data(), frame.size())) << "length " << length;
        // One bit is flipped in the first byte and then in the last, the high CRC byte. At length
        // 0 the frame is only its CRC, FF FF, so both flips fall inside the CRC.
        for (std::size_t at : {std::size_t{0}, frame.size() - 1}) {
            Bytes bad = frame;
            bad[at] ^= 0x01;
            EXPECT_FALSE(modbusRTU::crcValid(bad.data(), bad.size())) << length << " @" << at;
        }
    }
    EXPECT_TRUE(modbusRTU::crcValid(kReadReply.data(), kReadReply.size()));
    EXPECT_FALSE(modbusRTU::crcValid(kReadReply.data(), 1)); // no room for a CRC
    EXPECT_FALSE(modbusRTU::crcValid(nullptr, 8));
}

// ---------------------------------------------------------------- packers

TEST(PackRead, QueryFrames)
{
    // Both frames ask for 0x0010 = 16 registers from 0. Only the address differs, and with it the
    // CRC.
    struct Case {
        std::uint8_t slave;
        Bytes frame;
    } cases[] = {
        {1, {0x01, 0x04, 0x00, 0x00, 0x00, 0x10, 0xF1, 0xC6}},
        {2, {0x02, 0x04, 0x00, 0x00, 0x00, 0x10, 0xF1, 0xF5}},
    };
    for (const auto& c : cases) {
        std::uint8_t buffer[8] = {};
        std::uint8_t length = 0;
        const char* text = nullptr;
        EXPECT_TRUE(codec.packReadInputRegisters(buffer, length, c.slave, 0, 16, &text));
        EXPECT_EQ(length, 8);
        EXPECT_EQ(Bytes(buffer, buffer + 8), c.frame) << "slave " << int(c.slave);
        EXPECT_STREQ(text, "打包成功!");
    }
}

TEST(PackRead, FieldsAreBigEndian)
{
    std::uint8_t buffer[8] = {};
    std::uint8_t length = 0;
    // Four different bytes, 12 34 AB CD, would show any swap within or between the fields. The
    // count 0xABCD is packed as given, with no range check.
    ASSERT_TRUE(codec.packReadInputRegisters(buffer, length, 0xF7, 0x1234, 0xABCD));
    EXPECT_EQ(Bytes(buffer, buffer + 8), WithCrc({0xF7, 0x04, 0x12, 0x34, 0xAB, 0xCD}));
}

TEST(PackWriteSingle, Frame)
{
    std::uint8_t buffer[8] = {};
    std::uint8_t length = 0;
    const char* text = nullptr;
    EXPECT_TRUE(codec.packWriteSingleRegister(buffer, length, 1, 1, 3, &text));
    EXPECT_EQ(length, 8);
    // Register 1 and value 3, high byte first. A module that accepts the write sends back the same
    // eight bytes, which kSingleEcho below uses as its reply.
    EXPECT_EQ(Bytes(buffer, buffer + 8), (Bytes{0x01, 0x06, 0x00, 0x01, 0x00, 0x03, 0x98, 0x0B}));
    EXPECT_STREQ(text, "打包成功!");
}

TEST(PackWriteMultiple, TwoValues)
{
    const std::uint16_t values[] = {0x000A, 0x0102};
    std::uint8_t buffer[13] = {};
    // The length is 32 bits wide here, where the other packers use 8, because a full frame of 263
    // bytes would not fit in one byte.
    std::int32_t length = 0;
    const char* text = nullptr;
    EXPECT_TRUE(codec.packWriteMultipleRegisters(buffer, length, 1, 1, values, 2, &text));
    EXPECT_EQ(length, 13);
    // Seven bytes of header, two per register and two of CRC: 7 + 4 + 2 = 13. The seventh byte,
    // 04, counts the data bytes.
    EXPECT_EQ(Bytes(buffer, buffer + 13), (Bytes{0x01, 0x10, 0x00, 0x01, 0x00, 0x02, 0x04, 0x00,
                                                 0x0A, 0x01, 0x02, 0x92, 0x30}));
    EXPECT_STREQ(text, "打包成功!");
}

// The byte count is a single byte, so 127 registers, 254 bytes, are the most it can state; 128
// would need 256. The frame is then 7 + 254 + 2 = 263 bytes.
TEST(PackWriteMultiple, LargestCountFillsExactly263Bytes)
{
    std::uint16_t values[127];
    // The high byte is k and the low byte 0xFF - k, for example 0x01FE for k = 1, so a swapped,
    // skipped or repeated register shows up.
    for (int k = 0; k < 127; ++k)
        values[k] = static_cast<std::uint16_t>(0x0100 * k + 0xFF - k);
    ExactBlock buffer(Bytes(263));
    std::int32_t length = 0;
    ASSERT_TRUE(codec.packWriteMultipleRegisters(buffer.data.get(), length, 9, 0x0203, values, 127));
    ASSERT_EQ(length, 263);
    Bytes expected = {0x09, 0x10, 0x02, 0x03, 0x00, 127, 254};
    for (std::uint16_t v : values) {
        expected.push_back(static_cast<std::uint8_t>(v >> 8));
        expected.push_back(static_cast<std::uint8_t>(v & 0xFF));
    }
    EXPECT_EQ(Bytes(buffer.data.get(), buffer.data.get() + 263), WithCrc(expected));
}

TEST(PackWriteMultiple, CountOutOfRangeFails)
{
    std::uint16_t values[255] = {};
    // Zero is refused like the counts above 127, and with the same text.
    for (std::uint8_t count : {std::uint8_t{0}, std::uint8_t{128}, std::uint8_t{255}}) {
        // Room for 255 registers, 7 + 510 + 2 = 519 bytes, so a count accepted by mistake shows in
        // the result and not as an overrun of the buffer.
        std::uint8_t buffer[600] = {};
        std::int32_t length = 99;
        const char* text = nullptr;
        EXPECT_FALSE(codec.packWriteMultipleRegisters(buffer, length, 1, 0, values, count, &text))
            << "count " << int(count);
        EXPECT_EQ(length, 0);
        EXPECT_STREQ(text, "一次写入寄存器数量过多!");
    }
}

// The frame starts with FF FE, followed by the seven words high byte first, so 960 becomes 03 C0.
// That fills 16 bytes, zeros follow up to 28, and the CRC ends it at 30, low byte first.
TEST(PackModuleConfig, Frames)
{
    struct Case {
        const char* name;
        std::uint16_t w[7];
        Bytes head;
        std::uint8_t crcLow, crcHigh;
    } cases[] = {
        {"plain words", {1, 1, 0, 960, 1, 0, 960},
         {0xFF, 0xFE, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x03, 0xC0, 0x00, 0x01, 0x00, 0x00, 0x03, 0xC0},
         0x4C, 0x57},
        {"starting choices", {1, 1, 0x0400, 960, 1, 0x0400, 960},
         {0xFF, 0xFE, 0x00, 0x01, 0x00, 0x01, 0x04, 0x00, 0x03, 0xC0, 0x00, 0x01, 0x04, 0x00, 0x03, 0xC0},
         0x0B, 0x67},
        {"ascii 115200 odd, rtu 57600 none", {3, 0, 0x0600, 11520, 1, 0x0000, 5670},
         {0xFF, 0xFE, 0x00, 0x03, 0x00, 0x00, 0x06, 0x00, 0x2D, 0x00, 0x00, 0x01, 0x00, 0x00, 0x16, 0x26},
         0x7D, 0x78},
    };
    for (const auto& c : cases) {
        ExactBlock buffer(Bytes(30, 0xAA)); // stale bytes must not survive in the reserved run
        std::uint8_t length = 0;
        const char* text = nullptr;
        ASSERT_TRUE(codec.packModuleConfig(buffer.data.get(), length, c.w[0], c.w[1], c.w[2],
                                           c.w[3], c.w[4], c.w[5], c.w[6], &text));
        EXPECT_EQ(length, 30);
        Bytes expected = c.head;
        // Growing to 28 adds the twelve zero bytes between the last word and the CRC.
        expected.resize(28, 0x00);
        expected.push_back(c.crcLow);
        expected.push_back(c.crcHigh);
        EXPECT_EQ(Bytes(buffer.data.get(), buffer.data.get() + 30), expected) << c.name;
        EXPECT_STREQ(text, "打包成功!");
    }
}

TEST(Packers, NoBufferFailsWithZeroLength)
{
    const std::uint16_t values[2] = {1, 2};
    const char* text = nullptr;
    // The lengths start at 99, so a 0 afterwards was written by the packer. A caller that sends
    // `length` bytes after a failure then sends nothing.
    std::uint8_t len8 = 99;
    std::int32_t len32 = 99;

    EXPECT_FALSE(codec.packReadInputRegisters(nullptr, len8, 1, 0, 16, &text));
    EXPECT_EQ(len8, 0);
    EXPECT_STREQ(text, "缓冲区无效!");

    // Both are set back so that each packer has to report its own failure and not leave the one
    // before standing.
    text = nullptr, len8 = 99;
    EXPECT_FALSE(codec.packModuleConfig(nullptr, len8, 1, 1, 0, 960, 1, 0, 960, &text));
    EXPECT_EQ(len8, 0);
    EXPECT_STREQ(text, "缓冲区无效!");

    text = nullptr, len8 = 99;
    EXPECT_FALSE(codec.packWriteSingleRegister(nullptr, len8, 1, 1, 3, &text));
    EXPECT_EQ(len8, 0);
    EXPECT_STREQ(text, "缓冲区无效!");

    // The buffer test comes before the count test.
    text = nullptr, len32 = 99;
    EXPECT_FALSE(codec.packWriteMultipleRegisters(nullptr, len32, 1, 1, values, 0, &text));
    EXPECT_EQ(len32, 0);
    EXPECT_STREQ(text, "缓冲区无效!");

    // Without a place for the text nothing is reported, and nothing breaks.
    len8 = 99;
    EXPECT_FALSE(codec.packReadInputRegisters(nullptr, len8, 1, 0, 16));
    EXPECT_EQ(len8, 0);
}

// ---------------------------------------------------------------- read check

TEST(CheckRead, GoodReplyGivesTheEightValues)
{
    std::uint32_t values[8] = {};
    const char* text = kUntouched;
    ExactBlock reply(kReadReply);
    EXPECT_EQ(codec.checkReadReply(reply.data.get(), reply.size, 1, 0x04, values, &text), 0);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(values[k], kReadValues[k]) << "value " << k;
    EXPECT_EQ(text, kUntouched); // success reports no text
}

// The reply is what came back; slave and function are what had been asked for. The check has to
// find the difference between them.
struct ReadCase {
    const char* name;
    Bytes reply;
    std::uint8_t slave;
    std::uint8_t function;
    std::int32_t code;
    const char* text; // nullptr: no text expected
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class CheckReadCases : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CheckReadCases, ResultAndText)
{
    const ReadCase& c = GetParam();
    std::uint32_t values[8];
    // A marker that a failed check must leave in all eight places: values are written only when
    // the result is 0.
    for (auto& v : values)
        v = 0xDEADBEEF;
    const char* text = kUntouched;
    ExactBlock reply(c.reply);
    EXPECT_EQ(codec.checkReadReply(reply.data.get(), reply.size, c.slave, c.function, values, &text),
              c.code);
    // A null text in the case means the pointer itself must not be touched, as on success.
    if (c.text)
        EXPECT_STREQ(text, c.text);
    else
        EXPECT_EQ(text, kUntouched);
    if (c.code != 0) {
        for (auto v : values)
            EXPECT_EQ(v, 0xDEADBEEF) << "values written on failure";
    }
}

Bytes altered(Bytes b, std::size_t at, std::uint8_t value)
{
    // Leaves the CRC as it was, so changing a data byte alone makes a CRC error.
    b[at] = value;
    return b;
}

Bytes recrc37(Bytes b)
{
    // Cuts the old CRC off and adds a fitting one, so the changed byte gets past the CRC test and
    // is judged for itself.
    b.resize(35);
    return WithCrc(b);
}

// An exception gives 128 plus its code, so 2 becomes 130, and an unknown one gives 255. It is
// recognised only in the five-byte form: 0x84 in a reply of full length is merely a wrong
// function, 6. The exception of another function counts as too short, 9. The byte count is not
// compared, so 0x55 with a fitting CRC still gives 0.
INSTANTIATE_TEST_SUITE_P(
    Replies, CheckReadCases,
    ::testing::Values(
        ReadCase{"wrong_slave", kReadReply, 2, 0x04, 4, "返回的从机地址错误!"},
        ReadCase{"data_byte_altered", altered(kReadReply, 20, 0x00), 1, 0x04, 3, "CRC校验错误"},
        ReadCase{"crc_byte_altered", altered(kReadReply, 36, 0x1F), 1, 0x04, 3, "CRC校验错误"},
        ReadCase{"same_reply_twice", concat(kReadReply, kReadReply), 1, 0x04, 3, "CRC校验错误"},
        ReadCase{"byte_count_0x55_with_its_crc",
                 altered(altered(altered(kReadReply, 2, 0x55), 35, 0xCB), 36, 0xCF), 1, 0x04, 0,
                 nullptr},
        ReadCase{"function_differs", recrc37(altered(kReadReply, 1, 0x03)), 1, 0x04, 6, "返回功能码错误!"},
        ReadCase{"exception_form_is_just_wrong_function",
                 recrc37(altered(kReadReply, 1, 0x84)), 1, 0x04, 6, "返回功能码错误!"},
        ReadCase{"two_bytes", {0x01, 0x04}, 1, 0x04, 9, "返回数据长度过短!"},
        // Exception replies are recognised at their own length, CRC after the code.
        ReadCase{"exception_2", {0x01, 0x84, 0x02, 0xC2, 0xC1}, 1, 0x04, 130, "返回异常码2!"},
        ReadCase{"exception_1", {0x01, 0x84, 0x01, 0x82, 0xC0}, 1, 0x04, 129, "返回异常码1!"},
        ReadCase{"exception_4_address_5", {0x05, 0x84, 0x04, 0x03, 0x02}, 5, 0x04, 132,
                 "返回异常码4!"},
        ReadCase{"exception_7_unknown", {0x01, 0x84, 0x07, 0x02, 0xC2}, 1, 0x04, 255,
                 "返回未知异常码!"},
        ReadCase{"exception_bad_crc", {0x01, 0x84, 0x02, 0xC2, 0xC0}, 1, 0x04, 3, "CRC校验错误"},
        ReadCase{"exception_wrong_slave", {0x05, 0x84, 0x04, 0x03, 0x02}, 1, 0x04, 4,
                 "返回的从机地址错误!"},
        ReadCase{"exception_cut_short", {0x01, 0x84, 0x02, 0xC2}, 1, 0x04, 9, "返回数据长度过短!"},
        ReadCase{"exception_of_another_function", {0x01, 0x83, 0x02, 0xC0, 0xF1}, 1, 0x04, 9,
                 "返回数据长度过短!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckRead, AbsentReply)
{
    std::uint32_t values[8] = {};
    const char* text = nullptr;
    // The length claims a full reply, so it is the null pointer that decides the result.
    EXPECT_EQ(codec.checkReadReply(nullptr, 37, 1, 0x04, values, &text), 7);
    EXPECT_STREQ(text, "缓冲区无效!");
    EXPECT_EQ(codec.checkReadReply(nullptr, 37, 1, 0x04, values), 7); // no text place
}

// Every prefix of a good reply, and the reply with up to three bytes behind it, each in a
// block of exactly its own size: short blocks are refused without reading past their end.
TEST(CheckRead, EveryLengthStaysInsideTheBlock)
{
    const Bytes longer = concat(kReadReply, {0x00, 0x11, 0x22});
    // 37 is the only length that passes: 3 bytes of header, 32 of data and 2 of CRC. Shorter
    // replies give 9, and longer ones fail on the CRC.
    for (std::size_t length = 0; length <= 40; ++length) {
        ExactBlock reply(Bytes(longer.begin(), longer.begin() + length));
        std::uint32_t values[8] = {};
        const char* text = nullptr;
        const std::int32_t code = codec.checkReadReply(reply.data.get(), reply.size, 1, 0x04,
                                                       values, &text);
        if (length < 37) {
            EXPECT_EQ(code, 9) << "length " << length;
            EXPECT_STREQ(text, "返回数据长度过短!");
        } else if (length == 37) {
            EXPECT_EQ(code, 0);
        } else {
            EXPECT_EQ(code, 3) << "length " << length; // CRC still read from bytes 35, 36
        }
    }
}

// Random blocks of every length with a valid CRC at their end: whatever the verdict, the
// check stays inside the block (ASan) and gives one of its own codes.
TEST(CheckRead, RandomBlocksOfEveryLength)
{
    std::mt19937 rng(7);
    for (std::size_t length = 0; length <= 40; ++length) {
        // The function asked for, its exception form, and a different function altogether.
        for (std::uint8_t function : {std::uint8_t{0x04}, std::uint8_t{0x84}, std::uint8_t{0x03}}) {
            ExactBlock reply(RandomReply(rng, length, function));
            std::uint32_t values[8] = {};
            const std::int32_t code =
                codec.checkReadReply(reply.data.get(), reply.size, 1, 0x04, values);
            // Exceptions 1 to 6 give 129 to 134, and 255 stands for an unknown one. A wrong
            // address, 4, is not allowed below, because RandomReply writes the address that is
            // asked for.
            const bool exception = (code >= 129 && code <= 134) || code == 255;
            EXPECT_TRUE(code == 0 || code == 3 || code == 6 || code == 9 || exception)
                << "length " << length;
        }
    }
}

// ---------------------------------------------------------------- write checks

enum class Write { Single, Multiple };

// One row serves both kinds of write; `kind` selects the check that judges the reply.
struct WriteCase {
    const char* name;
    Write kind;
    Bytes reply;
    std::uint8_t slave;
    std::uint16_t reg;
    std::uint16_t second; // value (0x06) or register count (0x10)
    std::int32_t code;
    const char* text;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const WriteCase& c, std::ostream* os)
{
    *os << c.name;
}

// Gives both write checks one signature, so the tables and loops below can run either. The
// register count is narrowed to one byte, so a Multiple case must keep `second` at 255 or less.
std::int32_t runWrite(Write kind, const ExactBlock& reply, std::uint8_t slave, std::uint16_t reg,
                      std::uint16_t second, const char** text)
{
    if (kind == Write::Single)
        return codec.checkWriteSingleReply(reply.data.get(), reply.size, slave, reg, second, text);
    return codec.checkWriteMultipleReply(reply.data.get(), reply.size, slave, reg,
                                         static_cast<std::uint8_t>(second), text);
}

class CheckWriteCases : public ::testing::TestWithParam<WriteCase> {};

TEST_P(CheckWriteCases, ResultAndText)
{
    const WriteCase& c = GetParam();
    ExactBlock reply(c.reply);
    // Starts as null because a write check reports a text on success as well, unlike the read
    // check, which leaves the pointer alone.
    const char* text = nullptr;
    EXPECT_EQ(runWrite(c.kind, reply, c.slave, c.reg, c.second, &text), c.code);
    EXPECT_STREQ(text, c.text);
}

const Bytes kSingleEcho = {0x01, 0x06, 0x00, 0x01, 0x00, 0x03, 0x98, 0x0B};
// The reply to a multiple write repeats only the first register and the count, not the values.
const Bytes kMultipleReply = {0x01, 0x10, 0x00, 0x01, 0x00, 0x02, 0x10, 0x08};

// Each case changes one thing against a good reply: address 4, CRC 3, register 5, and 10 for a
// value or count that differs. The exception form of the other write function gives 6 here, where
// the read check calls a foreign exception too short.
INSTANTIATE_TEST_SUITE_P(
    Replies, CheckWriteCases,
    ::testing::Values(
        WriteCase{"single_echo", Write::Single, kSingleEcho, 1, 1, 3, 0, "写入成功!"},
        WriteCase{"single_value_differs", Write::Single, kSingleEcho, 1, 1, 4, 10,
                  "数据写入错误,没有写入成功!"},
        WriteCase{"single_register_differs", Write::Single, kSingleEcho, 1, 2, 3, 5,
                  "返回寄存器地址错误!"},
        WriteCase{"single_wrong_slave", Write::Single, kSingleEcho, 2, 1, 3, 4,
                  "返回的从机地址错误!"},
        WriteCase{"single_crc_altered", Write::Single, altered(kSingleEcho, 7, 0x0C), 1, 1, 3, 3,
                  "CRC校验错误"},
        WriteCase{"single_exception_2", Write::Single, {0x01, 0x86, 0x02, 0xC3, 0xA1}, 1, 1, 3,
                  130, "返回异常码2!"},
        WriteCase{"single_given_0x90", Write::Single, {0x01, 0x90, 0x02, 0xCD, 0xC1}, 1, 1, 3, 6,
                  "返回功能码错误!"},
        WriteCase{"multiple_reply", Write::Multiple, kMultipleReply, 1, 1, 2, 0, "写入成功!"},
        WriteCase{"multiple_count_differs", Write::Multiple, kMultipleReply, 1, 1, 3, 10,
                  "数据写入错误,返回的寄存器数量不一致!"},
        WriteCase{"multiple_register_differs", Write::Multiple, kMultipleReply, 1, 0, 2, 5,
                  "返回寄存器地址错误!"},
        WriteCase{"multiple_exception_2", Write::Multiple, {0x01, 0x90, 0x02, 0xCD, 0xC1}, 1, 1,
                  2, 130, "返回异常码2!"},
        WriteCase{"multiple_exception_7_unknown", Write::Multiple, {0x01, 0x90, 0x07, 0x0D, 0xC2},
                  1, 1, 2, 255, "返回未知异常码!"},
        WriteCase{"multiple_given_0x86", Write::Multiple, {0x01, 0x86, 0x02, 0xC3, 0xA1}, 1, 1, 2,
                  6, "返回功能码错误!"},
        WriteCase{"multiple_two_bytes", Write::Multiple, {0x01, 0x10}, 1, 1, 2, 9,
                  "返回数据长度过短!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckWrite, EveryExceptionCode)
{
    const char* const texts[] = {"返回异常码1!", "返回异常码2!", "返回异常码3!",
                                 "返回异常码4!", "返回异常码5!", "返回异常码6!"};
    for (Write kind : {Write::Single, Write::Multiple}) {
        // An exception reply carries the function code with its top bit set: 0x06 becomes 0x86 and
        // 0x10 becomes 0x90.
        const std::uint8_t function = kind == Write::Single ? 0x86 : 0x90;
        for (int exception = 0; exception < 256; ++exception) {
            // Three bytes and a CRC make the five-byte exception form, here from address 5 and for
            // all 256 possible codes.
            ExactBlock reply(WithCrc({0x05, function, static_cast<std::uint8_t>(exception)}));
            const char* text = nullptr;
            const std::int32_t code = runWrite(kind, reply, 5, 1, 1, &text);
            if (exception >= 1 && exception <= 6) {
                EXPECT_EQ(code, 128 + exception);
                EXPECT_STREQ(text, texts[exception - 1]);
            } else if (exception == 0x0A || exception == 0x0B) {
                // A gateway's: nothing answered behind it.
                EXPECT_TRUE(modbusRTU::IsGatewayNoTarget(code)) << "exception " << exception;
                // The two gateway codes stay apart from the module's own exceptions, so a caller
                // can tell a silent target from one that refused.
                EXPECT_FALSE(modbusRTU::IsException(code));
                EXPECT_STREQ(text, "网关: 目标设备无应答");
            } else {
                // What is left is 0, 7 to 9 and 12 upwards, which all share the one code for
                // unknown.
                EXPECT_EQ(code, 255) << "exception " << exception;
                EXPECT_STREQ(text, "返回未知异常码!");
            }
        }
    }
}

TEST(CheckWrite, AbsentReply)
{
    const char* text = nullptr;
    EXPECT_EQ(codec.checkWriteSingleReply(nullptr, 8, 1, 1, 3, &text), 7);
    EXPECT_STREQ(text, "缓冲区无效!");
    text = nullptr;
    EXPECT_EQ(codec.checkWriteMultipleReply(nullptr, 8, 1, 1, 2, &text), 7);
    EXPECT_STREQ(text, "缓冲区无效!");
}

// Blocks of every length whose CRC is right and whose function code matches: an echo too
// short to hold both fields in front of its CRC is refused, never read past.
TEST(CheckWrite, EveryLengthStaysInsideTheBlock)
{
    for (Write kind : {Write::Single, Write::Multiple}) {
        // Address, function, register and value or count: the six bytes an echo needs in front of
        // its CRC.
        const Bytes fields = kind == Write::Single ? Bytes{0x01, 0x06, 0x00, 0x01, 0x00, 0x03}
                                                   : Bytes{0x01, 0x10, 0x00, 0x01, 0x00, 0x02};
        const std::uint16_t second = kind == Write::Single ? 3 : 2;
        for (std::size_t length = 0; length <= 40; ++length) {
            Bytes body = fields;
            // A short length cuts the fields off and a long one pads them with 0x5A. Length 5
            // keeps 01 06 00 for a single write, while length 10 has all six bytes and two of
            // padding.
            body.resize(length < 2 ? length : length - 2, 0x5A);
            ExactBlock reply(length < 2 ? body : WithCrc(body));
            const char* text = nullptr;
            const std::int32_t code = runWrite(kind, reply, 1, 1, second, &text);
            if (length < 8) {
                // Under 3 bytes the CRC steals byte 1, so only the short-block cases remain.
                EXPECT_TRUE(code == 9 || code == 6 || code == 3 || code >= 129)
                    << "length " << length << " code " << code;
                // Length 3 is the one exception: its body is the address alone, so the CRC's low
                // byte stands where the function code is read and the verdict depends on it. The
                // other lengths below 8 must give 9.
                if (length < 3 || length >= 4) {
                    EXPECT_EQ(code, 9) << "length " << length;
                }
            } else {
                // From 8 bytes up both fields are present and match. Padding between them and the
                // CRC does not change the result, as long as the CRC covers it.
                EXPECT_EQ(code, 0) << "length " << length;
                EXPECT_STREQ(text, "写入成功!");
            }
        }
    }
}

// Random content of every length, with each kind of function byte: stays inside the block.
TEST(CheckWrite, RandomBlocksOfEveryLength)
{
    std::mt19937 rng(11);
    for (Write kind : {Write::Single, Write::Multiple}) {
        const std::uint8_t f = kind == Write::Single ? 0x06 : 0x10;
        for (std::size_t length = 0; length <= 40; ++length) {
            // The function that was sent, its exception form (0x86 or 0x90), and 0x04, which
            // answers neither write.
            for (std::uint8_t function : {f, static_cast<std::uint8_t>(f + 0x80), std::uint8_t{0x04}}) {
                ExactBlock reply(RandomReply(rng, length, function));
                const char* text = nullptr;
                const std::int32_t code = runWrite(kind, reply, 1, 1, 1, &text);
                // Whatever the verdict, a write check must leave a text for the caller.
                EXPECT_NE(text, nullptr);
                // 4 and 7 are missing on purpose: RandomReply puts the expected address first, and
                // the block is never null. The last term takes in the known, unknown and gateway
                // exceptions.
                EXPECT_TRUE(code == 0 || code == 3 || code == 5 || code == 6 || code == 9 ||
                            code == 10 || code >= 129)
                    << "length " << length;
            }
        }
    }
}

} // namespace
