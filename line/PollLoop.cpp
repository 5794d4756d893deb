/*
 * Polls the modules of one line from a single blocking loop. Run asks the schedule for the next
 * step and either pauses or calls Read, which sends the request, listens until the line is quiet
 * and reports the outcome. m_quiet is told of requests and heard bytes, and from them decides
 * whether to ask again and which late replies belong to which module. Outcomes go to the line's
 * counters, the module's counters and the caller's callback. Times count from m_origin, including
 * the end passed to Run.
 */
#include "line/PollLoop.h"

#include "line/LineSetup.h"
#include "modbus/modbusRTU.h"
#include "module/KtqModule.h"

#include <algorithm>

namespace {

const modbusRTU codec; // stateless

} // namespace

PollLoop::PollLoop(LineSession& line, std::uint32_t baud)
    : m_line(line), m_baud(baud), m_schedule(baud), m_quiet(baud)
{
}

PollLoop::Micros PollLoop::Now() const
{
    // The steady clock does not follow changes of the wall clock, so pending deadlines are not
    // shifted by them.
    return std::chrono::duration_cast<Micros>(std::chrono::steady_clock::now() - m_origin);
}

void PollLoop::SetOwnDeadline(std::uint8_t address, std::optional<Micros> deadline)
{
    if (deadline)
        m_own[address] = *deadline;
    else
        m_own.erase(address);
}

LineQuiet::Deadlines PollLoop::DeadlinesOf(std::uint8_t address) const
{
    const auto it = m_own.find(address);
    return LineQuiet::For(m_baud, it == m_own.end() ? std::nullopt : std::optional<Micros>(it->second),
                          m_line.Allowance());
}

LineStatistics PollLoop::ModuleStats(std::uint8_t address) const
{
    // Looks up with find, because operator[] would add an entry for a module that was never
    // polled.
    const auto it = m_modules.find(address);
    return it == m_modules.end() ? LineStatistics{} : it->second;
}

void PollLoop::Count(std::uint8_t address, const ReadOutcome& outcome, Micros roundTrip)
{
    // Books the same outcome to the line total and to the module, whose counters are created on
    // first use.
    for (LineStatistics* s : {&m_stats, &m_modules[address]}) {
        switch (outcome.kind) {
        case ReadOutcome::Kind::Good: s->RecordReply(modbusRTU::Ok, roundTrip); break;
        case ReadOutcome::Kind::BadReply: s->RecordReply(outcome.result, roundTrip); break;
        case ReadOutcome::Kind::NoReply: s->RecordNoReply(); break;
        case ReadOutcome::Kind::Late: s->RecordLate(); break;
        }
    }
}

PollLoop::End PollLoop::Run(const Events& events, Micros end)
{
    // Late replies and the rest of a damaged one come to the loop as stray bytes.
    m_line.KeepStray(true);
    // Drops bytes kept from before this run, so the first Read does not hand them to m_quiet.
    m_line.TakeStray();
    m_schedule.Restart();
    for (;;) {
        if (events.goOn && !events.goOn())
            return End::Stopped;
        const Micros t = Now();
        if (t >= end)
            return End::Stopped;
        const PollSchedule::Step step = m_schedule.Next(t);
        if (step.kind == PollSchedule::Step::Wait) {
            // Sleeps to the next read or to the end, whichever is nearer; the continue then checks
            // goOn and the end again before anything is sent.
            if (!m_line.Pause(std::min(step.at, end) - t))
                return End::Interrupted;
            continue;
        }
        if (step.kind != PollSchedule::Step::Read)
            return End::Stopped; // no modules
        End why = End::Stopped;
        if (!Read(step.address, events, why))
            return why;
    }
}

bool PollLoop::Read(std::uint8_t address, const Events& events, End& end)
{
    const LineQuiet::Deadlines d = DeadlinesOf(address);
    std::uint8_t request[KtqModule::kReadRequestLength] = {};
    std::uint8_t length = 0;
    codec.packReadInputRegisters(request, length, address, KtqModule::kFirstRegister, KtqModule::kRegisterCount);
    ReplyFramer::Expectation expect = LineSetup::ReadReply(address, m_baud);
    expect.deadline = d.reply;
    expect.firstByte = d.firstByte;

    const auto failed = [&](LineSession::Outcome o) {
        end = o == LineSession::Outcome::Interrupted ? End::Interrupted
              : o == LineSession::Outcome::Gone      ? End::Gone
                                                     : End::WriteFailed;
        return false;
    };
    for (int ask = 0;; ++ask) {
        const Micros sent = Now();
        m_quiet.Sent(address, sent, d);
        m_stats.RecordRequest();
        m_modules[address].RecordRequest();
        const LineSession::Exchange x = m_line.Ask(request, length, expect);
        // Only a reply or silence can be judged. Any other outcome ends the run, with the request
        // counted but no outcome booked.
        if (x.outcome != LineSession::Outcome::Reply && x.outcome != LineSession::Outcome::NoReply)
            return failed(x.outcome);
        // Taken before the quiet wait, so the round trip leaves that wait out: sent at 1000, ended
        // at 31000 and quiet at 40000 gives 30000 microseconds.
        const Micros ended = Now();
        m_quiet.Ended(x.outcome == LineSession::Outcome::Reply ? x.bytes : std::vector<std::uint8_t>{}, ended);
        for (const auto& stray : m_line.TakeStray())
            m_quiet.Heard(stray.data(), stray.size(), Now());
        // Nothing goes out before the line is quiet: a late reply may still come.
        for (Micros t = Now(); t < m_quiet.QuietAt(); t = Now()) {
            // The loop reads QuietAt again on each pass, so a quiet time moved by the bytes just
            // heard is respected.
            std::vector<std::uint8_t> bytes;
            const LineSession::Outcome o = m_line.Hear(m_quiet.QuietAt() - t, bytes);
            if (o == LineSession::Outcome::Reply)
                m_quiet.Heard(bytes.data(), bytes.size(), Now());
            else if (o != LineSession::Outcome::NoReply)
                return failed(o);
        }
        // Limits one read to two requests. When it asks again, the first outcome is dropped, but
        // both requests and the late replies found are counted.
        const bool again = m_quiet.AskAgain() && ask == 0;
        const ReadOutcome outcome = m_quiet.Close(Now());
        for (const LineQuiet::Late& late : m_quiet.TakeLate()) {
            const ReadOutcome told = ReadOutcome::Late(late.after);
            Count(late.address, told, late.after);
            if (events.read)
                events.read(late.address, told, false);
        }
        if (again)
            continue;
        m_schedule.Ended(Now(), d.late);
        Count(address, outcome, ended - sent);
        if (events.read)
            events.read(address, outcome, true);
        return true;
    }
}
