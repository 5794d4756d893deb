// Commissioning module after module, the plan driven step by step against a line of
// modules made here: who is plugged where, which of them hear a frame, and what the list
// gets. The look before the frame is the real line check, probe by probe.

#include "line/CommissionPlan.h"

#include "modbus/modbusRTU.h"
#include "module/KtqModule.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Plan = CommissionPlan;
using Kind = Plan::Step::Kind;

struct Module {
    int baud = ModuleSearch::kFactoryBaud;
    int parity = ModuleSearch::kFactoryParity;
    std::uint8_t address = ModuleSearch::kFactoryAddress;
    bool ignoresFrame = false;
    float value = 4.0f;
};

Bytes Reply(const Module& m)
{
    Bytes r = {m.address, 0x04, 0x20};
    std::uint32_t bits;
    std::memcpy(&bits, &m.value, sizeof bits);
    for (int k = 0; k < 8; ++k)
        r.insert(r.end(), {static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
                           static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)});
    r.resize(r.size() + 2);
    modbusRTU::appendCrc(r.data(), r.size() - 2);
    return r;
}

// The line and the technician: modules come and go when the test's hook says so, each
// step of the plan is carried out on what is plugged at that moment.
class Bench {
public:
    explicit Bench(const Plan::Target& target) : plan(target, list) {}

    std::vector<Module> line;
    CommissionList list;
    Plan plan;
    std::vector<Kind> steps;
    std::vector<Bytes> frames;
    // Called before each step; may plug and unplug.
    std::function<void()> hook;
    // Called before each probe of a look or a sweep, with the probes asked in that
    // step so far: a module plugged in the middle of a look.
    std::function<void(int)> probeHook;

    std::vector<const Module*> At(const ModuleSearch::Probe& p) const
    {
        std::vector<const Module*> out;
        for (const Module& m : line)
            if (m.baud == p.baud && m.parity == p.parity && m.address == p.address)
                out.push_back(&m);
        return out;
    }

    // The first answer, and whether a reply on the way was two modules on top of each other.
    std::optional<ModuleSearch::Found> Look(const std::vector<ModuleSearch::Probe>& probes, bool& damaged)
    {
        damaged = false;
        int asked = 0;
        for (const auto& p : probes) {
            if (probeHook)
                probeHook(asked++);
            const auto here = At(p);
            if (here.size() > 1) {
                damaged = true;
                continue;
            }
            if (!here.empty()) {
                ModuleSearch::Found f;
                f.at = p;
                std::uint32_t bits;
                std::memcpy(&bits, &here.front()->value, sizeof bits);
                f.raw.fill(bits);
                return f;
            }
        }
        return std::nullopt;
    }

    // Steps until the plan stops or `limit` steps have gone; the end, if any.
    std::optional<Plan::End> Run(int limit = 20000)
    {
        for (int n = 0; n < limit; ++n) {
            if (hook)
                hook();
            const Plan::Step s = plan.Next();
            steps.push_back(s.kind);
            switch (s.kind) {
            case Kind::Look: {
                bool damaged = false;
                const auto found = Look(s.probes, damaged);
                plan.Looked(found, damaged);
                break;
            }
            case Kind::Search: {
                bool damaged = false;
                plan.Looked(line.empty() ? std::nullopt : Look({{line[0].baud, line[0].parity, line[0].address}}, damaged));
                break;
            }
            case Kind::Sweep: plan.Swept(Sweep(s.probes.front())); break;
            case Kind::Send:
                frames.push_back(s.frame);
                for (Module& m : line)
                    if (m.baud == s.probes[0].baud && m.parity == s.probes[0].parity && !m.ignoresFrame) {
                        // Address, then M1's mode, parity and rate codes, as the frame has them.
                        m.address = static_cast<std::uint8_t>(s.frame[3]);
                        m.parity = s.frame[6] == 0x00 ? 0 : s.frame[6] == 0x04 ? 1 : 2;
                        const int rate = s.frame[8] << 8 | s.frame[9];
                        for (int b = 0; b < ModuleSearch::kBaudCount; ++b)
                            if (ModuleSearch::BaudRate(b) / 10 == static_cast<std::uint32_t>(rate))
                                m.baud = b;
                    }
                plan.Sent();
                break;
            case Kind::Pause: break;
            case Kind::Record: {
                std::string error;
                EXPECT_TRUE(list.Append(s.row, error)) << error;
                plan.Recorded();
                break;
            }
            case Kind::Stop: return s.end;
            }
        }
        return std::nullopt;
    }

    ModuleSearch Sweep(const ModuleSearch::Probe& at)
    {
        ModuleSearch sweep(LineCheck::Sweep(at.baud, at.parity, at.address));
        int asked = 0;
        for (int n = 0; n < 100000; ++n) {
            const ModuleSearch::Step step = sweep.Next();
            if (step.kind == ModuleSearch::Step::Kind::Over)
                break;
            if (step.kind == ModuleSearch::Step::Kind::Listen) {
                sweep.Listened();
                continue;
            }
            if (probeHook)
                probeHook(asked++);
            const auto here = At(step.probe);
            if (here.empty()) {
                sweep.Record(nullptr, 0);
            } else {
                Bytes r = Reply(*here.front());
                if (here.size() > 1)
                    r.back() ^= 0x5A; // on top of each other
                sweep.Record(r.data(), r.size());
            }
        }
        return sweep;
    }

    std::size_t Count(Kind kind) const { return static_cast<std::size_t>(std::count(steps.begin(), steps.end(), kind)); }
};

Plan::Target Target(std::uint8_t first, std::size_t count, int baud = 4, int parity = 2)
{
    Plan::Target t;
    t.first = first;
    t.count = count;
    t.m1 = {1, baud, parity};
    t.m2 = {1, baud, parity};
    return t;
}

// Plugs a fresh module whenever the line is empty, unplugs the one done as soon as its
// row is in: the technician of the happy path.
std::function<void()> Technician(Bench& b, std::size_t& plugged, std::size_t modules)
{
    return [&b, &plugged, modules] {
        if (b.plan.GetPhase() == Plan::Phase::Removing)
            b.line.clear();
        if (b.line.empty() && b.plan.GetPhase() == Plan::Phase::Waiting && plugged < modules) {
            Module m;
            m.value = static_cast<float>(plugged) + 0.5f;
            b.line.push_back(m);
            ++plugged;
        }
    };
}

} // namespace

TEST(CommissionPlan, FreshModulesOneAfterAnotherGetTheNextAddressesAndAreVerified)
{
    Bench b(Target(10, 4));
    std::size_t plugged = 0;
    b.hook = Technician(b, plugged, 4);
    ASSERT_EQ(b.Run(), Plan::End::Done) << b.plan.Status().Text();
    ASSERT_EQ(b.list.Rows().size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        const CommissionList::Row& r = b.list.Rows()[k];
        EXPECT_EQ(r.address, 10 + k);
        EXPECT_EQ(r.verdict, CommissionList::Verdict::Verified);
        ASSERT_TRUE(r.values);
        EXPECT_DOUBLE_EQ((*r.values)[7], static_cast<double>(k) + 0.5);
        EXPECT_EQ(CommissionList::PortText(r.m1), "RTU 19200 Odd");
    }
    EXPECT_EQ(b.plan.Done(), 4u);
    EXPECT_EQ(b.frames.size(), 4u);
    EXPECT_EQ(b.Count(Kind::Sweep), 4u);
    // The last one is told to go as well.
    EXPECT_EQ(b.plan.Status().Text(), "已完成 4 个模块。请断开最后一个模块 (地址 13)");
}

TEST(CommissionPlan, WaitsAtTheFactorySettingThenTheLastFoundOneThenSearches)
{
    Bench b(Target(1, 0));
    std::vector<std::vector<ModuleSearch::Probe>> looks;
    for (int n = 0; n < 3 * Plan::kSearchAfter + 10; ++n) {
        const Plan::Step s = b.plan.Next();
        if (s.kind == Kind::Search)
            break;
        if (s.kind == Kind::Look)
            looks.push_back(s.probes);
        b.plan.Looked(std::nullopt);
    }
    ASSERT_EQ(looks.size(), static_cast<std::size_t>(Plan::kSearchAfter) + 1);
    EXPECT_EQ(looks[0].size(), 1u);
    EXPECT_EQ(looks[0][0].address, ModuleSearch::kFactoryAddress);
    EXPECT_EQ(looks[0][0].baud, ModuleSearch::kFactoryBaud);
}

TEST(CommissionPlan, AModulePluggedBesideTheLastOneStopsTheRunWithNothingSent)
{
    // At the factory setting the look before the frame sees both; at another, the
    // look at the factory setting while the last one is still there does.
    for (int baud : {ModuleSearch::kFactoryBaud, 5}) {
        SCOPED_TRACE(baud);
        Bench b(Target(5, 0, baud, ModuleSearch::kFactoryParity));
        b.line.push_back(Module{});
        b.hook = [&b] {
            if (b.plan.GetPhase() == Plan::Phase::Removing && b.line.size() == 1)
                b.line.push_back(Module{});
        };
        EXPECT_EQ(b.Run(), Plan::End::Several);
        EXPECT_EQ(b.frames.size(), 1u) << "only the first module's frame";
        EXPECT_EQ(b.list.Rows().size(), 1u);
        EXPECT_NE(b.plan.Status().Text().find("未发送配置"), std::string::npos) << b.plan.Status().Text();
    }
}

TEST(CommissionPlan, TwoModulesAtOnceAreNeverSentAFrame)
{
    Bench b(Target(5, 0));
    Module other;
    other.address = 7;
    b.line = {Module{}, other};
    EXPECT_EQ(b.Run(), Plan::End::Several);
    EXPECT_TRUE(b.frames.empty());
    EXPECT_TRUE(b.list.Rows().empty());
}

TEST(CommissionPlan, UnpluggedBeforeTheVerdictIsListedFailedAndItsAddressNotGivenAgain)
{
    Bench b(Target(3, 1));
    b.line.push_back(Module{});
    bool pulled = false;
    b.hook = [&] {
        if (!pulled && b.plan.GetPhase() == Plan::Phase::Verifying) {
            b.line.clear();
            pulled = true;
        }
        if (pulled && b.line.empty() && b.plan.GetPhase() == Plan::Phase::Waiting)
            b.line.push_back(Module{});
        if (b.plan.GetPhase() == Plan::Phase::Removing)
            b.line.clear();
    };
    ASSERT_EQ(b.Run(), Plan::End::Done) << b.plan.Status().Text();
    ASSERT_EQ(b.list.Rows().size(), 2u);
    EXPECT_EQ(b.list.Rows()[0].verdict, CommissionList::Verdict::Failed);
    EXPECT_EQ(b.list.Rows()[0].address, 3);
    EXPECT_FALSE(b.list.Rows()[0].values);
    EXPECT_NE(b.list.Rows()[0].note.find("无应答"), std::string::npos);
    EXPECT_EQ(b.list.Rows()[1].verdict, CommissionList::Verdict::Verified);
    EXPECT_EQ(b.list.Rows()[1].address, 4);
}

TEST(CommissionPlan, AModuleThatIgnoresTheFrameIsFailedAndWaitedOutWhereItStayed)
{
    Bench b(Target(3, 1));
    Module deaf;
    deaf.ignoresFrame = true;
    b.line.push_back(deaf);
    int removals = 0;
    b.hook = [&] {
        if (b.plan.GetPhase() == Plan::Phase::Removing && !b.line.empty() && ++removals > 3)
            b.line.clear(); // still there for a few rounds: never counted as gone
        if (b.line.empty() && b.plan.GetPhase() == Plan::Phase::Waiting)
            b.line.push_back(Module{});
    };
    ASSERT_EQ(b.Run(), Plan::End::Done) << b.plan.Status().Text();
    ASSERT_EQ(b.list.Rows().size(), 2u);
    EXPECT_EQ(b.list.Rows()[0].verdict, CommissionList::Verdict::Failed);
    EXPECT_NE(b.list.Rows()[0].note.find("未接受配置帧"), std::string::npos);
    EXPECT_EQ(b.list.Rows()[1].address, 4);
    EXPECT_EQ(b.plan.Done(), 1u);
}

TEST(CommissionPlan, AddressesListedOrAnsweringOrTheFactoryOneAreNeverGiven)
{
    TempDir dir;
    const std::string path = dir.Path() + "/list.csv";
    {
        CommissionList earlier;
        std::string error;
        ASSERT_TRUE(earlier.Open(path, error)) << error;
        // 247 listed: one above the highest is no address, so the lowest free ones follow.
        for (std::uint8_t a : {2, 3, 5, 247}) {
            CommissionList::Row r;
            r.address = a;
            ASSERT_TRUE(earlier.Append(r, error));
        }
    }
    // The target is the factory setting: a module left at address 1 would look fresh.
    Bench b(Target(1, 2, ModuleSearch::kFactoryBaud, ModuleSearch::kFactoryParity));
    std::string error;
    ASSERT_TRUE(b.list.Open(path, error)) << error;
    std::size_t plugged = 0;
    b.hook = Technician(b, plugged, 2);
    ASSERT_EQ(b.Run(), Plan::End::Done) << b.plan.Status().Text();
    ASSERT_EQ(b.list.Rows().size(), 6u);
    EXPECT_EQ(b.list.Rows()[4].address, 4);
    EXPECT_EQ(b.list.Rows()[5].address, 6);
}

TEST(CommissionPlan, NoFreeAddressLeftStopsBeforeTheFrame)
{
    Bench b(Target(247, 0));
    CommissionList::Row r;
    r.address = 247;
    std::string error;
    ASSERT_TRUE(b.list.Append(r, error));
    b.line.push_back(Module{});
    EXPECT_EQ(b.Run(), Plan::End::Full);
    EXPECT_TRUE(b.frames.empty());
}

TEST(CommissionPlan, AModuleSwappedBetweenTwoLooksIsTheNextOneNotASecond)
{
    Bench b(Target(1, 2));
    b.line.push_back(Module{});
    bool swapped = false;
    b.hook = [&] {
        // Right after the look that still found the last one, before the look for newcomers.
        if (!swapped && b.plan.GetPhase() == Plan::Phase::Removing && b.steps.back() == Kind::Look) {
            b.line = {Module{}};
            swapped = true;
        }
    };
    ASSERT_EQ(b.Run(), Plan::End::Done) << b.plan.Status().Text();
    EXPECT_TRUE(swapped);
    EXPECT_EQ(b.list.Verified(), 2u);
}

TEST(CommissionPlan, AnAddressAlreadyAnsweringAtTheNewSettingsIsPassedOver)
{
    Bench b(Target(4, 1));
    Module wired; // left on the line from earlier work, at the set-up the line is to have
    wired.baud = 4;
    wired.parity = 2;
    wired.address = 4;
    b.line = {wired, Module{}};
    ASSERT_EQ(b.Run(), Plan::End::Done) << b.plan.Status().Text();
    ASSERT_EQ(b.list.Rows().size(), 1u);
    EXPECT_EQ(b.list.Rows()[0].address, 5);
}

// The technician's hand in the middle of the look before the frame: a second fresh module
// plugged after the sweep has asked address 1, late in the sweep, or between the sweep
// and the last read. The read just before the frame hears the two at once: nothing goes
// out, and the journal's row for the address is withdrawn.
TEST(CommissionPlan, ASecondModulePluggedDuringTheLookStopsTheRunBeforeTheFrame)
{
    const struct {
        const char* name;
        Kind during;
        int probe; // plugged before this probe of that step
    } cases[] = {{"sweep, after address 1", Kind::Sweep, 1},
                 {"sweep, near its end", Kind::Sweep, 200},
                 {"the read before the frame", Kind::Look, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b(Target(10, 0));
        b.line.push_back(Module{});
        Kind current = Kind::Pause;
        bool plugged = false;
        b.hook = [&] { current = b.plan.GetPhase() == Plan::Phase::Sending ? Kind::Look : Kind::Sweep; };
        b.probeHook = [&](int asked) {
            const bool now = c.during == Kind::Sweep ? b.plan.GetPhase() == Plan::Phase::Checking
                                                     : current == Kind::Look && b.list.Unverified().size() == 1;
            if (!plugged && now && asked == c.probe) {
                Module second;
                second.value = 9.0f;
                b.line.push_back(second);
                plugged = true;
            }
        };
        EXPECT_EQ(b.Run(), Plan::End::Several) << b.plan.Status().Text();
        EXPECT_TRUE(plugged);
        EXPECT_TRUE(b.frames.empty());
        EXPECT_TRUE(b.list.Rows().empty()) << "the journal's row is withdrawn";
        EXPECT_NE(b.plan.Status().Text().find("未发送配置"), std::string::npos) << b.plan.Status().Text();
    }
}

// Both modules took the frame (plugged together between the last read and the frame, as
// the line allows no faster): their replies at the new address collide. The row says so,
// never verified, and the run ends instead of waiting for an address that never goes quiet.
TEST(CommissionPlan, TwoModulesThatTookOneAddressAreListedAsSuchAndTheRunEnds)
{
    Bench b(Target(10, 0));
    b.line.push_back(Module{});
    b.hook = [&] {
        if (b.plan.GetPhase() == Plan::Phase::Verifying && b.line.size() == 1) {
            Module twin = b.line.front(); // took the same frame
            twin.value = 2.0f;
            b.line.push_back(twin);
        }
    };
    EXPECT_EQ(b.Run(), Plan::End::Several);
    ASSERT_EQ(b.list.Rows().size(), 1u);
    EXPECT_EQ(b.list.Rows()[0].verdict, CommissionList::Verdict::Failed);
    EXPECT_EQ(b.list.Rows()[0].note, "两个模块取得了此地址: 请把两个都断开, 再逐个编址");
    EXPECT_EQ(b.plan.Status().Text(), "两个模块取得了地址 10: 请把两个都断开, 再逐个编址");
    EXPECT_EQ(b.plan.Done(), 0u);
}

// The journal: the row "sent" is asked for before the frame, and a plan cut after the
// frame leaves it; a later plan on the same list never gives that address again.
TEST(CommissionPlan, TheSentRowIsOnDiskBeforeTheFrameAndItsAddressIsNeverGivenAgain)
{
    TempDir dir;
    const std::string path = dir.Path() + "/list.csv";
    {
        Bench b(Target(10, 0));
        std::string error;
        ASSERT_TRUE(b.list.Open(path, error)) << error;
        b.line.push_back(Module{});
        // Cut as soon as the frame is out: no step after it is carried out.
        for (int n = 0; n < 20000 && b.frames.empty(); ++n) {
            const Plan::Step s = b.plan.Next();
            if (s.kind == Kind::Send) {
                b.frames.push_back(s.frame);
                break;
            }
            ASSERT_NE(s.kind, Kind::Stop) << b.plan.Status().Text();
            if (s.kind == Kind::Record) {
                ASSERT_EQ(s.row.verdict, CommissionList::Verdict::Sent);
                ASSERT_TRUE(b.list.Append(s.row, error)) << error;
                b.plan.Recorded();
            } else if (s.kind == Kind::Look) {
                bool damaged = false;
                const auto found = b.Look(s.probes, damaged);
                b.plan.Looked(found, damaged);
            } else if (s.kind == Kind::Sweep) {
                b.plan.Swept(b.Sweep(s.probes.front()));
            }
        }
        ASSERT_EQ(b.frames.size(), 1u);
    }
    Bench again(Target(1, 1));
    std::string error;
    ASSERT_TRUE(again.list.Open(path, error)) << error;
    EXPECT_EQ(again.list.Unverified(), std::vector<std::uint8_t>{10});
    EXPECT_EQ(CommissionPlan::Unverified(10).Text(), "地址 10: 已发送, 未验证");
    std::size_t plugged = 0;
    again.hook = Technician(again, plugged, 1);
    ASSERT_EQ(again.Run(), Plan::End::Done) << again.plan.Status().Text();
    ASSERT_EQ(again.list.Rows().size(), 2u);
    EXPECT_EQ(again.list.Rows()[1].address, 11);
}

TEST(CommissionPlan, AddressesRunOutBeforeTheNextModuleIsTouched)
{
    // 247 listed: the first proposal would be beyond the last address, so the lowest
    // free one from the first is taken; with none left the run says so before a look.
    Bench b(Target(240, 0));
    std::string error;
    for (int a = 240; a <= 247; ++a) {
        CommissionList::Row r;
        r.address = static_cast<std::uint8_t>(a);
        r.verdict = CommissionList::Verdict::Verified;
        if (a != 244) {
            ASSERT_TRUE(b.list.Append(r, error));
        }
    }
    std::size_t plugged = 0;
    b.hook = Technician(b, plugged, 5);
    EXPECT_EQ(b.Run(), Plan::End::Full);
    ASSERT_EQ(b.list.Rows().size(), 8u);
    EXPECT_EQ(b.list.Rows().back().address, 244);
    EXPECT_EQ(plugged, 1u) << "the second module is never looked at";
    EXPECT_EQ(b.Count(Kind::Sweep), 1u);
    EXPECT_EQ(b.plan.Status().Text(), "从地址 240 到 247 已没有空闲地址: 未发送配置");
}

// M1 moved to ASCII while the PC is on M1: the module takes the frame and goes quiet
// there. That is said as such, never as a module gone.
TEST(CommissionPlan, AModuleMovedToAsciiOnThePcsSideIsToldToBeVerifiedOnTheOther)
{
    Plan::Target t = Target(5, 1);
    t.m1.mode = 0;
    ASSERT_TRUE(Plan::AsciiWarning(t.m1, t.m2));
    EXPECT_FALSE(Plan::AsciiWarning(Target(5, 1).m1, Target(5, 1).m2));
    Bench b(t);
    b.line.push_back(Module{});
    b.hook = [&] {
        // What a module looks like from M1 once M1 speaks ASCII: nothing.
        if (b.plan.GetPhase() == Plan::Phase::Verifying)
            b.line.clear();
        if (b.plan.GetPhase() == Plan::Phase::Waiting && !b.list.Rows().empty())
            b.line.push_back(Module{});
    };
    b.Run(200);
    ASSERT_FALSE(b.list.Rows().empty());
    EXPECT_EQ(b.list.Rows()[0].note, "模块已在M1上改为ASCII: 请在M2上验证");
    EXPECT_EQ(b.plan.Status().Text().find("断开?"), std::string::npos);
}

// Verified alone, then, while the run waits for it to go, its address answers damaged:
// a second module there. Said as two modules at that address, and the run ends.
TEST(CommissionPlan, TwoModulesAnsweringWhereTheLastWasLeftEndTheRun)
{
    Bench b(Target(10, 0));
    b.line.push_back(Module{});
    b.hook = [&] {
        if (b.plan.GetPhase() == Plan::Phase::Removing && b.line.size() == 1) {
            Module twin = b.line.front();
            twin.value = 7.0f;
            b.line.push_back(twin);
        }
    };
    EXPECT_EQ(b.Run(), Plan::End::Several);
    EXPECT_EQ(b.list.Verified(), 1u);
    EXPECT_EQ(b.plan.Status().Text(), "两个模块取得了地址 10: 请把两个都断开, 再逐个编址");
}

// A run cut after its frame left the row "sent". The next run first reads where that
// frame put the module: still there, it is verified at once, with no frame; gone, the
// row stays and the address is never given.
TEST(CommissionPlan, AModuleLeftUnverifiedIsVerifiedAtOnceWhenStillThere)
{
    for (bool there : {true, false}) {
        SCOPED_TRACE(there ? "still there" : "gone");
        Bench b(Target(1, 1));
        CommissionList::Row sent;
        sent.address = 10;
        sent.type = 1;
        sent.m1 = {1, 4, 2};
        sent.m2 = {1, 4, 2};
        sent.verdict = CommissionList::Verdict::Sent;
        std::string error;
        ASSERT_TRUE(b.list.Append(sent, error));
        if (there) {
            Module moved;
            moved.baud = 4;
            moved.parity = 2;
            moved.address = 10;
            b.line.push_back(moved);
        }
        std::size_t plugged = 0;
        b.hook = [&] {
            if (b.plan.GetPhase() == Plan::Phase::Removing)
                b.line.clear();
            if (!there && b.line.empty() && b.plan.GetPhase() == Plan::Phase::Waiting && plugged++ == 0)
                b.line.push_back(Module{});
        };
        ASSERT_EQ(b.Run(), Plan::End::Done) << b.plan.Status().Text();
        ASSERT_EQ(b.list.Rows().size(), there ? 1u : 2u);
        EXPECT_EQ(b.list.Rows()[0].address, 10);
        EXPECT_EQ(b.list.Rows()[0].verdict,
                  there ? CommissionList::Verdict::Verified : CommissionList::Verdict::Sent);
        EXPECT_EQ(b.list.Rows()[0].type, 1) << "completed as it was sent";
        EXPECT_EQ(b.frames.size(), there ? 0u : 1u);
        if (!there) {
            EXPECT_EQ(b.list.Rows()[1].address, 11);
        }
    }
}
