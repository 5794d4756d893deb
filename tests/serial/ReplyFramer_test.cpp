// The cutting of arrivals into replies, stray bytes and missing replies, on a
// virtual clock: what the worker delivers for each arrival pattern.

#include "serial/ReplyFramer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using Micros = ReplyFramer::Micros;
using Kind = ReplyFramer::Kind;

namespace {

constexpr Micros kGap{4011};        // 3.5 characters at 9600 baud
constexpr Micros kCharacter{1146};  // one character at 9600 baud
constexpr Micros kDeadline{121563}; // request and reply at 9600 with turnaround and margin

ReplyFramer::Expectation ReadReply(Micros firstByte = Micros{0})
{
    ReplyFramer::Expectation e;
    e.length = 37;
    e.header = {0x01, 0x04, 0x20};
    e.deadline = kDeadline;
    e.firstByte = firstByte;
    return e;
}

// One step of a script: a request, or bytes arriving, at a time.
struct Step {
    Micros at;
    std::vector<std::uint8_t> bytes; // empty with request: the request starts here
    bool request = false;
    Micros firstByte{0};
};

Step Request(Micros at, Micros firstByte = Micros{0})
{
    return {at, {}, true, firstByte};
}
Step Bytes(Micros at, std::vector<std::uint8_t> bytes)
{
    return {at, std::move(bytes)};
}
std::vector<std::uint8_t> Counting(std::size_t count, std::uint8_t first)
{
    std::vector<std::uint8_t> b(count);
    for (std::size_t i = 0; i < count; ++i)
        b[i] = static_cast<std::uint8_t>(first + i);
    return b;
}
std::vector<std::uint8_t> ReplyHead(std::size_t count)
{
    auto b = Counting(count, 0x30);
    const std::uint8_t head[] = {0x01, 0x04, 0x20};
    for (std::size_t i = 0; i < count && i < 3; ++i)
        b[i] = head[i];
    return b;
}

struct Seen {
    Kind kind;
    std::size_t count;
    Micros at;
};
bool operator==(const Seen& a, const Seen& b)
{
    return a.kind == b.kind && a.count == b.count && a.at == b.at;
}
void PrintTo(const Seen& s, std::ostream* os)
{
    const char* names[] = {"None", "Reply", "Stray", "NoReply"};
    *os << names[static_cast<int>(s.kind)] << "(" << s.count << " at " << s.at.count() << "us)";
}

// Plays the script as the worker would: after every step, and at every deadline
// the framer names, it takes what is due.
std::vector<Seen> Play(const std::vector<Step>& script, std::vector<std::uint8_t>* stale = nullptr)
{
    ReplyFramer framer(2048, 100);
    framer.SetLine(kGap, kCharacter);
    std::vector<Seen> seen;
    auto takeUntil = [&](Micros limit) {
        for (;;) {
            const auto next = framer.NextDeadline();
            if (!next || *next > limit)
                return;
            for (auto d = framer.Take(*next); d.kind != Kind::None; d = framer.Take(*next))
                seen.push_back({d.kind, d.bytes.size(), *next});
        }
    };
    for (const Step& s : script) {
        takeUntil(s.at);
        if (s.request) {
            auto waiting = framer.Begin(ReadReply(s.firstByte), s.at);
            if (stale)
                stale->insert(stale->end(), waiting.begin(), waiting.end());
            if (!waiting.empty())
                seen.push_back({Kind::Stray, waiting.size(), s.at});
        } else {
            framer.Arrive(s.bytes.data(), s.bytes.size(), s.at);
        }
        for (auto d = framer.Take(s.at); d.kind != Kind::None; d = framer.Take(s.at))
            seen.push_back({d.kind, d.bytes.size(), s.at});
    }
    takeUntil(Micros{10000000});
    return seen;
}

struct Case {
    const char* name;
    std::vector<Step> script;
    std::vector<Seen> expected;
};

class Framing : public ::testing::TestWithParam<Case> {};

TEST_P(Framing, Deliveries)
{
    EXPECT_EQ(Play(GetParam().script), GetParam().expected);
}

std::vector<Step> ByteByByte(Micros from, const std::vector<std::uint8_t>& bytes, Micros every)
{
    std::vector<Step> steps;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        steps.push_back(Bytes(from + every * static_cast<int>(i), {bytes[i]}));
    return steps;
}

std::vector<Step> Join(std::vector<Step> a, const std::vector<Step>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Replies, Framing,
    ::testing::Values(
        // The fast path: handed over when the last byte arrives, no wait added.
        Case{"WholeReplyAtOnce", {Request(0us), Bytes(45ms, ReplyHead(37))}, {{Kind::Reply, 37, 45ms}}},
        Case{"ReplyByteByByte",
             Join({Request(0us)}, ByteByByte(10ms, ReplyHead(37), 1ms)),
             {{Kind::Reply, 37, 46ms}}},
        // A USB adapter's latency timer splits a reply: a prefix of it is waited for.
        Case{"SplitReplyIsWaitedFor",
             {Request(0us), Bytes(20ms, ReplyHead(20)), Bytes(36ms, Counting(17, 0x50))},
             {{Kind::Reply, 37, 36ms}}},
        Case{"ExceptionEndsAtSilence",
             {Request(0us), Bytes(12ms, {0x01, 0x84, 0x02, 0xC2, 0xC1})},
             {{Kind::Reply, 5, 12ms + kGap}}},
        Case{"GarbageEndsAtSilence", {Request(0us), Bytes(12ms, Counting(8, 0x90))}, {{Kind::Reply, 8, 12ms + kGap}}},
        Case{"TruncatedReplyEndsAtDeadline",
             {Request(0us), Bytes(12ms, ReplyHead(10))},
             {{Kind::Reply, 10, kDeadline}}},
        Case{"NothingIsNoReplyAtDeadline", {Request(0us)}, {{Kind::NoReply, 0, kDeadline}}},
        Case{"FirstByteOverdue", {Request(0us, 30ms)}, {{Kind::NoReply, 0, 30ms}}},
        Case{"FirstByteInTimeWaitsForTheRest",
             {Request(0us, 30ms), Bytes(25ms, ReplyHead(3)), Bytes(60ms, Counting(34, 0x40))},
             {{Kind::Reply, 37, 60ms}}},
        // Bytes behind a complete reply are stray, whether they arrive with it or later:
        // the reply is read as a standard master reads it.
        Case{"TrailingBytesTogether",
             {Request(0us), Bytes(5ms, ReplyHead(40))},
             {{Kind::Reply, 37, 5ms}, {Kind::Stray, 3, 5ms + kGap}}},
        Case{"TrailingBytesLater",
             {Request(0us), Bytes(5ms, ReplyHead(37)), Bytes(8ms, Counting(3, 0))},
             {{Kind::Reply, 37, 5ms}, {Kind::Stray, 3, 8ms + kGap}}},
        Case{"LongBlockAfterAReply",
             {Request(0us), Bytes(5ms, ReplyHead(150))},
             {{Kind::Reply, 37, 5ms}, {Kind::Stray, 100, 5ms}, {Kind::Stray, 13, 5ms + kGap}}},
        // What does not begin like the reply is cut at the largest delivery.
        Case{"LongGarbageCutAtHundred",
             {Request(0us), Bytes(5ms, Counting(150, 0x90))},
             {{Kind::Reply, 100, 5ms}, {Kind::Stray, 50, 5ms + kGap}}}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    StaleAndStray, Framing,
    ::testing::Values(
        Case{"StrayByteBeforeRequest",
             {Bytes(0us, {0xFF}), Request(1ms), Bytes(40ms, ReplyHead(37))},
             {{Kind::Stray, 1, 1ms}, {Kind::Reply, 37, 40ms}}},
        Case{"StrayAloneEndsAtSilence", {Bytes(0us, {0xFF})}, {{Kind::Stray, 1, kGap}}},
        Case{"LateReplyIsStrayThenNextIsGood",
             {Request(0us), Bytes(300ms, ReplyHead(37)), Request(1000ms), Bytes(1040ms, ReplyHead(37))},
             {{Kind::NoReply, 0, kDeadline}, {Kind::Stray, 37, 300ms + kGap}, {Kind::Reply, 37, 1040ms}}},
        Case{"FloodTailNeverJoinsTheReply",
             {Bytes(0us, Counting(230, 1)), Request(0us), Bytes(30ms, ReplyHead(37))},
             {{Kind::Stray, 100, 0us}, {Kind::Stray, 100, 0us}, {Kind::Stray, 30, 0us},
              {Kind::Reply, 37, 30ms}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Framer, CancelledRequestLeavesBytesStray)
{
    ReplyFramer framer(2048, 100);
    framer.SetLine(kGap, kCharacter);
    framer.Begin(ReadReply(), 0us);
    framer.Cancel();
    EXPECT_FALSE(framer.Awaiting());
    const auto bytes = ReplyHead(37);
    framer.Arrive(bytes.data(), bytes.size(), 5ms);
    EXPECT_EQ(framer.Take(5ms).kind, Kind::None) << "a complete frame still waits for silence";
    const auto d = framer.Take(5ms + kGap);
    EXPECT_EQ(d.kind, Kind::Stray);
    EXPECT_EQ(d.bytes, bytes);
}

TEST(Framer, RoundTripFromTheRequest)
{
    ReplyFramer framer(2048, 100);
    framer.SetLine(kGap, kCharacter);
    framer.Begin(ReadReply(), 100ms);
    const auto bytes = ReplyHead(37);
    framer.Arrive(bytes.data(), bytes.size(), 145ms);
    const auto d = framer.Take(145ms);
    EXPECT_EQ(d.kind, Kind::Reply);
    EXPECT_EQ(d.roundTrip, 45ms);
}

// A reply that has begun with its header can only be waited for: the worker may let
// its bytes gather until the rest is due at the line's pace, never past the deadline.
TEST(Framer, RestOfAReplyIsDueAtTheLinesPace)
{
    const auto head = ReplyHead(3);
    const struct {
        const char* what;
        std::vector<std::uint8_t> arrived;
        Micros character;
        std::optional<Micros> due;
    } cases[] = {
        {"the header", head, kCharacter, 10ms + 34 * kCharacter},
        {"most of the reply", ReplyHead(30), kCharacter, 10ms + 7 * kCharacter},
        {"the reply's first two bytes (an exception reply begins so too)", ReplyHead(2), kCharacter, {}},
        {"another function", {0x01, 0x84, 0x02}, kCharacter, {}},
        {"the whole reply", ReplyHead(37), kCharacter, {}},
        {"a slow line whose pace passes the deadline", head, 10ms, kDeadline},
        {"an unknown pace", head, Micros{0}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReplyFramer framer(2048, 100);
        framer.SetLine(kGap, c.character);
        framer.Begin(ReadReply(), 0us);
        framer.Arrive(c.arrived.data(), c.arrived.size(), 10ms);
        EXPECT_EQ(framer.RestDue(), c.due);
    }
    ReplyFramer idle(2048, 100);
    idle.SetLine(kGap, kCharacter);
    idle.Arrive(head.data(), head.size(), 10ms);
    EXPECT_EQ(idle.RestDue(), std::nullopt) << "no request, nothing to wait for";
}

TEST(Framer, FullQueueTakesNoMore)
{
    ReplyFramer framer(64, 100);
    framer.SetLine(kGap, kCharacter);
    const auto bytes = Counting(80, 0);
    framer.Arrive(bytes.data(), bytes.size(), 0us);
    EXPECT_EQ(framer.Room(), 0u);
    const auto d = framer.Take(kGap);
    EXPECT_EQ(d.bytes, Counting(64, 0)) << "nothing beyond the capacity, nothing lost before it";
}

// A flood's batch is told after what came before it: the queue outside a request is taken
// whole, and a reply being awaited is never taken that way.
TEST(Framer, QueuedBytesAreTakenWholeOnlyOutsideARequest)
{
    ReplyFramer framer(2048, 100);
    framer.SetLine(kGap, kCharacter);
    const auto bytes = Counting(150, 0);
    framer.Arrive(bytes.data(), bytes.size(), 0us);
    EXPECT_EQ(framer.Take(1us).bytes, Counting(100, 0)); // a largest delivery at once
    EXPECT_EQ(framer.Take(1us).kind, ReplyFramer::Kind::None) << "the rest waits for a silence";
    EXPECT_EQ(framer.TakeQueued(), Counting(50, 100));
    EXPECT_EQ(framer.Room(), 2048u);

    framer.Begin(ReadReply(), 1ms);
    framer.Arrive(bytes.data(), 5, 2ms);
    EXPECT_TRUE(framer.TakeQueued().empty());
    EXPECT_EQ(framer.Room(), 2048u - 5);
}

} // namespace
