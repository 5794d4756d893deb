// The reading every program's input shares: blanks off the ends only, and case folded
// for ASCII letters alone, so UTF-8 names and inner spaces come through as written.

#include "modbus/TextWords.h"

#include <gtest/gtest.h>

TEST(TextWords, TrimAndLower)
{
    const struct {
        std::string in, trimmed, lowered;
    } cases[] = {
        {"", "", ""},
        {" \t\r", "", " \t\r"},
        {"\t Line 1 \r", "Line 1", "\t line 1 \r"},
        {"\n8I\n", "\n8I\n", "\n8i\n"}, // a newline is no blank here: lines are split before
        {"  泵房 A ", "泵房 A", "  泵房 a "},
        {"ÄBC", "ÄBC", "Äbc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextWords::Trim(c.in), c.trimmed) << c.in;
        EXPECT_EQ(TextWords::Lower(c.in), c.lowered) << c.in;
    }
}

// A name's bytes as Qt shows them: each byte that begins no valid sequence one U+FFFD,
// valid text untouched; what needs no mending is what a list file accepts.
TEST(TextWords, Utf8MendedReplacesEachBadByte)
{
    const std::string r = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> cases[] = {
        {"泵站 A/\x7f", "泵站 A/\x7f"},
        {"\xff", r},
        {"end\xe6\xb3", "end" + r + r},          // cut short
        {"\xc0\xaf", r + r},                     // overlong
        {"\xed\xa0\x80", r + r + r},            // a surrogate
        {"\xf4\x90\x80\x80", r + r + r + r},   // past U+10FFFF
        {"a\x80" "b\xf0\x9f\x98\x80", "a" + r + "b\xf0\x9f\x98\x80"},
    };
    for (const auto& [in, want] : cases) {
        EXPECT_EQ(TextWords::Utf8Mended(in), want) << in;
        EXPECT_EQ(TextWords::ValidUtf8(in), in == want) << in;
    }
}
