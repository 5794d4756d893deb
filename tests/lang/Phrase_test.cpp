// Phrases from the layers without Qt: the source text, a translated pattern filled with
// the same values in another order, and phrases within phrases.

#include "modbus/Phrase.h"

#include <gtest/gtest.h>

namespace {

TEST(Phrase, ValuesFillTheirPlacesOnce)
{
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
    const Phrase outer("ctx", "模块列表 %1 %2", {std::string("/tmp/a %1.conf"), inner});
    EXPECT_EQ(outer.Text(), "模块列表 /tmp/a %1.conf 第2行: 缺少模块类型");
    ASSERT_EQ(outer.Args().size(), 2u);
    EXPECT_TRUE(outer.Args()[0].IsValue());
    EXPECT_FALSE(outer.Args()[1].IsValue());
    EXPECT_STREQ(outer.Args()[1].Pattern(), "第%1行: 缺少模块类型");
}

} // namespace
