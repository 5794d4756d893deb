// Module map: displayed values, code tables, units and the configuration record.

#include "modbus/modbusRTU.h"
#include "module/KtqModule.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------- displayed value

struct ShownCase {
    std::uint32_t raw; // register pair, high register first
    // The double nearest the decimal, not a widened float: 12.345f turned into a double would
    // differ from 12.345 and fail the exact comparison.
    double shown;
    const char* text;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ShownCase& c, std::ostream* os)
{
    *os << std::hex << "0x" << c.raw;
}

class Displayed : public ::testing::TestWithParam<ShownCase> {};

// Follows a register pair through the whole chain: bits to float, float to the value cut to
// thousandths, value to text. For -1.2345 the product by 1000 is about -1234.5, the cut leaves
// -1234, and the division gives -1.234.
TEST_P(Displayed, CutToThousandthsInSinglePrecision)
{
    const ShownCase& c = GetParam();
    const double shown = KtqModule::DisplayedValue(KtqModule::ChannelValue(c.raw));
    EXPECT_EQ(shown, c.shown);
    // Also the check that catches a negative zero, since -0.0 == 0.0 lets the comparison above
    // pass.
    EXPECT_EQ(KtqModule::FormatDisplayed(shown), c.text);
}

// The two large powers of two lie on either side of what a 32-bit integer can hold after the
// product by 1000: 2097152 gives 2,097,152,000, which fits below 2,147,483,647, and 4194304 gives
// 4,194,304,000, which does not. Both must show in full.
INSTANTIATE_TEST_SUITE_P(
    Readings, Displayed,
    ::testing::Values(ShownCase{0x40800000, 4.0, "4"},        // 4.0
                      ShownCase{0x41A00000, 20.0, "20"},      // 20.0
                      ShownCase{0x4145851F, 12.345, "12.345"}, // 12.345
                      ShownCase{0x4080C49C, 4.024, "4.024"},   // 4.024
                      // Just below 9.999: the single-precision product is exactly 9999, the
                      // double one 9998.99..., which would show 9.998.
                      ShownCase{0x411FFBE7, 9.999, "9.999"},
                      ShownCase{0xBF9E0419, -1.234, "-1.234"}, // -1.2345: cut toward zero
                      ShownCase{0x3A6BEDFA, 0.0, "0"},         // 0.0009
                      ShownCase{0xBA6BEDFA, 0.0, "0"},         // -0.0009 must not show "-0"
                      ShownCase{0x80000000, 0.0, "0"},         // -0.0
                      ShownCase{0xBF800000, -1.0, "-1"},
                      // Large readings are neither wrapped nor clamped: their shortest
                      // decimal form, as the module's float gives it.
                      ShownCase{0x4A800000, 4194304.0, "4194304"},
                      ShownCase{0xCA800000, -4194304.0, "-4194304"},
                      ShownCase{0x4F800000, 4294967296.0, "4294967296"}, // 2^32
                      ShownCase{0x4A000000, 2097152.0, "2097152"}));     // 2^21, inside int32

TEST(DisplayedValue, NonFiniteStaysNonFinite)
{
    const float inf = std::numeric_limits<float>::infinity();
    const double nan = KtqModule::DisplayedValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(nan));
    EXPECT_EQ(KtqModule::FormatDisplayed(nan), "NaN");
    // Infinity carries its sign in both directions, unlike finite positive values, which show no
    // plus.
    EXPECT_EQ(KtqModule::FormatDisplayed(KtqModule::DisplayedValue(inf)), "+Inf");
    EXPECT_EQ(KtqModule::FormatDisplayed(KtqModule::DisplayedValue(-inf)), "-Inf");
    // A signalling NaN from the wire, any sign.
    EXPECT_EQ(KtqModule::FormatDisplayed(KtqModule::DisplayedValue(KtqModule::ChannelValue(0xFF800001))),
              "NaN");
}

// Past 16777.216 the product by 1000 cannot hold the thousandths in single precision: the
// float's shortest decimal form is cut instead, and only infinity shows as infinity.
TEST(DisplayedValue, EveryMagnitudeShowsWhatTheModuleSent)
{
    // Single precision holds whole numbers without gaps up to 2^24 = 16777216, which is where the
    // product by 1000 stops being usable. 16777.215f is really 16777.21484375; its product rounds
    // to 16777215 and so still shows 16777.215. From the next row on, neighbouring floats are
    // about 0.002 apart and the shortest decimal form takes over.
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {1e-4f, "0"},
        {-1e-4f, "0"},
        {1.2345f, "1.234"},
        {16777.215f, "16777.215"}, // the last of the product's range
        {16777.216f, "16777.217"},   // the float nearest, 16777.216796875, in its shortest form
        {-16777.216f, "-16777.217"},
        {123456.789f, "123456.79"},
        {-123456.789f, "-123456.79"},
        {2147483.75f, "2147483.8"},
        {4194304.0f, "4194304"},
        {1e10f, "10000000000"},
        {-1e10f, "-10000000000"},
        {3.0e35f, "3e+35"},
        {std::numeric_limits<float>::max(), "3.4028235e+38"},
        {-std::numeric_limits<float>::max(), "-3.4028235e+38"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(KtqModule::FormatDisplayed(KtqModule::DisplayedValue(c.value)), c.text);
    }
}

// A decimal of up to 15 significant digits survives the trip through a double. With 17 digits the
// binary remainder would begin to show, as in 0.10000000000000001 for 0.1.
TEST(FormatDisplayed, FifteenSignificantDigits)
{
    EXPECT_EQ(KtqModule::FormatDisplayed(-0.001), "-0.001");
    EXPECT_EQ(KtqModule::FormatDisplayed(0.0), "0");
    // The sign of zero is dropped by the formatting itself, so a negative zero that did not come
    // through DisplayedValue shows as "0" too.
    EXPECT_EQ(KtqModule::FormatDisplayed(-0.0), "0");
    EXPECT_EQ(KtqModule::FormatDisplayed(123456.789), "123456.789");
    EXPECT_EQ(KtqModule::FormatDisplayed(1e20), "1e+20");
    EXPECT_EQ(KtqModule::FormatDisplayed(-std::numeric_limits<double>::infinity()), "-Inf");
}

// A whole reply of module 1, from the wire to the numbers shown.
TEST(DisplayedValue, FromReplyToScreen)
{
    // Address 1, function 4 and a byte count of 0x20, which is 32 bytes for eight channels of
    // four. Five values follow, high register first: 41 45 85 1F is 0x4145851F, or 12.345.
    Bytes reply = {0x01, 0x04, 0x20, 0x40, 0x80, 0x00, 0x00, 0x41, 0xA0, 0x00, 0x00, 0x41,
                   0x45, 0x85, 0x1F, 0x40, 0x80, 0xC4, 0x9C, 0x41, 0x1F, 0xFB, 0xE7};
    // Three header bytes and 32 data bytes make 35, so this fills channels 5 to 7 with zeros. The
    // two bytes pushed next are the CRC, low byte first; they must be worked out again if a byte
    // before them changes.
    reply.resize(35, 0x00);
    reply.push_back(0x8E);
    reply.push_back(0x31);
    const modbusRTU codec;
    std::uint32_t raw[KtqModule::kChannels] = {};
    // Zero means the reply was accepted. The assertion ends the test otherwise, since the checks
    // below would then compare values that did not come from the reply.
    ASSERT_EQ(codec.checkReadReply(reply.data(), KtqModule::kReadReplyLength, 1,
                                   KtqModule::kReadFunction, raw),
              0);
    const double expected[] = {4, 20, 12.345, 4.024, 9.999, 0, 0, 0};
    const char* const texts[] = {"4", "20", "12.345", "4.024", "9.999", "0", "0", "0"};
    for (int k = 0; k < KtqModule::kChannels; ++k) {
        const double shown = KtqModule::DisplayedValue(KtqModule::ChannelValue(raw[k]));
        EXPECT_EQ(shown, expected[k]) << "AI" << k;
        EXPECT_EQ(KtqModule::FormatDisplayed(shown), texts[k]) << "AI" << k;
    }
}

// ---------------------------------------------------------------- code tables

using Lookup = std::optional<std::uint16_t> (*)(int);

struct TableCase {
    const char* name;
    Lookup lookup;
    std::vector<std::uint16_t> codes; // index 0 upward
    // Indices that must give no code: -1, the value of a list without a selection, and the first
    // index past the end, with some further out.
    std::vector<int> outside;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TableCase& c, std::ostream* os)
{
    *os << c.name;
}

class CodeTables : public ::testing::TestWithParam<TableCase> {};

TEST_P(CodeTables, IndexToCode)
{
    const TableCase& c = GetParam();
    // Comparing the optional with a plain code also fails when the lookup returns nothing, so no
    // separate check is needed.
    for (std::size_t i = 0; i < c.codes.size(); ++i)
        EXPECT_EQ(c.lookup(static_cast<int>(i)), c.codes[i]) << c.name << " index " << i;
    for (int i : c.outside)
        EXPECT_EQ(c.lookup(i), std::nullopt) << c.name << " index " << i;
}

std::vector<std::uint16_t> addresses()
{
    std::vector<std::uint16_t> codes;
    // The counter is wider than a byte on purpose: a uint8_t would wrap from 255 to 0 and the loop
    // would not end. Index 0 holds address 1, so the last valid index is 254 and 255 is already
    // outside.
    for (std::uint16_t a = 1; a <= 255; ++a)
        codes.push_back(a);
    return codes;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, CodeTables,
    ::testing::Values(
        TableCase{"mode", &KtqModule::ModeCode, {0, 1}, {-1, 2, 3, 255}},
        TableCase{"parity", &KtqModule::ParityCode, {0x0000, 0x0400, 0x0600}, {-1, 3, 8, 255}},
        // 57600 is 5670 on the module, not 5760.
        TableCase{"baud", &KtqModule::BaudCode, {120, 240, 480, 960, 1920, 3840, 5670, 11520},
                  {-1, 8, 255}},
        TableCase{"address", &KtqModule::AddressCode, addresses(), {-1, 255, 256, 1000}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Units, PerTypeAndChannel)
{
    for (int ch = 0; ch < KtqModule::kChannels; ++ch) {
        EXPECT_EQ(KtqModule::UnitOf(KtqModule::KTQ_8I, ch), KtqModule::Unit::mA) << ch;
        EXPECT_EQ(KtqModule::UnitOf(KtqModule::KTQ_8V, ch), KtqModule::Unit::V) << ch;
        EXPECT_EQ(KtqModule::UnitOf(KtqModule::KTQ_4V4I, ch),
                  ch < 4 ? KtqModule::Unit::V : KtqModule::Unit::mA)
            << ch;
        // A type list without a selection shows milliamperes.
        EXPECT_EQ(KtqModule::UnitOf(-1, ch), KtqModule::Unit::mA) << ch;
        // 3 is one past the types tested above and gets the same fallback as no selection.
        EXPECT_EQ(KtqModule::UnitOf(3, ch), KtqModule::Unit::mA) << ch;
    }
    EXPECT_STREQ(KtqModule::UnitText(KtqModule::Unit::mA), "mA");
    EXPECT_STREQ(KtqModule::UnitText(KtqModule::Unit::V), "V");
}

// ---------------------------------------------------------------- configuration record

Bytes packRecord(const KtqModule::ConfigRecord& r)
{
    const modbusRTU codec;
    std::uint8_t buffer[KtqModule::kConfigFrameLength] = {};
    std::uint8_t length = 0;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_TRUE(codec.packModuleConfig(buffer, length, r.localAddress, r.m1Mode, r.modbus1_check,
                                       r.modbus1_rate, r.m2Mode, r.modbus2_check, r.modbus2_rate));
    EXPECT_EQ(length, KtqModule::kConfigFrameLength);
    return Bytes(buffer, buffer + length);
}

// Builds the expected frame from its leading bytes: zeros up to 28, then the CRC with its low byte
// first, 30 bytes in all.
Bytes configFrame(Bytes head, std::uint8_t crcLow, std::uint8_t crcHigh)
{
    head.resize(28, 0x00);
    head.push_back(crcLow);
    head.push_back(crcHigh);
    return head;
}

TEST(ConfigRecord, StartingChoices)
{
    // Local address 1, both ports RTU, Even, 9600.
    const auto result = KtqModule::MakeConfigRecord(0, 1, 1, 3, 1, 1, 3);
    // Has to be an ASSERT: reading through an empty optional on the next line would be undefined
    // behaviour.
    ASSERT_TRUE(result.record);
    const auto& r = *result.record;
    EXPECT_EQ(r.localAddress, 1);
    EXPECT_EQ(r.m1Mode, 1);
    EXPECT_EQ(r.modbus1_check, 0x0400);
    EXPECT_EQ(r.modbus1_rate, 960);
    EXPECT_EQ(r.m2Mode, 1);
    EXPECT_EQ(r.modbus2_check, 0x0400);
    EXPECT_EQ(r.modbus2_rate, 960);
    // After the two leading bytes, the fields take two bytes each with the high byte first, in the
    // order address, then mode, parity and baud for each port. Baud code 960 appears as 03 C0.
    EXPECT_EQ(packRecord(r),
              configFrame({0xFF, 0xFE, 0x00, 0x01, 0x00, 0x01, 0x04, 0x00, 0x03, 0xC0, 0x00, 0x01,
                           0x04, 0x00, 0x03, 0xC0},
                          0x0B, 0x67));
}

TEST(ConfigRecord, ParityComesBeforeBaudInTheFrame)
{
    // Local address 3; M1 ASCII, Odd, 115200; M2 RTU, Node, 57600.
    const auto result = KtqModule::MakeConfigRecord(2, 0, 2, 7, 1, 0, 6);
    ASSERT_TRUE(result.record);
    // The two ports differ in mode, parity and baud here, so swapping them would show, which it
    // would not with the equal ports of the starting choices. M1's baud code 11520 is 2D 00 and
    // M2's 5670 is 16 26.
    EXPECT_EQ(packRecord(*result.record),
              configFrame({0xFF, 0xFE, 0x00, 0x03, 0x00, 0x00, 0x06, 0x00, 0x2D, 0x00, 0x00, 0x01,
                           0x00, 0x00, 0x16, 0x26},
                          0x7D, 0x78));
}

TEST(ConfigRecord, NamesTheFirstListWithoutSelection)
{
    using F = KtqModule::ConfigField;
    // In the order of MakeConfigRecord's arguments, so that k picks the same field in all three
    // arrays.
    const F fields[] = {F::LocalAddress, F::M1Mode, F::M1Parity, F::M1Baud,
                        F::M2Mode,       F::M2Parity, F::M2Baud};
    const int good[7] = {0, 1, 1, 3, 1, 1, 3};
    // These are the list lengths: 255 addresses, 2 modes, 3 parities and 8 baud rates. A list that
    // grows needs its entry raised here, or a valid index would be expected to fail.
    const int past[7] = {255, 2, 3, 8, 2, 3, 8}; // one past the end of each list
    for (int k = 0; k < 7; ++k) {
        for (int bad : {-1, past[k]}) {
            int idx[7];
            // Starts again from the good choices each time, so that exactly one field is wrong and
            // badField can name no other.
            std::copy(std::begin(good), std::end(good), idx);
            idx[k] = bad;
            const auto result =
                KtqModule::MakeConfigRecord(idx[0], idx[1], idx[2], idx[3], idx[4], idx[5], idx[6]);
            EXPECT_FALSE(result.record) << "field " << k << " index " << bad;
            EXPECT_EQ(result.badField, fields[k]) << "field " << k << " index " << bad;
        }
    }
    // Several bad lists: the first in record order is named.
    const auto result = KtqModule::MakeConfigRecord(0, 1, 9, 3, -1, 1, 99);
    EXPECT_FALSE(result.record);
    // M1's parity (9), M2's mode (-1) and M2's baud (99) are all out of range; the parity comes
    // first in the record, so the user is pointed to that list.
    EXPECT_EQ(result.badField, F::M1Parity);
}

} // namespace
