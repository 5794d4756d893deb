// How every CSV file the programs write puts a field and a record down: quoted only when
// a reader needs the quotes, quotes doubled, fields joined by commas, "\n" at the end.

#include "records/CsvRecord.h"

#include <gtest/gtest.h>

TEST(CsvRecord, FieldsAreQuotedOnlyWhenTheyMustBe)
{
    const struct {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"3 柜A-1", "3 柜A-1"},
        {"RTU 19200 Odd", "RTU 19200 Odd"}, // inner blanks need no quotes
        {"-1.25", "-1.25"},
        {"3 泵房 2, 东", "\"3 泵房 2, 东\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"a\nb", "\"a\nb\""},
        {"a\r\nb", "\"a\r\nb\""},
        {"a\rb", "\"a\rb\""},
        {" leading", "\" leading\""},
        {"trailing ", "\"trailing \""},
        {"\ttab", "\"\ttab\""},
        {" ", "\" \""},
        {"semi;colon", "semi;colon"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CsvRecord::Field(c.in), c.out) << c.in;
}

TEST(CsvRecord, ARecordIsItsFieldsJoinedAndEnded)
{
    EXPECT_EQ(CsvRecord::Line({}), "\n");
    EXPECT_EQ(CsvRecord::Line({""}), "\n");
    EXPECT_EQ(CsvRecord::Line({"", ""}), ",\n");
    EXPECT_EQ(CsvRecord::Line({"3", "a,b", "", "x\"y"}), "3,\"a,b\",,\"x\"\"y\"\n");
    EXPECT_EQ(CsvRecord::Fields({"a", " b"}), "a,\" b\"");
}
