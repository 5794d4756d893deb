// How every CSV file the programs write puts a field and a record down: quoted only when
// a reader needs the quotes, quotes doubled, fields joined by commas, "\n" at the end.

#include "records/CsvRecord.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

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

// An independent reader (Python's csv module, as spreadsheets read) takes back every
// field the writer puts down, record for record.
TEST(CsvRecord, AStandardReaderReadsBackEveryField)
{
    if (::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "python3 is not installed";
    const std::vector<std::vector<std::string>> records = {
        {"time", "module", "state"},
        {"2026-12-18T10:00:00.123+08:00", "3 泵房 2, 东", "从机无应答"},
        {"", "say \"hi\"", "\""},
        {"two\nlines", "crlf\r\ninside", "cr\ronly"},
        {" leading", "trailing ", "\t"},
        {"-1.25", "+Inf", "NaN"},
    };
    char path[] = "/tmp/dalvex-csv-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    std::string text;
    for (const auto& r : records)
        text += CsvRecord::Line(r);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    // Fields back with unit separators between them, records with record separators.
    const std::string command = std::string("/usr/bin/python3 -c 'import csv,sys\n"
                                            "for r in csv.reader(open(sys.argv[1], newline=\"\", encoding=\"utf-8\")):\n"
                                            "    sys.stdout.write(\"\\x1f\".join(r) + \"\\x1e\")' ") +
                                path;
    std::FILE* out = ::popen(command.c_str(), "r");
    ASSERT_TRUE(out);
    std::string read;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
        read.append(buffer, n);
    EXPECT_EQ(::pclose(out), 0);
    ::unlink(path);
    std::string expected;
    for (const auto& r : records) {
        for (std::size_t k = 0; k < r.size(); ++k)
            expected += (k ? "\x1f" : "") + r[k];
        expected += '\x1e';
    }
    EXPECT_EQ(read, expected);
}
