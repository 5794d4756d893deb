// The watched-module list and its file: what is written reads back the same, a
// malformed file is refused with the line and the fault named, the file is
// replaced whole, and it lives in the configuration folder the user has.

#include "records/ModuleList.h"
#include "records/ModuleListFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Tests the module list as text in memory, through edits by address, and as a file saved and
// loaded in a temporary folder. Sample builds the list that is written and ExpectSame compares two
// lists position by position, so a changed order counts as a difference. Parsing gives no list on
// a fault and puts the line and the reason in an error string; loading a file gives a status and
// an error instead. The last test changes the process's environment and puts it back.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    // A file that cannot be opened gives an empty string here, not an error.
    s << in.rdbuf();
    return s.str();
}

// Addresses are added as 12, 3, 247, so a list that sorted itself would not match the text order.
// The three entries use each type once, and one has no name.
ModuleList Sample()
{
    ModuleList list;
    std::string error;
    EXPECT_TRUE(list.Add({12, 2, "泵房 2, 东"}, error));
    EXPECT_TRUE(list.Add({3, 0, "柜A-1"}, error));
    EXPECT_TRUE(list.Add({247, 1, ""}, error));
    return list;
}

void ExpectSame(const ModuleList& a, const ModuleList& b)
{
    // Ends this helper if the sizes differ, so the loop cannot index past the end of the shorter
    // list.
    ASSERT_EQ(a.Size(), b.Size());
    for (std::size_t i = 0; i < a.Size(); ++i) {
        EXPECT_EQ(a.Modules()[i].address, b.Modules()[i].address) << i;
        EXPECT_EQ(a.Modules()[i].type, b.Modules()[i].type) << i;
        EXPECT_EQ(a.Modules()[i].name, b.Modules()[i].name) << i;
        EXPECT_EQ(a.Modules()[i].timeoutMs, b.Modules()[i].timeoutMs) << i;
    }
}

TEST(ModuleList, TextReadsBackInTheSameOrderWithNamesAsTyped)
{
    const ModuleList list = Sample();
    const std::string text = list.ToText();
    // Fields are parted by tabs and type 2 is written as 4V4I. The name stands unquoted, its comma
    // and blank included, because it is the rest of the line.
    EXPECT_NE(text.find("12\t4V4I\t泵房 2, 东\n"), std::string::npos) << text;
    std::string error;
    const auto back = ModuleList::FromText(text, error);
    ASSERT_TRUE(back) << error;
    ExpectSame(*back, list);
}

TEST(ModuleList, HandWrittenFilesAreReadWithTheirBlanksCommentsAndSpellings)
{
    std::string error;
    // The type is read in any case and with or without its ktq- prefix. Fields may be parted by
    // any run of blanks or tabs.
    const auto list = ModuleList::FromText(
        "\xEF\xBB\xBF# a list edited by hand\r\n"
        "\r\n"
        "  5   ktq-4v4i   入口 柜  \r\n"
        "6\t8v\n"
        "   # 7 8I commented out\n"
        "8 8I\n"
        "9 8I timeout=300 慢 模块",
        error);
    ASSERT_TRUE(list) << error;
    // Of the seven lines, two are comments and one is empty, which leaves addresses 5, 6, 8 and 9.
    ASSERT_EQ(list->Size(), 4u);
    // A regularly late module's own deadline, then its name.
    EXPECT_EQ(list->Modules()[3].timeoutMs, 300);
    EXPECT_EQ(list->Modules()[3].name, "慢 模块");
    // No deadline in the line leaves the value empty rather than 0.
    EXPECT_FALSE(list->Modules()[0].timeoutMs);
    EXPECT_EQ(ModuleList::FromText(list->ToText(), error)->Modules()[3].timeoutMs, 300);
    EXPECT_EQ(list->Modules()[0].address, 5);
    EXPECT_EQ(list->Modules()[0].type, 2);
    // The blanks before the line end and the carriage return are cut off, while the blank inside
    // the name stays.
    EXPECT_EQ(list->Modules()[0].name, "入口 柜");
    EXPECT_EQ(list->Modules()[1].type, 1);
    EXPECT_EQ(list->Modules()[1].name, "");
    EXPECT_EQ(list->Modules()[2].address, 8);
}

TEST(ModuleList, AMalformedFileIsRefusedWithItsLineAndFaultNamed)
{
    struct Case {
        const char* what;
        // A std::string because one case holds a NUL; it is built with its length of 10, or the
        // text would end after "ab".
        std::string text;
        // Only the start of the error has to match, so some rows leave out the rest of the
        // message.
        const char* message;
    };
    const Case cases[] = {
        {"address too high", "1\t8I\n300\t8I\tx\n", "第2行: 地址\"300\"无效, 应为 1–255 的整数"},
        {"address zero", "0\t8I\n", "第1行: 地址\"0\"无效"},
        {"address negative", "-1\t8I\n", "第1行: 地址\"-1\"无效"},
        {"address not a number", "1e2\t8I\n", "第1行: 地址\"1e2\"无效"},
        {"address huge", "99999999999999999999\t8I\n", "第1行: 地址\"99999999999999999999\"无效"},
        {"type missing", "# x\n3\n", "第2行: 缺少模块类型"},
        {"type unknown", "3\t9X\tname\n", "第1行: 类型\"9X\"无效, 应为 8I、8V 或 4V4I"},
        {"address twice", "3\t8I\n4\t8I\n3\t8V\n", "第3行: 地址 3 重复"},
        {"a NUL byte", std::string("3\t8I\tab\0c\n", 10), "第1行: 含有控制字符"},
        {"binary", "\x01\x02\x03\x04", "第1行: 含有控制字符"},
        {"Latin-1 name", "3\t8I\tK\xFChlraum\n", "第1行: 不是 UTF-8 文本"},
        {"overlong UTF-8", "3\t8I\t\xC0\xAF\n", "第1行: 不是 UTF-8 文本"},
        {"cut UTF-8", "3\t8I\t\xE6\xB3", "第1行: 不是 UTF-8 文本"},
        {"deadline not a number", "3\t8I\ttimeout=3s\tx\n", "第1行: 应答时限\"timeout=3s\"无效"},
        {"deadline too short", "3\t8I\ttimeout=5\n", "第1行: 应答时限\"timeout=5\"无效"},
        {"a long bad field is cut", "3\t" + std::string(100, 'Z') + "\n", "第1行: 类型\"ZZZZZZZZZZZZZZZZZZZZZZZZ…\"无效"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(ModuleList::FromText(c.text, error));
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
}

// Addresses and deadlines by the one strict reader every input shares.
TEST(ModuleList, NumbersAreReadStrictly)
{
    const struct {
        const char* line;
        int address; // 0: refused
        int timeoutMs;
    } cases[] = {
        {"5 8I", 5, 0},
        {"005 8I timeout=300", 5, 300},
        {"0005 8I", 5, 0},                 // changed: more than three digits were refused
        {"5 8I timeout=000300", 5, 300},   // changed: more than five digits were refused
        {"+5 8I", 0, 0},
        {"5.0 8I", 0, 0},
        {"0x5 8I", 0, 0},
        {"٥ 8I", 0, 0},
        {"5 8I timeout=+300", 5, -1},      // -1: the deadline refused
        {"5 8I timeout=300ms", 5, -1},
        {"5 8I timeout=3e2", 5, -1},
        {"5 8I timeout=99999999999999999999", 5, -1},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto list = ModuleList::FromText(c.line, error);
        // 0 can stand for a refusal because it is not a valid address itself.
        if (c.address == 0) {
            EXPECT_FALSE(list) << c.line;
            EXPECT_EQ(error.rfind("第1行: 地址\"", 0), 0u) << c.line << ": " << error;
        } else if (c.timeoutMs < 0) {
            EXPECT_FALSE(list) << c.line;
            EXPECT_EQ(error.rfind("第1行: 应答时限\"", 0), 0u) << c.line << ": " << error;
        } else {
            ASSERT_TRUE(list) << c.line << ": " << error;
            EXPECT_EQ(list->Modules()[0].address, c.address) << c.line;
            // An absent deadline is turned into 0 to match the rows that give none.
            EXPECT_EQ(list->Modules()[0].timeoutMs.value_or(0), c.timeoutMs) << c.line;
        }
    }
}

TEST(ModuleList, AddRefusesWhatTheFileCouldNotHoldAndCleansNames)
{
    ModuleList list;
    std::string error;
    EXPECT_FALSE(list.Add({0, 0, ""}, error));
    EXPECT_EQ(error, "地址 0 无效, 应为 1–255");
    // Past the standard unicast range, as a module may be configured.
    EXPECT_TRUE(list.Add({250, 0, ""}, error));
    // The types run from 0 to 2, so 3 is the first value past the end.
    EXPECT_FALSE(list.Add({5, 3, ""}, error));
    EXPECT_EQ(error, "模块类型无效, 应为 8I、8V 或 4V4I");
    // The outer tab and blank are trimmed, and the line break and carriage return inside become
    // blanks. Left in, they would break the one-line form of the file.
    EXPECT_TRUE(list.Add({5, 0, "\t柜\nA\r-1 "}, error));
    // A different type does not help: the address alone identifies a module.
    EXPECT_FALSE(list.Add({5, 1, ""}, error));
    EXPECT_EQ(error, "地址 5 已在列表中");
    EXPECT_EQ(list.Find(5)->name, "柜 A -1");

    // Renaming cleans the text the same way as adding does.
    EXPECT_TRUE(list.SetName(5, "new\tname"));
    EXPECT_EQ(list.Find(5)->name, "new name");
    EXPECT_FALSE(list.SetType(5, 7));
    EXPECT_TRUE(list.SetType(5, 2));
    // Edits to an address that is not in the list return false.
    EXPECT_FALSE(list.SetName(6, "x"));
    EXPECT_TRUE(list.Remove(5));
    EXPECT_FALSE(list.Remove(5));
    EXPECT_TRUE(list.Remove(250));
    EXPECT_TRUE(list.Empty());
}

TEST(ModuleListFile, SaveMakesTheFolderAndReplacesTheFileWhole)
{
    const TempDir dir("dalvex-list");
    // Neither config nor dalvex exists in the new folder, so Save has to make both levels.
    const std::string path = dir.Path() + "/config/dalvex/modules.conf";
    std::string error;
    ASSERT_TRUE(ModuleListFile::Save(path, Sample(), error)) << error;
    auto loaded = ModuleListFile::Load(path);
    ASSERT_EQ(loaded.status, ModuleListFile::Status::Loaded) << loaded.error;
    ExpectSame(loaded.list, Sample());

    // Shorter than the first list on purpose: writing over the old file without cutting it would
    // leave old rows at the end, which the comparison of the bytes would show.
    ModuleList shorter;
    ASSERT_TRUE(shorter.Add({9, 1, "only"}, error));
    ASSERT_TRUE(ModuleListFile::Save(path, shorter, error)) << error;
    EXPECT_EQ(ReadAll(path), shorter.ToText());
    // Nothing of the write is left beside it.
    std::size_t files = 0;
    // A temporary file left beside the list would make the count 2.
    for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
}

TEST(ModuleListFile, FilesThatCannotBeAListAreNamedNotFatal)
{
    const TempDir dir("dalvex-list");
    EXPECT_EQ(ModuleListFile::Load(dir.Path() + "/absent.conf").status, ModuleListFile::Status::Missing);

    struct Case {
        const char* what;
        std::string path;
        const char* contains;
    };
    // One byte over the limit. The text would be a single comment line, so only its size can be
    // the fault.
    const std::string big = dir.File("big.conf", std::string(ModuleListFile::kLargest + 1, '#'));
    const std::string bad = dir.File("bad.conf", "3\t8I\n3\tXX\n");
    const Case cases[] = {
        {"a folder", dir.Path(), "不是普通文件"},
        {"too large", big, "太大"},
        {"malformed", bad, "bad.conf 第2行: 类型\"XX\"无效"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto loaded = ModuleListFile::Load(c.path);
        EXPECT_EQ(loaded.status, ModuleListFile::Status::Failed);
        EXPECT_NE(loaded.error.find(c.contains), std::string::npos) << loaded.error;
        // The first row of bad.conf is good, yet nothing of it is handed out: a refused file gives
        // an empty list, not a partial one.
        EXPECT_TRUE(loaded.list.Empty());
    }

    // A place that cannot be written: the reason comes back, no file appears.
    const std::string under = dir.File("plain", "x") + "/modules.conf";
    std::string error;
    EXPECT_FALSE(ModuleListFile::Save(under, Sample(), error));
    EXPECT_EQ(error.rfind("无法保存模块列表 " + under + ": ", 0), 0u) << error;
}

TEST(ModuleListFile, DefaultPathFollowsTheConfigurationFolderConvention)
{
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const char* oldHome = std::getenv("HOME");
    // Copied before the first change, because the pointers from getenv may no longer be valid
    // after setenv.
    const std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";

    ::setenv("HOME", "/home/tech", 1);
    ::setenv("XDG_CONFIG_HOME", "/srv/cfg", 1);
    // An absolute XDG_CONFIG_HOME wins over HOME.
    EXPECT_EQ(ModuleListFile::DefaultPath(), "/srv/cfg/dalvex/modules.conf");
    ::setenv("XDG_CONFIG_HOME", "relative/cfg", 1); // not absolute: ignored
    EXPECT_EQ(ModuleListFile::DefaultPath(), "/home/tech/.config/dalvex/modules.conf");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(ModuleListFile::DefaultPath(), "/home/tech/.config/dalvex/modules.conf");

    // The old pointers are tested only for null and the values come from the copies. A variable
    // that was not set is removed again, not left empty. The checks above do not stop the test, so
    // this restoring is reached even when one fails.
    oldXdg ? ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
    oldHome ? ::setenv("HOME", savedHome.c_str(), 1) : ::unsetenv("HOME");
}

} // namespace
