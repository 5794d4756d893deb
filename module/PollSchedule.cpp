/*
 * Decides, from the clock and the end of each read, what a polling caller does next. Next hands
 * out one read and marks it as out; it answers Busy until Ended clears the mark, stores what the
 * read cost and holds the line for a frame gap. The stored costs add up to Need, which can stretch
 * Period, so what one round learns sets when the next one starts.
 */
#include "module/PollSchedule.h"

#include "modbus/RtuTiming.h"
#include "module/KtqModule.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kRequest = KtqModule::kReadRequestLength;
constexpr std::uint32_t kReply = KtqModule::kReadReplyLength;

} // namespace

PollSchedule::Micros PollSchedule::ReadFloor(std::uint32_t baud)
{
    return RtuTiming::WireTime(kRequest + kReply, baud) + 2 * RtuTiming::FrameGap(baud);
}

PollSchedule::Micros PollSchedule::ReadNominal(std::uint32_t baud)
{
    return RtuTiming::WireTime(kRequest + kReply, baud) + KtqModule::kTurnaround +
           RtuTiming::FrameGap(baud);
}

PollSchedule::Micros PollSchedule::ReadWorst(std::uint32_t baud)
{
    return ReplyDeadline(baud) + RtuTiming::FrameGap(baud);
}

PollSchedule::Micros PollSchedule::FirstByteDeadline(std::uint32_t baud)
{
    return RtuTiming::FirstByteDeadline(baud, kRequest, KtqModule::kTurnaround);
}

PollSchedule::Micros PollSchedule::ReplyDeadline(std::uint32_t baud)
{
    return RtuTiming::ReplyDeadline(baud, kRequest, kReply, KtqModule::kTurnaround);
}

PollSchedule::PollSchedule(std::uint32_t baud) : m_baud(baud) {}

PollSchedule::Module* PollSchedule::Find(std::uint8_t address)
{
    const auto it = std::find_if(m_modules.begin(), m_modules.end(),
                                 [address](const Module& m) { return m.address == address; });
    return it == m_modules.end() ? nullptr : &*it;
}

void PollSchedule::SetAddresses(const std::vector<std::uint8_t>& addresses)
{
    std::vector<Module> modules;
    m_addresses.clear();
    for (std::uint8_t address : addresses) {
        // A repeated address keeps its first place only: Find and the done flags rely on one entry
        // per address.
        if (std::find(m_addresses.begin(), m_addresses.end(), address) != m_addresses.end())
            continue;
        m_addresses.push_back(address);
        // Looked up in the old list, which stays whole until the move below, so a module that
        // stays keeps its done flag and its cost.
        const Module* known = Find(address);
        modules.push_back(known ? *known : Module{address, false, std::nullopt});
    }
    m_modules = std::move(modules);
}

std::optional<std::uint8_t> PollSchedule::Reading() const
{
    return m_reading;
}

PollSchedule::Step PollSchedule::Next(Micros now)
{
    if (m_reading)
        return {Step::Busy, 0, Micros{0}};
    if (m_modules.empty())
        return {Step::Idle, 0, Micros{0}};
    if (now < m_notBefore)
        return {Step::Wait, 0, m_notBefore};

    auto send = [&](Module& m) {
        m.done = true;
        m_reading = m.address;
        m_sentAt = now;
        return Step{Step::Read, m.address, now};
    };
    if (m_inRound) {
        for (Module& m : m_modules)
            if (!m.done)
                return send(m);
        m_inRound = false;
    }
    Micros start = now;
    if (m_rounds > 0) {
        const Micros next = m_roundStart + Period();
        if (now < next)
            return {Step::Wait, 0, next};
        // Rounds keep to their deadlines: a caller that wakes a little late does not push
        // every later round back (a few ms a round, minutes a day). A round that ran past
        // a whole period starts the count again.
        if (now - next < Period())
            start = next;
        // With a period of 1 s, a round due at 10.000 s and asked for at 10.003 s is booked at
        // 10.000 s; one asked for at 11.200 s is booked at 11.200 s. The last period is the time
        // between booked starts.
        m_lastPeriod = start - m_roundStart;
    }
    m_roundStart = start;
    ++m_rounds;
    m_inRound = true;
    for (Module& m : m_modules)
        m.done = false;
    return send(m_modules.front());
}

void PollSchedule::Ended(Micros now, Micros longest)
{
    if (!m_reading)
        return;
    // The module may have left through SetAddresses while its read was out; then no cost is
    // stored, but the line is still released below.
    if (Module* m = Find(*m_reading)) {
        // The bytes cannot cross the line faster than the wire allows (a
        // pseudo-terminal carries the request at once), and no read outlasts its
        // deadline by more than the host's own delay.
        const Micros gap = RtuTiming::FrameGap(m_baud);
        // ReadFloor holds two gaps; one comes off here because it is added back below, so the
        // lower limit of the stored cost is ReadFloor itself. The default `longest` of zero leaves
        // the reply deadline as the upper limit.
        const Micros took = std::clamp(now - m_sentAt, ReadFloor(m_baud) - gap, std::max(ReplyDeadline(m_baud), longest));
        m->cost = took + gap;
    }
    m_reading.reset();
    m_notBefore = now + RtuTiming::FrameGap(m_baud);
}

void PollSchedule::Restart()
{
    m_inRound = false;
    // Zero rounds make Next skip the period check, so the new round need not wait for the old
    // grid.
    m_rounds = 0;
    m_lastPeriod = Micros{0};
    m_reading.reset();
    m_notBefore = Micros{0};
    for (Module& m : m_modules)
        m.done = false;
}

PollSchedule::Micros PollSchedule::CostOf(const Module& m) const
{
    return m.cost.value_or(ReadNominal(m_baud));
}

PollSchedule::Micros PollSchedule::Need() const
{
    Micros sum{0};
    for (const Module& m : m_modules)
        sum += CostOf(m);
    return sum;
}

PollSchedule::Micros PollSchedule::Period() const
{
    return std::max(m_minPeriod, Need());
}
