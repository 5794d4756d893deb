// Phrases from the layers without Qt: the source text, a translated pattern filled with
// the same values in another order, and phrases within phrases; a count chooses its
// wording in the shell's English as in the window's.

#include "modbus/Phrase.h"
#ifdef DALVEX_CLI_TEXT
#include "lang/ProgramText.h"
#endif

#include <gtest/gtest.h>

namespace {

// A Phrase keeps a pattern and its arguments apart, and Text joins them into the source wording.
// The tests go from plain filling to phrases used as arguments, then to phrases carrying a count.
// Where DALVEX_CLI_TEXT is defined, the counted phrases also go through ProgramText in both
// languages, which must pick the wording from the same object.
TEST(Phrase, ValuesFillTheirPlacesOnce)
{
    // Filling is one pass: "%1 then %2" with the values "%2" and "b" gives "%2 then b", where
    // replacing place after place would give "b then b". "%10" is the tenth value, j, not the
    // first followed by a zero. A place without a value stays as written, and so does a lone
    // percent sign.
    const struct {
        const char* name;
        const char* pattern;
        std::vector<Phrase> args;
        const char* filled;
    } rows[] = {
        {"in order", "地址 %1 无效, 应为 %2", {"0", "1–255"}, "地址 0 无效, 应为 1–255"},
        {"reordered", "expected %2, not address %1", {"0", "1–255"}, "expected 1–255, not address 0"},
        {"twice", "%1 and %1", {"x"}, "x and x"},
        {"a value holding a place", "%1 then %2", {"%2", "b"}, "%2 then b"},
        {"no value for it", "%1 of %3", {"a"}, "a of %3"},
        {"two digits", "%10|%1", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}, "j|a"},
        {"a lone percent", "100% at %1", {"9600"}, "100% at 9600"},
        {"at the end", "50%", {}, "50%"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Phrase phrase("ctx", row.pattern, row.args);
        EXPECT_EQ(phrase.Text(), row.filled);
    }
    EXPECT_EQ(Phrase::Fill("address %1 is not valid", {"0"}), "address 0 is not valid");
    EXPECT_TRUE(Phrase().Empty());
    EXPECT_EQ(Phrase().Text(), "");
}

TEST(Phrase, PhrasesNestAsValuesDo)
{
    const Phrase inner("ctx", "第%1行: 缺少模块类型", {std::to_string(2)});
    // The path contains "%1" to show that a value is not filled again, while the inner phrase
    // fills its own %1 with 2 before it takes the place of the outer %2.
    const Phrase outer("ctx", "模块列表 %1 %2", {std::string("/tmp/a %1.conf"), inner});
    EXPECT_EQ(outer.Text(), "模块列表 /tmp/a %1.conf 第2行: 缺少模块类型");
    ASSERT_EQ(outer.Args().size(), 2u);
    EXPECT_TRUE(outer.Args()[0].IsValue());
    // A nested phrase stays a phrase with its own pattern; it is not flattened to text when passed
    // in.
    EXPECT_FALSE(outer.Args()[1].IsValue());
    EXPECT_STREQ(outer.Args()[1].Pattern(), "第%1行: 缺少模块类型");
}

TEST(Phrase, ACountChoosesItsWording)
{
    // English needs the singular for 1 and the plural for 0 and 12; Chinese has one wording for
    // all three.
    const struct {
        long long count;
        const char* chinese;
        const char* english;
    } rows[] = {
        {0, "继续列表 a.csv: 已有 0 个模块, 其中 0 个已验证", "Continuing the list a.csv: 0 modules so far, 0 of them verified"},
        {1, "继续列表 a.csv: 已有 1 个模块, 其中 0 个已验证", "Continuing the list a.csv: 1 module so far, 0 of them verified"},
        {12, "继续列表 a.csv: 已有 12 个模块, 其中 0 个已验证", "Continuing the list a.csv: 12 modules so far, 0 of them verified"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.count);
        // The count fills %n, and the list fills %1 and %2 separately.
        const Phrase phrase = Phrase::Counted(
            "CommissionPlan", QT_TRANSLATE_N_NOOP("CommissionPlan", "继续列表 %1: 已有 %n 个模块, 其中 %2 个已验证"),
            row.count, {std::string("a.csv"), std::string("0")});
        EXPECT_TRUE(phrase.IsCounted());
        EXPECT_EQ(phrase.Text(), row.chinese);
#ifdef DALVEX_CLI_TEXT
        ProgramText::SetLanguage(Language::English);
        EXPECT_EQ(ProgramText::Of(phrase), row.english);
        // The language set here outlasts the call, so each row switches back to Chinese and leaves
        // it so.
        ProgramText::SetLanguage(Language::Chinese);
        EXPECT_EQ(ProgramText::Of(phrase), row.chinese);
#endif
    }
    // Having %n in the pattern does not make a phrase counted; building it with Counted does.
    EXPECT_FALSE(Phrase("ctx", "%n%").IsCounted());
    // FillCount replaces %n alone and leaves %1 and the lone percent sign in place.
    EXPECT_EQ(Phrase::FillCount("%n of %1, 100%", 3), "3 of %1, 100%");
}

} // namespace
