// The programs' JSON: every byte string one valid JSON string in UTF-8, numbers in the
// form the windows show them and read back as the same value, keys in the order set.

#include <gtest/gtest.h>

#include "module/KtqModule.h"
#include "records/JsonWriter.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using Value = JsonWriter::Value;

TEST(JsonWriter, QuotesEveryTextAsOneJsonStringInUtf8)
{
    const struct {
        const char* what;
        std::string text;
        std::string json;
    } cases[] = {
        {"plain", "ktq-sim0", R"("ktq-sim0")"},
        {"empty", "", R"("")"},
        {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
        {"line ends and tab", "a\nb\rc\td", R"("a\nb\rc\td")"},
        {"other control bytes", std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
        {"a NUL inside", std::string("a\0b", 3), R"("a\u0000b")"},
        {"DEL and a slash pass", "a\x7f/b", "\"a\x7f/b\""},
        {"Chinese and a unit sign pass", "从机无应答 m³", "\"从机无应答 m³\""},
        {"a four-byte sequence passes", "\xF0\x9F\x94\xA5", "\"\xF0\x9F\x94\xA5\""},
        {"a stray byte is replaced", "bad\xff" "byte", "\"bad\xEF\xBF\xBD" "byte\""},
        {"a cut sequence is replaced", "end\xE6\xB5", "\"end\xEF\xBF\xBD\""},
        {"a surrogate is replaced", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonWriter::Compact(c.text), c.json) << c.what;
        // A key is quoted the same way.
        EXPECT_EQ(JsonWriter::Compact(Value{{c.text, 1}}), '{' + c.json + ":1}") << c.what;
    }
}

TEST(JsonWriter, NumbersInTheFormTheWindowsShow)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        const char* json;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},                  // never "-0"
        {2, "2"},                     // never "2.0"
        {-75, "-75"},
        {0.001, "0.001"},
        {-1.999, "-1.999"},
        {4.5, "4.5"},
        {16777.216, "16777.216"},
        {123456.79, "123456.79"},
        {999999999999999, "999999999999999"},
        {1e15, "1e+15"},
        {4.5e15, "4.5e+15"},
        {3.4e38, "3.4e+38"},
        {-9.024095e19, "-9.024095e+19"}, // the library's own form has 17 digits
        {3.7329295e19, "3.7329295e+19"},
        {1e-5, "1e-05"},
        {0.0001, "0.0001"},
        {0.1 + 0.2, "0.3"},           // at most 15 digits, as shown
        {1.0 / 3, "0.333333333333333"},
        {kNaN, "null"},
        {kInf, "null"},
        {-kInf, "null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonWriter::Compact(c.value), c.json) << c.value;
    // Whole numbers the document holds as integers are written as the library writes them.
    EXPECT_EQ(JsonWriter::Compact(Value{std::uint8_t{247}, std::int64_t{-3}, 9007199254740993LL}),
              "[247,-3,9007199254740993]");
}

// Every value a read can give (a module's single-precision value cut as the window cuts it)
// is written so that a reader gets that very value back.
TEST(JsonWriter, EveryShownValueReadsBackAsItself)
{
    const auto same = [](double shown) {
        const std::string text = JsonWriter::Compact(shown);
        const double back = Value::parse(text).get<double>();
        return back == shown ? ::testing::AssertionSuccess()
                             : ::testing::AssertionFailure() << shown << " written " << text << " read " << back;
    };
    // The thousandths near zero and about the edge where the cut changes its way.
    for (int k = -100000; k <= 100000; ++k)
        ASSERT_TRUE(same(KtqModule::DisplayedValue(static_cast<float>(k) / 1000.0f)));
    for (float v = 16000.0f; v < 17500.0f; v = std::nextafter(v, 1e9f))
        ASSERT_TRUE(same(KtqModule::DisplayedValue(v)));
    // Whatever bits a module may send, over the whole range.
    std::mt19937 random(20260301);
    for (int n = 0; n < 300000; ++n) {
        const std::uint32_t bits = random();
        float v;
        std::memcpy(&v, &bits, sizeof v);
        const double shown = KtqModule::DisplayedValue(v);
        if (std::isfinite(shown))
            ASSERT_TRUE(same(shown));
        else
            ASSERT_EQ(JsonWriter::Compact(shown), "null");
    }
}

TEST(JsonWriter, KeysInTheOrderSetCompactOrIndented)
{
    Value doc;
    doc["zeta"] = 1;
    doc["alpha"] = Value::array({0.5, nullptr, true, "x"});
    doc["empty"] = Value::array();
    doc["none"] = Value::object();
    doc["inner"] = {{"b", -0.0}, {"a", Value::array({Value::object({{"k", 2}})})}};
    EXPECT_EQ(JsonWriter::Compact(doc),
              R"({"zeta":1,"alpha":[0.5,null,true,"x"],"empty":[],"none":{},"inner":{"b":0,"a":[{"k":2}]}})");
    EXPECT_EQ(JsonWriter::Indented(doc), "{\n"
                                         "    \"zeta\": 1,\n"
                                         "    \"alpha\": [\n"
                                         "        0.5,\n"
                                         "        null,\n"
                                         "        true,\n"
                                         "        \"x\"\n"
                                         "    ],\n"
                                         "    \"empty\": [\n"
                                         "    ],\n"
                                         "    \"none\": {\n"
                                         "    },\n"
                                         "    \"inner\": {\n"
                                         "        \"b\": 0,\n"
                                         "        \"a\": [\n"
                                         "            {\n"
                                         "                \"k\": 2\n"
                                         "            }\n"
                                         "        ]\n"
                                         "    }\n"
                                         "}\n");
}
