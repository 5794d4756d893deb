// The channel map's CSV file as plants keep it: good files in the forms spreadsheets
// write (BOM, CRLF, quotes, columns in any order), bad ones refused with the file and the
// line named, only regular files of a sane size, and what is exported reads back.

#include "records/ChannelMap.h"
#include "records/ChannelMapFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sys/stat.h>

namespace {

// Runs the channel map through its text form and through files in a temporary folder, comparing
// the entries that come back. Modules supplies the fixed list most loads are checked against: an
// 8I at 3, an 8V at 4 and a 4V4I at 5. LoadText writes a text to a file and loads it with that
// list or with none. Refusals are rows of one table run by a parameterised test. The saving tests
// go the other way, building a map in memory, writing it and reading it back.
ModuleList Modules()
{
    ModuleList list;
    std::string error;
    EXPECT_TRUE(list.Add({3, KtqModule::KTQ_8I, ""}, error));
    EXPECT_TRUE(list.Add({4, KtqModule::KTQ_8V, ""}, error));
    EXPECT_TRUE(list.Add({5, KtqModule::KTQ_4V4I, ""}, error));
    return list;
}

// The file is always named map.csv, which RefusedMap looks for in the error. With withModules
// false a null list is passed, and signals are then not checked against module types.
ChannelMapFile::Loaded LoadText(const TempDir& dir, const std::string& text, bool withModules = true)
{
    const ModuleList modules = Modules();
    return ChannelMapFile::Load(dir.File("map.csv", text), withModules ? &modules : nullptr);
}

const std::string kHeader = "address,channel,tag,signal,low,high,unit,alarm_low,alarm_high\n";

TEST(ChannelMapFile, ReadsTheListAsSpreadsheetsWriteIt)
{
    const TempDir dir("dalvex-map");
    // Byte-order mark, CRLF, no line break at the end.
    const auto loaded = LoadText(dir, "\xEF\xBB\xBF"
                                      "address,channel,tag,signal,low,high,unit,alarm_low,alarm_high\r\n"
                                      "3,AI0,PT-101,4-20mA,0,16,bar,,12\r\n"
                                      "4,AI5,LT-7,0-10V,0,100,%,10,");
    ASSERT_EQ(loaded.status, ChannelMapFile::Status::Loaded) << loaded.error;
    ASSERT_EQ(loaded.map.Entries().size(), 2u);
    const ChannelEntry* pt = loaded.map.Find(3, 0);
    // Find gives null for a channel that is not listed, so stop here before the pointer is used.
    ASSERT_TRUE(pt);
    EXPECT_EQ(pt->tag, "PT-101");
    EXPECT_EQ(pt->scale.signal, SignalKind::mA4_20);
    EXPECT_EQ(pt->scale.low, 0);
    EXPECT_EQ(pt->scale.high, 16);
    EXPECT_EQ(pt->scale.unit, "bar");
    // An empty alarm field means no alarm, which is different from an alarm at 0.
    EXPECT_FALSE(pt->scale.alarmLow);
    EXPECT_EQ(pt->scale.alarmHigh, 12);
    EXPECT_EQ(pt->line, 2);
    const ChannelEntry* lt = loaded.map.Find(4, 5);
    ASSERT_TRUE(lt);
    EXPECT_EQ(lt->scale.unit, "%");
    EXPECT_EQ(lt->scale.alarmLow, 10);
    // The last row ends right after a comma at the end of the file, and that still counts as an
    // empty alarm_high field.
    EXPECT_FALSE(lt->scale.alarmHigh);
    EXPECT_FALSE(loaded.map.Find(3, 1)); // not listed: stays raw
}

TEST(ChannelMapFile, ColumnsInAnyOrderQuotesAndTheListsOwnColumns)
{
    const TempDir dir("dalvex-map");
    // Column names match whatever their case and surrounding blanks, the unknown description
    // column is passed over, and the alarm columns may be absent. The channel is written three
    // ways here: 2, ai7 and AI1.
    const auto loaded =
        LoadText(dir, "Signal, Channel ,Address,description,tag,unit,high,low\n"
                      "\n"
                      "-10-10V,2,5,\"inlet, east\",\"TT-\"\"9\"\"\n2\",°C,150,-50\n" // the tag spans two lines
                      "# kept for later\n"
                      "4-20mA,ai7,5,,FT-3,m³/h,+40,0\n"
                      "raw,AI1,3,,,,,\n");
    ASSERT_EQ(loaded.status, ChannelMapFile::Status::Loaded) << loaded.error;
    const ChannelEntry* tt = loaded.map.Find(5, 2);
    ASSERT_TRUE(tt);
    // Doubled quotes become single ones and the line break inside the field becomes a blank, so
    // the tag stays on one line.
    EXPECT_EQ(tt->tag, "TT-\"9\" 2");
    EXPECT_EQ(tt->scale.signal, SignalKind::V_pm10);
    // This file puts high before low, so the fields 150,-50 must be assigned by column name and
    // not by position.
    EXPECT_EQ(tt->scale.low, -50);
    EXPECT_EQ(tt->scale.high, 150);
    EXPECT_EQ(tt->scale.unit, "°C");
    const ChannelEntry* ft = loaded.map.Find(5, 7);
    ASSERT_TRUE(ft);
    EXPECT_EQ(ft->line, 6); // counted past the line break inside the quotes
    EXPECT_EQ(ft->scale.high, 40);
    const ChannelEntry* raw = loaded.map.Find(3, 1);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->scale.signal, SignalKind::Raw);
}

// One refused file: its whole text and the pieces its error message must contain.
struct BadFile {
    // Also becomes the last part of the test's name, so it must be unique and hold only letters,
    // digits and underscores.
    const char* name;
    std::string text;
    // An empty text is found in any string, so rows that leave this empty do not check for a line
    // number.
    const char* where; // "第N行" or empty
    const char* what;  // a piece of the reason
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of BadFile.
// Without it a failure would show the parameter as raw bytes.
void PrintTo(const BadFile& b, std::ostream* os)
{
    *os << b.name;
}

class RefusedMap : public ::testing::TestWithParam<BadFile> {};

TEST_P(RefusedMap, NamesTheFileTheLineAndTheFault)
{
    const BadFile& b = GetParam();
    const TempDir dir("dalvex-map");
    // Loaded with the module list, because the last few rows are wrong only for the type of module
    // at their address.
    const auto loaded = LoadText(dir, b.text);
    ASSERT_EQ(loaded.status, ChannelMapFile::Status::Failed);
    EXPECT_NE(loaded.error.find(dir.Path() + "/map.csv"), std::string::npos) << loaded.error;
    EXPECT_NE(loaded.error.find(b.where), std::string::npos) << loaded.error;
    EXPECT_NE(loaded.error.find(b.what), std::string::npos) << loaded.error;
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedMap,
    ::testing::Values(
        BadFile{"empty", "", "", "空"},
        BadFile{"no_signal_column", "address,channel,tag\n3,AI0,x\n", "第1行", "signal"},
        BadFile{"column_twice", "address,channel,signal,Signal\n", "第1行", "两次"},
        BadFile{"address_out_of_range", kHeader + "256,AI0,x,4-20mA,0,1,bar,,\n", "第2行", "256"},
        BadFile{"channel_eight", kHeader + "3,AI8,x,4-20mA,0,1,bar,,\n", "第2行", "AI8"},
        BadFile{"unknown_signal", kHeader + "3,AI0,x,4-20,0,1,bar,,\n", "第2行", "4-20"},
        BadFile{"range_missing", kHeader + "3,AI0,x,4-20mA,0,,bar,,\n", "第2行", "量程"},
        BadFile{"range_empty", kHeader + "3,AI0,x,4-20mA,5,5,bar,,\n", "第2行", "不同"},
        BadFile{"not_a_number", kHeader + "3,AI0,x,4-20mA,0,1O,bar,,\n", "第2行", "1O"},
        BadFile{"infinite_number", kHeader + "3,AI0,x,4-20mA,0,inf,bar,,\n", "第2行", "inf"},
        BadFile{"alarms_crossed", kHeader + "3,AI0,x,4-20mA,0,16,bar,12,4\n", "第2行", "报警"},
        BadFile{"channel_twice", kHeader + "3,AI0,a,4-20mA,0,1,bar,,\n3,0,b,raw,,,,,\n", "第3行", "第2行"},
        BadFile{"quote_left_open", kHeader + "3,AI0,\"PT-101,4-20mA,0,1,bar,,\n3,AI1\n", "第2行", "引号"},
        BadFile{"text_after_quote", kHeader + "3,AI0,\"PT\"101,4-20mA,0,1,bar,,\n", "第2行", "引号"},
        BadFile{"unquoted_comma", kHeader + "3,AI0,PT,101,4-20mA,0,1,bar,,\n", "第2行", "引号"},
        // The module's type decides the unit of each channel.
        BadFile{"volts_on_8I", kHeader + "\n3,AI0,x,0-10V,0,1,bar,,\n", "第3行", "mA"},
        BadFile{"milliamperes_on_8V", kHeader + "4,AI3,x,4-20mA,0,1,bar,,\n", "第2行", "KTQ-8V"},
        BadFile{"volts_on_4V4I_current_half", kHeader + "5,AI4,x,1-5V,0,1,bar,,\n", "第2行", "AI4"},
        BadFile{"not_utf8", kHeader + "3,AI0,\xB1\xB1,raw,,,,,\n", "", "UTF-8"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

// Ranges and alarms by the one strict reader every input shares; a leading '+', as some
// spreadsheets write it, stays allowed.
TEST(ChannelMapFile, NumbersAreReadStrictly)
{
    const struct {
        const char* low;
        std::optional<double> value; // none: refused
    } cases[] = {
        {"-2.5", -2.5}, {"+2.5", 2.5}, {".5", 0.5}, {"-.5", -0.5}, {"5.", 5}, {"1E-05", 1e-5}, {"-1e+2", -100},
        {"007", 7},
        {"+-5", std::nullopt}, // changed: read as -5 before
        {"++5", std::nullopt}, {"1,5", std::nullopt}, {"0x10", std::nullopt}, {"nan", std::nullopt},
        {"-inf", std::nullopt}, {"1e999", std::nullopt}, {"1.5mA", std::nullopt}, {"- 5", std::nullopt},
    };
    const TempDir dir("dalvex-map");
    for (const auto& c : cases) {
        // The value is put in quotes so that 1,5 arrives as one field and is refused as a number,
        // not as a row with too many fields. The high end of 200 differs from every low in the
        // table, so an empty range cannot be the cause of a refusal.
        const auto loaded = LoadText(dir, kHeader + "3,AI0,x,4-20mA,\"" + c.low + "\",200,bar,,\n");
        if (!c.value) {
            EXPECT_EQ(loaded.status, ChannelMapFile::Status::Failed) << c.low;
            // The message names the column and then the text as written, for example low"1,5".
            EXPECT_NE(loaded.error.find(std::string("low\"") + c.low + "\""), std::string::npos) << loaded.error;
            continue;
        }
        ASSERT_EQ(loaded.status, ChannelMapFile::Status::Loaded) << c.low << ": " << loaded.error;
        // Compared exactly: the text must give the same double as the literal in the table.
        EXPECT_EQ(loaded.map.Find(3, 0)->scale.low, *c.value) << c.low;
    }
}

TEST(ChannelMapFile, WithoutTheModulesTheSignalIsNotCheckedAndRawFitsAnyChannel)
{
    const TempDir dir("dalvex-map");
    const std::string text = kHeader + "3,AI0,x,0-10V,0,1,bar,,\n9,AI0,y,0-10V,0,1,bar,,\n";
    // The first row puts volts on the 8I at 3, which is refused when the module list is given.
    EXPECT_EQ(LoadText(dir, text, false).status, ChannelMapFile::Status::Loaded);
    // An address the module list does not hold is not checked either.
    EXPECT_EQ(LoadText(dir, kHeader + "9,AI0,y,0-10V,0,1,bar,,\n5,AI3,z,±5V,0,1,,,\n5,AI4,w,raw,,,,,\n").status,
              ChannelMapFile::Status::Loaded);
}

TEST(ChannelMapFile, OnlyARegularFileOfASaneSize)
{
    const TempDir dir("dalvex-map");
    const ModuleList modules = Modules();
    const auto missing = ChannelMapFile::Load(dir.Path() + "/none.csv", &modules);
    // An absent file has its own status, so a caller can tell it from one that is there but cannot
    // be used.
    EXPECT_EQ(missing.status, ChannelMapFile::Status::Missing);
    EXPECT_NE(missing.error.find("none.csv"), std::string::npos);

    const std::string fifo = dir.Path() + "/fifo.csv";
    // Its owner may read it, so the refusal comes from the kind of file. A plain open for reading
    // would wait here for a writer that never comes.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto piped = ChannelMapFile::Load(fifo, &modules); // must not block
    EXPECT_EQ(piped.status, ChannelMapFile::Status::Failed);
    EXPECT_NE(piped.error.find("不是普通文件"), std::string::npos) << piped.error;
    EXPECT_EQ(ChannelMapFile::Load(dir.Path(), &modules).status, ChannelMapFile::Status::Failed);

    std::string large = kHeader;
    // Adds 103 bytes a turn until the text is just past the limit. The filler is comment lines,
    // which the reader accepts, so only the size can be at fault.
    while (large.size() <= ChannelMap::kLargest)
        large += "# " + std::string(100, 'x') + "\n";
    const auto big = ChannelMapFile::Load(dir.File("big.csv", large), &modules);
    EXPECT_EQ(big.status, ChannelMapFile::Status::Failed);
    EXPECT_NE(big.error.find("太大"), std::string::npos) << big.error;
}

TEST(ChannelMapFile, WhatIsSavedReadsBackTheSame)
{
    const TempDir dir("dalvex-map");
    ChannelMap map;
    // The comma and the quotes in the tag force the writer to quote the field and double its
    // quotes. The last member is the line number, 0 for an entry made in memory; it is not
    // compared below, since loading fills it in.
    ChannelEntry a{3, 0, "PT-101, \"east\"", {}, 0};
    a.scale = {SignalKind::mA4_20, 0, 16, "bar", std::nullopt, 12.5};
    ChannelEntry b{5, 2, "TT-9", {}, 0};
    b.scale = {SignalKind::V_pm10, -50, 150.25, "°C", -40, std::nullopt};
    ChannelEntry c{3, 7, "", {}, 0};
    // Set out of order on purpose, 5 before 3, for the check of the order at the end.
    map.Set(b);
    map.Set(a);
    map.Set(c); // raw, no range
    const std::string path = dir.Path() + "/out.csv";
    Phrase error;
    ASSERT_TRUE(ChannelMapFile::Save(path, map, error)) << error.Text();
    const ModuleList modules = Modules();
    const auto loaded = ChannelMapFile::Load(path, &modules);
    ASSERT_EQ(loaded.status, ChannelMapFile::Status::Loaded) << loaded.error;
    ASSERT_EQ(loaded.map.Entries().size(), 3u);
    // Compared with the entries as first built, so a change made on the way in, in writing or in
    // reading would show.
    for (const ChannelEntry* e : {&a, &b, &c}) {
        const ChannelEntry* got = loaded.map.Find(e->address, e->channel);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->tag, e->tag);
        EXPECT_EQ(got->scale.signal, e->scale.signal);
        EXPECT_EQ(got->scale.low, e->scale.low);
        EXPECT_EQ(got->scale.high, e->scale.high);
        EXPECT_EQ(got->scale.unit, e->scale.unit);
        // Two optionals are equal only if both are empty or both hold the same value, so an absent
        // alarm must not come back as 0.
        EXPECT_EQ(got->scale.alarmLow, e->scale.alarmLow);
        EXPECT_EQ(got->scale.alarmHigh, e->scale.alarmHigh);
    }
    // By address and channel, whatever order the entries were made in.
    EXPECT_EQ(loaded.map.Entries()[0].channel, 0);
    // The sorted order is 3/AI0, 3/AI7, 5/AI2.
    EXPECT_EQ(loaded.map.Entries()[1].channel, 7);
    EXPECT_EQ(loaded.map.Entries()[2].address, 5);
}

// What the shared CSV writer puts down, the map's reader takes back field for field.
TEST(ChannelMapFile, TagsAndUnitsOfAnyTextReadBack)
{
    // None of these holds a line break, which the reader would turn into a blank, so each can be
    // expected back unchanged.
    const std::string texts[] = {
        "PT-101",  "a, b",  "say \"hi\"", "\"", "m³/h", "# not a comment", "semi;colon", "two  spaces", "压力,入口",
    };
    ChannelMap map;
    int channel = 0;
    std::uint8_t address = 3;
    for (const std::string& text : texts) {
        ChannelEntry e{address, channel, text, {}, 0};
        // The same text serves as tag and as unit, so both columns are tried with each one.
        e.scale = {SignalKind::mA4_20, 0, 1, text, std::nullopt, std::nullopt};
        map.Set(e);
        // Moves on to the next address when a module's channels are used up. Each entry needs its
        // own address and channel, or looking it up would not lead back to its own text.
        if (++channel == KtqModule::kChannels) {
            channel = 0;
            ++address;
        }
    }
    const std::string text = map.ToText();
    // Fields that never needed quotes are written as they always were.
    EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
              "address,channel,tag,signal,low,high,unit,alarm_low,alarm_high\n3,AI0,PT-101,4-20mA,0,1,PT-101,,\n");
    Phrase error;
    // No module list is given, as the addresses here are only counted up from 3.
    const auto back = ChannelMap::FromText(text, nullptr, error);
    ASSERT_TRUE(back) << error.Text();
    ASSERT_EQ(back->Entries().size(), map.Entries().size());
    for (const ChannelEntry& e : map.Entries()) {
        const ChannelEntry* got = back->Find(e.address, e.channel);
        ASSERT_TRUE(got) << e.tag;
        EXPECT_EQ(got->tag, e.tag);
        EXPECT_EQ(got->scale.unit, e.scale.unit);
    }
    // Writing the map again gives the same bytes, so loading and saving does not alter a file.
    EXPECT_EQ(back->ToText(), text);
}

TEST(ChannelMap, SetModuleReplacesOneModulesEntries)
{
    ChannelMap map;
    map.Set({3, 0, "a", {}, 0});
    map.Set({3, 1, "b", {}, 0});
    map.Set({4, 0, "c", {}, 0});
    // The new entry carries address 0 but is found under 3 below: the address passed as the
    // argument decides.
    map.SetModule(3, {ChannelEntry{0, 5, "d", {}, 0}});
    EXPECT_FALSE(map.Find(3, 0));
    EXPECT_FALSE(map.Find(3, 1));
    ASSERT_TRUE(map.Find(3, 5));
    EXPECT_EQ(map.Find(3, 5)->tag, "d");
    // The entry of the other module must survive the replacement.
    EXPECT_TRUE(map.Find(4, 0));
}

} // namespace
