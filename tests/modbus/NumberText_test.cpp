// The one reading of numbers every input shares: what it takes and what it refuses,
// signed and unsigned, at the edges of the types.

#include "modbus/NumberText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <optional>

using Sign = NumberText::Sign;

// Each text is read twice, without and with a sign allowed. Both readings give a 64-bit signed
// value, so the unsigned one also ends at INT64_MAX, and it refuses a minus even in "-0". The
// whole text must be the number: a blank, a plus or a trailing letter makes it no number at all.
TEST(NumberText, Integers)
{
    const struct {
        const char* text;
        std::optional<std::int64_t> unsignedValue, signedValue;
    } cases[] = {
        {"0", 0, 0},
        {"9600", 9600, 9600},
        {"007", 7, 7},
        {"000000000000000000009", 9, 9},
        {"9223372036854775807", INT64_MAX, INT64_MAX},
        {"9223372036854775808", std::nullopt, std::nullopt}, // overflow, not wrapped or clamped
        {"-9223372036854775808", std::nullopt, INT64_MIN},
        {"-9223372036854775809", std::nullopt, std::nullopt},
        {"-5", std::nullopt, -5},
        {"-0", std::nullopt, 0},
        {"-", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"+5", std::nullopt, std::nullopt},
        {"--5", std::nullopt, std::nullopt},
        {"9600x", std::nullopt, std::nullopt},
        {"96 00", std::nullopt, std::nullopt},
        {" 5", std::nullopt, std::nullopt},
        {"5 ", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
        {"1e3", std::nullopt, std::nullopt},
        {"1.0", std::nullopt, std::nullopt},
        {"1,5", std::nullopt, std::nullopt},
        {"١٢", std::nullopt, std::nullopt}, // digits of another script
        {"٣", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Two optionals are equal when both are empty or both hold the same value, so a refused
        // text cannot pass for a zero.
        EXPECT_EQ(NumberText::Integer(c.text), c.unsignedValue) << c.text;
        EXPECT_EQ(NumberText::Integer(c.text, Sign::Signed), c.signedValue) << c.text;
    }
}

// A point needs a digit on at least one side, and an exponent needs a digit after its mark. A plus
// is taken in the exponent but not in front. Values outside the range of double are refused at
// both ends: 1e309 does not become infinity and 1e-400 does not become 0.
TEST(NumberText, Decimals)
{
    const struct {
        const char* text;
        std::optional<double> unsignedValue, signedValue;
    } cases[] = {
        {"2", 2, 2},
        {"2.5", 2.5, 2.5},
        {".5", 0.5, 0.5},
        {"5.", 5, 5},
        {"007.250", 7.25, 7.25},
        {"1E-05", 1e-5, 1e-5}, // as spreadsheets write small numbers
        {"3e+2", 300, 300},
        {"3e2", 300, 300},
        {"-0.5", std::nullopt, -0.5},
        {"-.5", std::nullopt, -0.5},
        {"1.7976931348623157e308", 1.7976931348623157e308, 1.7976931348623157e308},
        {"1e309", std::nullopt, std::nullopt},
        {"-1e309", std::nullopt, std::nullopt},
        {"1e-400", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {".", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {"-.", std::nullopt, std::nullopt},
        {"e5", std::nullopt, std::nullopt},
        {".e5", std::nullopt, std::nullopt},
        {"1e", std::nullopt, std::nullopt},
        {"1e+", std::nullopt, std::nullopt},
        {"1e2.5", std::nullopt, std::nullopt},
        {"1..2", std::nullopt, std::nullopt},
        {"+1", std::nullopt, std::nullopt},
        {"1,5", std::nullopt, std::nullopt},
        {"1.5x", std::nullopt, std::nullopt},
        {" 1.5", std::nullopt, std::nullopt},
        {"1.5 ", std::nullopt, std::nullopt},
        {"nan", std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt},
        {"-inf", std::nullopt, std::nullopt},
        {"infinity", std::nullopt, std::nullopt},
        {"0x1p3", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Compared exactly, with no tolerance, so the reading must give the same double as the
        // compiler does for the literal.
        EXPECT_EQ(NumberText::Decimal(c.text), c.unsignedValue) << c.text;
        EXPECT_EQ(NumberText::Decimal(c.text, Sign::Signed), c.signedValue) << c.text;
    }
}

TEST(NumberText, DecimalsIgnoreTheLocale)
{
    // A locale whose decimal mark is a comma must not make "1,5" a number nor "1.5" none.
    const char* set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // setlocale gives null when the German locale is not installed. The fallback keeps the test
    // running, though its decimal mark is a point.
    if (!set)
        set = std::setlocale(LC_NUMERIC, "C.UTF-8");
    EXPECT_EQ(NumberText::Decimal("1.5"), 1.5);
    EXPECT_EQ(NumberText::Decimal("1,5"), std::nullopt);
    // The locale belongs to the whole process, so it is put back for the tests that follow. The
    // checks above are EXPECT and not ASSERT, so a failure still reaches this line.
    std::setlocale(LC_NUMERIC, "C");
}

// The words Decimal refuses have a reader of their own. Case does not matter, and infinity may
// carry either sign.
TEST(NumberText, NonFiniteWords)
{
    // NaN is unequal even to itself, so it needs isnan where the infinities can be compared.
    EXPECT_TRUE(std::isnan(*NumberText::NonFinite("NaN")));
    EXPECT_TRUE(std::isnan(*NumberText::NonFinite("nan")));
    for (const char* text : {"inf", "+Inf", "INFINITY", "Infinity"})
        EXPECT_EQ(NumberText::NonFinite(text), HUGE_VAL) << text;
    for (const char* text : {"-Inf", "-inf", "-infinity"})
        EXPECT_EQ(NumberText::NonFinite(text), -HUGE_VAL) << text;
    // Only whole words count: "infin" is cut short, and "nan(1)" and " inf", which strtod would
    // take, are refused too.
    for (const char* text : {"", "1", "na", "+nan", "nan(1)", "infin", " inf", "inf ", "--inf", "+"})
        EXPECT_EQ(NumberText::NonFinite(text), std::nullopt) << text;
}
