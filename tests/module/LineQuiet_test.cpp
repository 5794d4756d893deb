// The poll loop's line discipline on a virtual half-duplex line: the simulator's engine at
// line speed, the worker's reply framing, the schedule and the quiet rules, on a clock that
// moves only here. A late module among healthy neighbours, a stall of the line, a damaged
// reply and a reply from another address: the neighbours' readings stay theirs, the late
// module is told as late, nothing collides and the rounds keep their period.

#include "module/LineQuiet.h"

#include "modbus/modbusRTU.h"
#include "modbus/RtuTiming.h"
#include "module/KtqModule.h"
#include "module/PollSchedule.h"
#include "serial/ReplyFramer.h"
#include "sim/KtqSimulator.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Micros = std::chrono::microseconds;
using namespace std::chrono_literals;

constexpr std::uint32_t kBaud = 9600;
const std::vector<std::uint8_t> kAddresses{1, 2, 3, 4, 6};
constexpr std::uint8_t kOdd = 3; // the module each case is about

struct Told {
    std::uint8_t address = 0;
    ReadOutcome outcome;
    bool asked = true;
    Micros at{0};
};

// The loop as line/PollLoop runs it, step for step, on the virtual line.
class VirtualPoll {
public:
    explicit VirtualPoll(const KtqSimulator::Settings& settings) : sim(settings)
    {
        framer.SetLine(RtuTiming::FrameGap(kBaud), RtuTiming::WireTime(1, kBaud));
        schedule.SetAddresses(kAddresses);
        schedule.SetMinPeriod(500ms);
    }

    // Runs until `rounds` rounds have started and ended.
    void Run(std::uint64_t rounds)
    {
        for (;;) {
            const std::uint64_t before = schedule.Rounds();
            const PollSchedule::Step step = schedule.Next(now);
            if (step.kind == PollSchedule::Step::Wait) {
                PassTo(step.at);
                continue;
            }
            ASSERT_EQ(step.kind, PollSchedule::Step::Read);
            if (schedule.Rounds() != before) {
                if (schedule.Rounds() > rounds)
                    return;
                starts.push_back(now);
            }
            Read(step.address);
        }
    }

    // The line gives the PC nothing from `from` for `span` (an adapter or gateway hiccup);
    // what came meanwhile arrives at its end.
    void Stall(Micros from, Micros span)
    {
        stallFrom = from;
        stallUntil = from + span;
    }

    std::vector<Told> told;
    std::vector<Micros> starts; // when each round started
    std::map<std::uint8_t, Micros> own;
    KtqSimulator sim;
    Micros now{1000000};

private:
    void Read(std::uint8_t address)
    {
        const auto it = own.find(address);
        const LineQuiet::Deadlines d =
            LineQuiet::For(kBaud, it == own.end() ? std::nullopt : std::optional<Micros>(it->second));
        for (int ask = 0;; ++ask) {
            ReplyFramer::Expectation e;
            e.length = KtqModule::kReadReplyLength;
            e.header = {address, KtqModule::kReadFunction, 2 * KtqModule::kRegisterCount};
            e.deadline = d.reply;
            e.firstByte = d.firstByte;
            std::uint8_t request[KtqModule::kReadRequestLength] = {};
            std::uint8_t length = 0;
            modbusRTU().packReadInputRegisters(request, length, address, KtqModule::kFirstRegister,
                                               KtqModule::kRegisterCount);
            const auto stale = framer.Begin(e, now);
            quiet.Heard(stale.data(), stale.size(), now);
            quiet.Sent(address, now, d);
            sim.Receive(request, length, now);
            ended = false;
            while (!ended)
                Pass(now + 1h);
            while (now < quiet.QuietAt())
                Pass(quiet.QuietAt());
            const bool again = quiet.AskAgain() && ask == 0;
            const ReadOutcome outcome = quiet.Close(now);
            for (const LineQuiet::Late& late : quiet.TakeLate())
                told.push_back({late.address, ReadOutcome::Late(late.after), false, now});
            if (again)
                continue;
            schedule.Ended(now, d.late);
            told.push_back({address, outcome, true, now});
            return;
        }
    }

    void PassTo(Micros until)
    {
        while (now < until)
            Pass(until);
    }

    // Moves the clock to the next thing that happens (at most to `until`) and hands the
    // loop what the worker would.
    void Pass(Micros until)
    {
        Micros next = until;
        if (const auto t = sim.NextDeadline())
            next = std::min(next, *t);
        if (const auto t = framer.NextDeadline())
            next = std::min(next, *t);
        if (now < stallUntil && stallUntil < next && !held.empty())
            next = stallUntil;
        now = std::max(next, now + Micros{1});
        sim.Advance(now);
        const auto bytes = sim.TakeOutput(now);
        if (now >= stallFrom && now < stallUntil) {
            held.insert(held.end(), bytes.begin(), bytes.end());
        } else {
            held.insert(held.end(), bytes.begin(), bytes.end());
            framer.Arrive(held.data(), held.size(), now);
            held.clear();
        }
        for (auto x = framer.Take(now); x.kind != ReplyFramer::Kind::None; x = framer.Take(now)) {
            switch (x.kind) {
            case ReplyFramer::Kind::Reply:
                quiet.Ended(x.bytes, now);
                ended = true;
                break;
            case ReplyFramer::Kind::NoReply:
                quiet.Ended({}, now);
                ended = true;
                break;
            case ReplyFramer::Kind::Stray: quiet.Heard(x.bytes.data(), x.bytes.size(), now); break;
            case ReplyFramer::Kind::None: break;
            }
        }
    }

    ReplyFramer framer{2048, 100};
    PollSchedule schedule{kBaud};
    LineQuiet quiet{kBaud};
    bool ended = false;
    Micros stallFrom = Micros::max();
    Micros stallUntil = Micros::max();
    std::vector<std::uint8_t> held;
};

KtqSimulator::Settings Line(KtqSimulator::Fault fault, Micros delay)
{
    KtqSimulator::Settings s;
    s.modules.clear();
    for (std::uint8_t a : kAddresses) {
        KtqSimulator::Module m;
        m.address = a;
        if (a == kOdd) {
            m.fault = fault;
            m.delay = delay;
        }
        s.modules.push_back(m);
    }
    s.lineTime = true;
    s.halfDuplex = true;
    return s;
}

// What a healthy module's read shows.
std::array<double, 8> Healthy()
{
    std::array<double, 8> v{};
    const auto raw = KtqSimulator::DefaultValues(KtqModule::KTQ_8I);
    for (std::size_t k = 0; k < v.size(); ++k)
        v[k] = KtqModule::DisplayedValue(raw[k]);
    return v;
}

Micros Deadline()
{
    return PollSchedule::ReplyDeadline(kBaud);
}

// A delay that has the module's reply end `factor` times its deadline after the request
// on a real line (the virtual request takes no time on the wire: a little earlier here).
Micros LateBy(double factor)
{
    const Micros wire = RtuTiming::WireTime(KtqModule::kReadRequestLength + KtqModule::kReadReplyLength, kBaud);
    return std::chrono::duration_cast<Micros>(Deadline() * factor) - wire;
}

struct Case {
    const char* name;
    KtqSimulator::Fault fault;
    double lateBy;     // 0: on time
    bool stall;        // the line stalls for 150 ms in the middle of the second round
    ReadOutcome::Kind odd; // what the odd module's reads come to
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

const Case kCases[] = {
    // Slow but within both deadlines: a good read.
    {"LateBy0_8", KtqSimulator::Fault::None, 0.8, false, ReadOutcome::Kind::Good},
    {"LateBy1_1", KtqSimulator::Fault::None, 1.1, false, ReadOutcome::Kind::Late},
    {"LateBy1_6", KtqSimulator::Fault::None, 1.6, false, ReadOutcome::Kind::Late},
    {"StallMidRound", KtqSimulator::Fault::None, 0, true, ReadOutcome::Kind::Good},
    {"DamagedReply", KtqSimulator::Fault::BadCrc, 0, false, ReadOutcome::Kind::BadReply},
    {"ReplyFromAnotherAddress", KtqSimulator::Fault::WrongAddress, 0, false, ReadOutcome::Kind::BadReply},
    {"Silent", KtqSimulator::Fault::Silent, 0, false, ReadOutcome::Kind::NoReply},
};

class LineQuietCases : public ::testing::TestWithParam<Case> {};

TEST_P(LineQuietCases, NeighboursKeepTheirReadingsAndTheOddModuleIsToldAsItIs)
{
    const Case& c = GetParam();
    const Micros delay = c.lateBy > 0 ? LateBy(c.lateBy) : Micros{0};
    VirtualPoll poll(Line(c.fault, delay));
    if (c.stall)
        poll.Stall(poll.now + 500ms + 2 * PollSchedule::ReadNominal(kBaud), 150ms);
    constexpr std::uint64_t kRounds = 6;
    poll.Run(kRounds);

    std::string log;
    for (const std::string& line : poll.sim.TakeLog())
        log += line + '\n';
    EXPECT_EQ(log.find("collision"), std::string::npos) << log;

    std::map<std::uint8_t, int> asked;
    int stalledLate = 0;
    for (const Told& t : poll.told) {
        SCOPED_TRACE(std::to_string(t.address) + ": " + t.outcome.text);
        EXPECT_TRUE(t.asked) << "a late reply heard during another module's read";
        asked[t.address] += t.asked;
        if (t.address != kOdd && !(c.stall && t.outcome.kind == ReadOutcome::Kind::Late)) {
            ASSERT_EQ(t.outcome.kind, ReadOutcome::Kind::Good);
            EXPECT_EQ(t.outcome.values, Healthy());
            continue;
        }
        if (t.address != kOdd) {
            ++stalledLate;
            continue;
        }
        EXPECT_EQ(t.outcome.kind, c.odd);
        if (c.odd == ReadOutcome::Kind::Late) {
            // Told with the time it took: a deadline is picked from it.
            // (The virtual request takes no time on the wire.)
            const auto expected = std::chrono::duration_cast<Micros>(Deadline() * c.lateBy);
            EXPECT_GE(t.outcome.after, expected - 15ms);
            EXPECT_LE(t.outcome.after, expected + 15ms);
            EXPECT_EQ(t.outcome.values, (std::array<double, 8>{})) << "never its values";
        }
    }
    // Every module read in every round: no neighbour lost.
    for (std::uint8_t a : kAddresses)
        EXPECT_EQ(asked[a], static_cast<int>(kRounds)) << int(a);
    // The stall costs the read it met, told as late, and no other.
    if (c.stall) {
        EXPECT_EQ(stalledLate, 1);
    }
    // Round after round at one period, once the first round has taught the schedule what
    // each read takes: the wait for quiet is counted in its round, and nothing drifts.
    ASSERT_EQ(poll.starts.size(), kRounds);
    for (std::size_t r = 2; r < poll.starts.size(); ++r) {
        EXPECT_GE(poll.starts[r] - poll.starts[r - 1], 500ms) << r;
        if (!c.stall) {
            EXPECT_EQ(poll.starts[r] - poll.starts[r - 1], poll.starts[2] - poll.starts[1]) << r;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LineQuietCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A module given its own, longer deadline answers in time: good, and the line stays quiet.
TEST(LineQuiet, AnOwnDeadlineTakesALateModuleInTime)
{
    VirtualPoll poll(Line(KtqSimulator::Fault::None, LateBy(1.6)));
    poll.own[kOdd] = std::chrono::duration_cast<Micros>(Deadline() * 2);
    poll.Run(3);
    for (const Told& t : poll.told)
        EXPECT_EQ(t.outcome.kind, ReadOutcome::Kind::Good) << int(t.address);
}

// A reply later than the longest waited for meets the next read: it is still booked to its
// own module, and the module asked is asked again rather than given another's values.
TEST(LineQuiet, AReplyBeyondTheLateBoundIsBookedToItsModuleAndTheNextIsAskedAgain)
{
    const LineQuiet::Deadlines d = LineQuiet::For(kBaud, std::nullopt);
    const Micros wire = RtuTiming::WireTime(KtqModule::kReadRequestLength + KtqModule::kReadReplyLength, kBaud);
    VirtualPoll poll(Line(KtqSimulator::Fault::None, d.late - wire + 10ms));
    poll.Run(3);
    int late = 0;
    for (const Told& t : poll.told) {
        if (t.address != kOdd) {
            EXPECT_EQ(t.outcome.kind, ReadOutcome::Kind::Good) << int(t.address);
        } else if (!t.asked) {
            EXPECT_EQ(t.outcome.kind, ReadOutcome::Kind::Late);
            ++late;
        } else {
            EXPECT_EQ(t.outcome.kind, ReadOutcome::Kind::NoReply);
        }
    }
    EXPECT_GE(late, 2);
}

TEST(LineQuiet, AnOwnDeadlineSetsBothDeadlinesAndNeverFallsBelowTheWire)
{
    const LineQuiet::Deadlines standard = LineQuiet::For(kBaud, std::nullopt);
    EXPECT_EQ(standard.reply, PollSchedule::ReplyDeadline(kBaud));
    EXPECT_EQ(standard.firstByte, PollSchedule::FirstByteDeadline(kBaud));
    const LineQuiet::Deadlines longer = LineQuiet::For(kBaud, 300ms);
    EXPECT_EQ(longer.reply, 300ms);
    EXPECT_EQ(longer.reply - longer.firstByte, standard.reply - standard.firstByte);
    EXPECT_GT(longer.late, 2 * longer.reply);
    const LineQuiet::Deadlines tiny = LineQuiet::For(kBaud, 1ms);
    EXPECT_GE(tiny.reply, PollSchedule::ReadFloor(kBaud));
    EXPECT_GT(tiny.firstByte, Micros{0});
    // A gateway's allowance lengthens the wait for a late reply too.
    EXPECT_EQ(LineQuiet::For(kBaud, std::nullopt, 50ms).late - standard.late, 100ms);
}

} // namespace
