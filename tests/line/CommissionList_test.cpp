// The commissioning list on disk: rows as the monitor's recording writes them, each on
// disk once appended, and a file that a crash cut short continued from its last whole row.

#include "line/CommissionList.h"
#include "module/KtqModule.h"

#include "SimTestSupport.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

CommissionList::Row Verified(std::uint8_t address)
{
    CommissionList::Row r;
    r.time = "2026-12-18T10:00:00.123+08:00";
    r.address = address;
    r.type = 2;
    r.m1 = {1, 4, 2};
    r.m2 = {0, 0, 0};
    r.values = std::array<double, 8>{4, 8.5, -1.25, 0, 20, 12.345, 4.024, 9.999};
    r.verdict = CommissionList::Verdict::Verified;
    return r;
}

} // namespace

TEST(CommissionList, RowsRoundTripWithQuotedNotes)
{
    CommissionList::Row failed = Verified(7);
    failed.values.reset();
    failed.verdict = CommissionList::Verdict::Failed;
    failed.note = "模块未接受配置帧, 仍在\"原\"设置下应答";
    const std::string line = CommissionList::Line(Verified(3));
    EXPECT_EQ(line, "2026-12-18T10:00:00.123+08:00,3,4V4I,RTU 19200 Odd,ASCII 1200 None,4,8.5,-1.25,0,20,12.345,4.024,"
                    "9.999,verified,\n");
    for (const CommissionList::Row& r : {Verified(3), failed}) {
        std::string text = CommissionList::Line(r), error;
        text.pop_back();
        const auto back = CommissionList::Parse(text, error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(CommissionList::Line(*back), CommissionList::Line(r));
    }
    std::string error;
    for (const char* bad : {"x,3,8I,RTU 9600 Even,RTU 9600 Even,,,,,,,,,done,", "x,0,8I,RTU 9600 Even,RTU 9600 Even,,,,,,,,,failed,",
                            "x,3,8I,RTU 9601 Even,RTU 9600 Even,,,,,,,,,failed,", "x,3,8I,\"RTU"})
        EXPECT_FALSE(CommissionList::Parse(bad, error)) << bad;
}

// A row's numbers by the one strict reader every input shares. Readings come back as the
// window shows them, NaN and infinities included.
TEST(CommissionList, NumbersInARowAreReadStrictly)
{
    const struct {
        std::string address, m1, reading;
        const char* refusal; // null: read
    } cases[] = {
        {"3", "RTU 9600 Even", "4.5", nullptr},
        {"003", "RTU 09600 Even", "-1E-05", nullptr},
        {"3", "RTU 9600 Even", "NaN", nullptr},
        {"3", "RTU 9600 Even", "+Inf", nullptr},
        {"3", "RTU 9600 Even", "-Inf", nullptr},
        {"3", "RTU 9600 Even", "", nullptr}, // an empty reading stays 0, as before
        {"+3", "RTU 9600 Even", "4.5", "address '+3'"},      // changed: was 3
        {" 3", "RTU 9600 Even", "4.5", "address ' 3'"},      // changed: was 3
        {"3x", "RTU 9600 Even", "4.5", "address '3x'"},
        {"3", "RTU +9600 Even", "4.5", "port settings"},     // changed: was 9600
        {"3", "RTU 9600x Even", "4.5", "port settings"},
        {"3", "RTU 9600 Even x", "4.5", "port settings"},    // changed: the word after was ignored
        {"3", "RTU 9600 Even", "4,5", "fields"},             // a comma splits the field: a field too many
        {"3", "RTU 9600 Even", "4.5mA", "AI0 '4.5mA'"},      // changed: was 4.5
        {"3", "RTU 9600 Even", "abc", "AI0 'abc'"},          // changed: was 0
        {"3", "RTU 9600 Even", "0x10", "AI0 '0x10'"},        // changed: was 16
    };
    for (const auto& c : cases) {
        const std::string line = "x," + c.address + ",8I," + c.m1 + ",RTU 9600 Even," + c.reading +
                                 ",1,2,3,4,5,6,7,verified,";
        std::string error;
        const auto row = CommissionList::Parse(line, error);
        if (!c.refusal) {
            ASSERT_TRUE(row) << line << ": " << error;
            EXPECT_EQ(row->address, 3) << line;
            EXPECT_EQ(KtqModule::FormatDisplayed((*row->values)[0]),
                      c.reading.empty() ? "0" : c.reading == "-1E-05" ? "-1e-05" : c.reading)
                << line;
            continue;
        }
        EXPECT_FALSE(row) << line;
        EXPECT_NE(error.find(c.refusal), std::string::npos) << line << ": " << error;
    }
}

TEST(CommissionList, EachRowIsOnDiskOnceAppendedAndAReopenedListContinues)
{
    TempDir dir;
    const std::string path = dir.Path() + "/line.csv";
    std::string error;
    {
        CommissionList list;
        ASSERT_TRUE(list.Open(path, error)) << error;
        ASSERT_TRUE(list.Append(Verified(3), error)) << error;
        // Still open: what a killed program leaves behind.
        EXPECT_EQ(simtest::ReadFile(path), CommissionList::Header() + CommissionList::Line(Verified(3)));
        ASSERT_TRUE(list.Append(Verified(4), error));
    }
    // A row cut off half way, as a crash during a write would leave it.
    std::ofstream(path, std::ios::app) << "2026-12-18T10:01:00.000+08:00,5,8";
    CommissionList again;
    ASSERT_TRUE(again.Open(path, error)) << error;
    ASSERT_EQ(again.Rows().size(), 2u);
    // Said and kept aside, not dropped.
    ASSERT_EQ(again.Notes().size(), 1u);
    EXPECT_NE(again.Notes()[0].find(":4: a row cut short"), std::string::npos) << again.Notes()[0];
    EXPECT_EQ(simtest::ReadFile(path + ".aside"), "2026-12-18T10:01:00.000+08:00,5,8\n");
    EXPECT_EQ(again.DefaultFirst(), 5);
    EXPECT_EQ(again.NextFree(1, {1, 2}), 5);
    ASSERT_TRUE(again.Append(Verified(5), error));
    EXPECT_EQ(simtest::ReadFile(path), CommissionList::Header() + CommissionList::Line(Verified(3)) +
                                           CommissionList::Line(Verified(4)) + CommissionList::Line(Verified(5)));
}

// What the shared CSV writer puts down, the list's reader takes back field for field,
// notes with commas, quotes, line breaks and blanks at their ends included.
TEST(CommissionList, NotesOfAnyTextReadBackFromTheFile)
{
    const std::string notes[] = {
        "",
        "plain",
        "a, b",
        "say \"hi\"",
        "two\nlines",
        "crlf\r\ninside",
        "\"",
        " leading and trailing ",
        "\t",
        "模块未接受配置帧, 仍在\"原\"设置下应答\n请检查接线",
    };
    TempDir dir;
    const std::string path = dir.Path() + "/line.csv";
    std::string error;
    std::vector<CommissionList::Row> written;
    {
        CommissionList list;
        ASSERT_TRUE(list.Open(path, error)) << error;
        std::uint8_t address = 10;
        for (const std::string& note : notes) {
            CommissionList::Row r = Verified(address++);
            r.note = note;
            ASSERT_TRUE(list.Append(r, error)) << error;
            written.push_back(r);
        }
    }
    EXPECT_EQ(CommissionList::Line(written[1]), "2026-12-18T10:00:00.123+08:00,11,4V4I,RTU 19200 Odd,ASCII 1200 None,"
                                                "4,8.5,-1.25,0,20,12.345,4.024,9.999,verified,plain\n");
    EXPECT_NE(CommissionList::Line(written[7]).find(",verified,\" leading and trailing \"\n"), std::string::npos);
    CommissionList again;
    ASSERT_TRUE(again.Open(path, error)) << error;
    EXPECT_TRUE(again.Notes().empty());
    ASSERT_EQ(again.Rows().size(), written.size());
    for (std::size_t k = 0; k < written.size(); ++k) {
        EXPECT_EQ(again.Rows()[k].note, written[k].note) << k;
        EXPECT_EQ(again.Rows()[k].address, written[k].address) << k;
        EXPECT_EQ(again.Rows()[k].values, written[k].values) << k;
    }
    // A row after a note of several lines is numbered by the line it starts on.
    std::ofstream(path, std::ios::app) << "x,0,8I,RTU 9600 Even,RTU 9600 Even,,,,,,,,,failed,\n";
    EXPECT_FALSE(again.Open(path, error));
    EXPECT_NE(error.find(":15: address '0'"), std::string::npos) << error;
}

// A quote left open in a hand-edited row swallows the rows after it into one record:
// refused with its line, not carried aside as if a crash had cut it.
TEST(CommissionList, AQuoteLeftOpenIsNoRowCutShort)
{
    TempDir dir;
    const std::string path = dir.Path() + "/line.csv";
    std::string row3 = CommissionList::Line(Verified(3));
    row3.insert(row3.size() - 1, "\"oops");
    const std::string text = CommissionList::Header() + row3 + CommissionList::Line(Verified(4)) + "x,5";
    std::ofstream(path) << text;
    CommissionList list;
    std::string error;
    EXPECT_FALSE(list.Open(path, error));
    EXPECT_NE(error.find(":2: "), std::string::npos) << error;
    EXPECT_EQ(simtest::ReadFile(path), text);
    EXPECT_FALSE(std::ifstream(path + ".aside").good());
}

// Every kind of file --list may be given. A list is recognised whole before anything is
// written: a refused file is byte for byte as it was.
TEST(CommissionList, AFileIsRecognisedWholeBeforeAnythingIsWrittenToIt)
{
    const std::string header = CommissionList::Header();
    const std::string row3 = CommissionList::Line(Verified(3)), row4 = CommissionList::Line(Verified(4));
    std::string crlf3 = row3, crlfHeader = header;
    crlf3.insert(crlf3.size() - 1, "\r");
    crlfHeader.insert(crlfHeader.size() - 1, "\r");
    std::string quotedHeader = "\"time\",\"address\"" + header.substr(std::string("time,address").size());
    std::string sent = row4;
    sent.replace(sent.find("verified"), 8, "sent");
    std::string binary("\x7f" "ELF\x02\x01\x01\0\0\0\xff\xfe", 12);
    const struct {
        const char* name;
        std::string text;
        const char* refused; // in the reason; nullptr: taken
        std::size_t rows = 0;
    } cases[] = {
        {"a note without its final newline", "call Li about cabinet 3", "not a commissioning list"},
        {"binary", binary, "not a commissioning list"},
        {"a reading log", "time,module,type,AI0\n", "not a commissioning list"},
        {"an address twice", header + row3 + row4 + row3, "listed twice (lines 2 and 4)"},
        {"a broken row in the middle", header + "x,3,8I\n" + row4, ":2:"},
        {"a spreadsheet's save", "\xEF\xBB\xBF" + crlfHeader + crlf3, nullptr, 1},
        {"quoted header fields", quotedHeader + row3, nullptr, 1},
        {"sent then verified", header + sent + row4, nullptr, 1},
        {"empty", "", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.Path() + "/list.csv";
        std::ofstream(path, std::ios::binary) << c.text;
        CommissionList list;
        std::string error;
        const bool taken = list.Open(path, error);
        if (c.refused) {
            EXPECT_FALSE(taken);
            EXPECT_NE(error.find(c.refused), std::string::npos) << error;
            EXPECT_EQ(simtest::ReadFile(path), c.text);
            EXPECT_TRUE(list.Rows().empty());
        } else {
            ASSERT_TRUE(taken) << error;
            EXPECT_EQ(list.Rows().size(), c.rows);
        }
    }
}

// Only a regular file: a FIFO would block the run in open, a device might never end,
// and a file that cannot be read is no empty list.
TEST(CommissionList, WhatIsNoRegularReadableFileIsRefusedAtOnce)
{
    TempDir dir;
    const std::string fifo = dir.Path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string locked = dir.Path() + "/locked.csv";
    std::ofstream(locked) << CommissionList::Header() << CommissionList::Line(Verified(3));
    ::chmod(locked.c_str(), 0);
    const bool root = ::geteuid() == 0;
    const struct {
        std::string path;
        const char* says;
    } cases[] = {{fifo, "not a regular file"}, {"/dev/full", "not a regular file"},
                 {"/dev/zero", "not a regular file"}, {dir.Path(), "not a regular file"},
                 {locked, "Permission denied"}};
    for (const auto& c : cases) {
        if (root && c.path == locked)
            continue; // root reads it all the same
        SCOPED_TRACE(c.path);
        CommissionList list;
        std::string error;
        EXPECT_FALSE(list.Open(c.path, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}
