// What a read gave: reply vectors built with an independent CRC give the values or
// the codec's own words for the state column.

#include "module/ReadOutcome.h"

#include "BitwiseCrc.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ReadOutcome, RepliesGiveValuesOrTheCodecsWords)
{
    Bytes badCrc = ReadReplyOfSingles(3, 0x40800000);
    badCrc.back() ^= 0x01;
    struct Case {
        const char* what;
        Bytes reply;
        ReadOutcome::Kind kind;
        const char* text;
    };
    const Case cases[] = {
        {"good", ReadReplyOfSingles(3, 0x40800000), ReadOutcome::Kind::Good, "正常"},
        {"bad CRC", badCrc, ReadOutcome::Kind::BadReply, "CRC校验错误"},
        {"another module", ReadReplyOfSingles(4, 0x40800000), ReadOutcome::Kind::BadReply, "返回的从机地址错误!"},
        {"exception 2", WithCrc({3, 0x84, 0x02}), ReadOutcome::Kind::BadReply, "返回异常码2!"},
        // A gateway's "nothing answered behind me": no reply, never a module's values.
        {"gateway, target failed", WithCrc({3, 0x84, 0x0B}), ReadOutcome::Kind::NoReply, "网关: 目标设备无应答"},
        {"a piece", {3, 0x04, 0x20, 0x40}, ReadOutcome::Kind::BadReply, "返回数据长度过短!"},
        {"nothing", {}, ReadOutcome::Kind::NoReply, "从机无应答"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadOutcome o = ReadOutcome::FromReply(c.reply.data(), c.reply.size(), 3);
        EXPECT_EQ(o.kind, c.kind);
        EXPECT_EQ(o.text, c.text);
        EXPECT_EQ(o.Hint().empty(), o.Good()) << "every failure names what to check";
    }
    // Each kind of failure points somewhere else.
    std::set<std::string> hints;
    for (const Case& c : cases)
        hints.insert(ReadOutcome::FromReply(c.reply.data(), c.reply.size(), 3).Hint());
    EXPECT_EQ(hints.size(), std::size(cases));
    const ReadOutcome noPath = ReadOutcome::FromReply(WithCrc({3, 0x84, 0x0A}).data(), 5, 3);
    EXPECT_EQ(noPath.kind, ReadOutcome::Kind::NoReply);
    EXPECT_EQ(noPath.text, "网关: 目标设备无应答");
    const ReadOutcome good = ReadOutcome::FromReply(cases[0].reply.data(), cases[0].reply.size(), 3);
    EXPECT_EQ(good.values[0], 4.0);   // 0x40800000
    EXPECT_EQ(good.values[1], 4.0);   // one unit in the last place more: the same thousandths
    EXPECT_EQ(ReadOutcome::NoReply().text, "从机无应答");
}

} // namespace
