// The main window's session against the simulator: a read and what came of it, with the
// statistics it keeps; the look at the line, the configuration frame and the check of
// where the module went; a port that vanishes.

#include "QtWait.h"
#include "SimProcess.h"
#include "modbus/modbusRTU.h"
#include "qtline/ModuleLine.h"
#include "qtline/ModuleSession.h"
#include "qtline/PortLoan.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

namespace {

// The session on the simulator's port at 9600 Even, as the window opens it, with the
// window's part of the loan: its port let go while the check reads, and opened again.
class SessionOnSim {
public:
    // The handlers are connected before the first Open(), so a signal raised while the port opens
    // already has somewhere to land. They write into members of this object through the captured
    // this, so it has to stay where it was built while the session can still signal.
    explicit SessionOnSim(std::vector<std::string> args) : sim(KTQ_SIM_PATH, WithNoPublish(std::move(args)))
    {
        session.SetLoan(&loan);
        QObject::connect(&loan, &PortLoan::lend, [this] { session.Release(); });
        // Overwrites opened with the result of the reopening, so a test that checks it after
        // GiveBack() is judging the second Open(), not the one in the constructor.
        QObject::connect(&loan, &PortLoan::takeBack, [this] { opened = Open(); });
        // A later reply replaces an earlier one, whereas noReplies and sent count up, which lets a
        // test notice a signal raised twice.
        QObject::connect(&session, &ModuleSession::replied, [this](const ModuleSession::Reply& r) { reply = r; });
        QObject::connect(&session, &ModuleSession::noReply, [this] { ++noReplies; });
        // Appended, not assigned: stray bytes may arrive over several signals, and the test looks
        // at the first one received.
        QObject::connect(&session, &ModuleSession::stray,
                         [this](const std::vector<std::uint8_t>& bytes) { stray.insert(stray.end(), bytes.begin(), bytes.end()); });
        QObject::connect(&session, &ModuleSession::sent, [this](const std::vector<std::uint8_t>&) { ++sent; });
        QObject::connect(&session, &ModuleSession::gone, [this] { gone = true; });
        opened = Open();
    }

    // Runs at construction and again at each takeBack. Use() is reached only once the port is
    // open; a path that does not parse or a port that refuses gives false and leaves the session's
    // settings untouched.
    bool Open()
    {
        const auto endpoint = Endpoint::Parse(sim.Path()).endpoint;
        if (!endpoint || !session.Open(*endpoint, *ModuleLine::Settings(kBaud9600, kEven)))
            return false;
        session.Use(*endpoint, 9600, kBaud9600, kEven);
        return true;
    }

    // These are the codes the settings tables take, not line speeds, which is why Use() is handed
    // the plain 9600 beside them.
    static constexpr int kBaud9600 = ModuleSearch::kFactoryBaud;
    static constexpr int kEven = ModuleSearch::kFactoryParity;

    // The order of these three matters: members are destroyed in reverse, so the session goes
    // first, then the loan it was given a pointer to, and the simulator holding the other end of
    // the line last.
    SimProcess sim;
    PortLoan loan;
    ModuleSession session;
    bool opened = false;
    std::optional<ModuleSession::Reply> reply;
    int noReplies = 0;
    int sent = 0;
    std::vector<std::uint8_t> stray;
    bool gone = false;

private:
    // Static because it runs in the initializer of sim, before any other member exists. The option
    // goes in front, so the case's own arguments keep their order behind it.
    static std::vector<std::string> WithNoPublish(std::vector<std::string> args)
    {
        args.insert(args.begin(), "--no-publish");
        return args;
    }
};

// One read and what must come of it. A damaged or refused reply counts as neither good nor
// unanswered, so such a case expects 0 and 0 although one request was made.
struct ReadCase {
    const char* name;
    std::vector<std::string> simArgs;
    std::uint8_t asked;
    ReadOutcome::Kind kind; // NoReply: the noReply signal, no reply value
    std::int32_t result;
    // LineStatistics after the one read: requests, good, no reply
    std::uint64_t good, noReply;
};

class ModuleSessionRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ModuleSessionRead, SaysWhatCameOfTheRead)
{
    const ReadCase& c = GetParam();
    SessionOnSim on(c.simArgs);
    ASSERT_TRUE(on.opened) << on.sim.Stderr();

    const ModuleSession::Query query = on.session.Ask(c.asked);
    ASSERT_TRUE(query.sent);
    EXPECT_EQ(query.wire, ModuleSession::ReadRequest(c.asked)) << "a serial line carries the RTU frame as it is";
    EXPECT_EQ(on.session.RequestSlave(), c.asked);
    // Waits for either ending, so a wrong one fails at once in the checks below instead of running
    // out the limit.
    ASSERT_TRUE(WaitUntil([&] { return on.reply.has_value() || on.noReplies > 0; }, 10000));

    // Silence has its own signal and leaves reply empty, so the case's result value is not
    // compared here.
    if (c.kind == ReadOutcome::Kind::NoReply) {
        EXPECT_FALSE(on.reply.has_value());
        EXPECT_EQ(on.noReplies, 1);
    } else {
        ASSERT_TRUE(on.reply.has_value());
        EXPECT_EQ(on.reply->slave, c.asked);
        EXPECT_EQ(on.reply->outcome.kind, c.kind);
        EXPECT_EQ(on.reply->outcome.result, c.result);
        EXPECT_FALSE(on.reply->wire.empty());
    }
    const LineStatistics& stats = on.session.Statistics();
    EXPECT_EQ(stats.requests, 1u);
    EXPECT_EQ(stats.good, c.good);
    EXPECT_EQ(stats.noReply, c.noReply);
    EXPECT_EQ(on.sent, 1) << "the written frame is told once";
}

INSTANTIATE_TEST_SUITE_P(
    Sim, ModuleSessionRead,
    ::testing::Values(ReadCase{"Good", {"--values", "4,5,6,7,8,9,10,11"}, 1, ReadOutcome::Kind::Good, 0, 1, 0},
                      ReadCase{"NobodyAtTheAddress", {}, 7, ReadOutcome::Kind::NoReply, 0, 0, 1},
                      ReadCase{"DamagedReply", {"--fault", "bad-crc"}, 1, ReadOutcome::Kind::BadReply,
                               modbusRTU::CrcMismatch, 0, 0},
                      ReadCase{"ModuleRefuses", {"--fault", "exception"}, 1, ReadOutcome::Kind::BadReply,
                               modbusRTU::ExceptionBase + 4, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModuleSession, GoodReadCarriesTheValues)
{
    SessionOnSim on({"--values", "4,5,6,7,8,9,10,11"});
    ASSERT_TRUE(on.opened) << on.sim.Stderr();
    ASSERT_TRUE(on.session.Ask(1).sent);
    ASSERT_TRUE(WaitUntil([&] { return on.reply.has_value(); }, 10000));
    ASSERT_TRUE(on.reply->outcome.Good());
    // The simulator was given 4 to 11, so channel 0 must read 4 and channel 7 must read 11, within
    // 0.01 because the values are floating point.
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(on.reply->outcome.values[static_cast<std::size_t>(k)], 4 + k, 0.01) << "channel " << k;
    on.session.ResetStatistics();
    EXPECT_EQ(on.session.Statistics().requests, 0u);
}

TEST(ModuleSession, StrayBytesAreToldUnjudged)
{
    SessionOnSim on({"--fault", "stray"});
    ASSERT_TRUE(on.opened) << on.sim.Stderr();
    ASSERT_TRUE(on.session.Ask(1).sent);
    // Both are awaited because the stray bytes and the reply come by separate signals, and neither
    // order is assumed.
    ASSERT_TRUE(WaitUntil([&] { return on.reply.has_value() && !on.stray.empty(); }, 10000));
    EXPECT_TRUE(on.reply->outcome.Good()) << "the reply itself is whole";
    EXPECT_EQ(on.stray.front(), 0x00);
    EXPECT_EQ(on.session.Statistics().good, 1u);
}

TEST(ModuleSession, LooksThenConfiguresAndFindsTheModule)
{
    SessionOnSim on({});
    ASSERT_TRUE(on.opened) << on.sim.Stderr();
    std::optional<LineCheck::Verdict> looked;
    std::optional<ConfigCheck::Outcome> checked;
    QObject::connect(&on.session, &ModuleSession::looked, [&](const LineCheck::Verdict& v) { looked = v; });
    QObject::connect(&on.session, &ModuleSession::checked, [&](const ConfigCheck::Outcome& o) { checked = o; });

    // Address 5, M1 19200 Odd RTU, M2 38400 None RTU.
    const auto record = KtqModule::MakeConfigRecord(4, 1, 2, 4, 1, 0, 5);
    ASSERT_TRUE(record.record);
    ModuleSession::Config config;
    config.frame = ModuleSession::ConfigFrame(*record.record);
    ASSERT_EQ(config.frame.size(), modbusRTU::kConfigFrameLength);
    // The setup lists mode, baud, parity, while MakeConfigRecord takes mode, parity, baud: 1, 4, 2
    // here is the 1, 2, 4 passed above. The two must describe the same port, or the check would
    // look for the module at settings the frame never gave it.
    config.m1 = {1, 4, 2};
    config.m2 = {1, 5, 0};
    // Counted from 1, unlike the record's address: 4 there is 5 here.
    config.newAddress = 5;

    on.session.Look(config, 1);
    EXPECT_TRUE(on.session.Configuring());
    ASSERT_TRUE(WaitUntil([&] { return looked.has_value(); }, 30000));
    EXPECT_EQ(looked->kind, LineCheck::Kind::Alone);
    EXPECT_TRUE(on.session.Configuring()) << "the frame is held while the user is asked";
    const ModuleSession::Config taken = on.session.TakeConfig();
    EXPECT_EQ(taken.frame, config.frame);
    // Has to come before Write(): the loan's takeBack handler reopens the port, and the frame goes
    // out on that port.
    on.session.GiveBack();
    ASSERT_TRUE(on.opened) << "the port is the session's again";

    const ModuleSession::Written written = on.session.Write(taken);
    ASSERT_TRUE(written.sent);
    // Follows the write, since the module answers at the new settings only after it has taken the
    // frame. The same taken config tells the check which address and port settings to try.
    on.session.Verify(taken);
    EXPECT_TRUE(on.session.Configuring());
    ASSERT_TRUE(WaitUntil([&] { return checked.has_value(); }, 30000));
    EXPECT_EQ(checked->kind, ConfigCheck::Outcome::Moved);
    EXPECT_EQ(checked->status.toStdString(), "配置成功: 模块在地址 5 应答 (19200, Odd, M1)");
    // Ends the second loan, the one for the check; only now is the session done configuring and
    // the port no longer out.
    on.session.GiveBack();
    EXPECT_FALSE(on.session.Configuring());
    EXPECT_FALSE(on.loan.Out());
}

TEST(ModuleSession, PortThatVanishesIsTold)
{
    SessionOnSim on({});
    ASSERT_TRUE(on.opened) << on.sim.Stderr();
    // SIGKILL cannot be caught, so the simulator gets no chance to close its side in an orderly
    // way; the session has to notice the loss from the port itself.
    on.sim.Kill(SIGKILL);
    ASSERT_TRUE(WaitUntil([&] { return on.gone; }, 10000));
}

} // namespace
