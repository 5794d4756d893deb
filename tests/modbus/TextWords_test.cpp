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
