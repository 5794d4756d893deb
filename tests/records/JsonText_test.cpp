// Quoting texts for the programs' JSON: every byte string gives one valid JSON string.

#include <gtest/gtest.h>

#include "records/JsonText.h"

// Runs a table of texts through JsonText::Quoted and compares each result, surrounding quotes
// included, with the exact JSON expected.
TEST(JsonText, QuotesEveryTextAsOneJsonStringInUtf8)
{
    const struct {
        const char* what;
        // Given with a length where a NUL is inside, since a C string would end there.
        std::string text;
        // The cut sequence E6 B5 gives one replacement mark, the surrogate's three bytes give
        // three.
        std::string json;
    } cases[] = {
        {"plain", "ktq-sim0", R"("ktq-sim0")"},
        {"empty", "", R"("")"},
        {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
        {"line ends and tab", "a\nb\rc\td", R"("a\nb\rc\td")"},
        {"other control bytes", std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
        {"a NUL inside", std::string("a\0b", 3), R"("a\u0000b")"},
        {"Chinese and a unit sign pass", "从机无应答 m³", "\"从机无应答 m³\""},
        {"a four-byte sequence passes", "\xF0\x9F\x94\xA5", "\"\xF0\x9F\x94\xA5\""},
        {"a stray byte is replaced", "bad\xff" "byte", "\"bad\xEF\xBF\xBD" "byte\""},
        {"a cut sequence is replaced", "end\xE6\xB5", "\"end\xEF\xBF\xBD\""},
        {"a surrogate is replaced", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonText::Quoted(c.text), c.json) << c.what;
}
