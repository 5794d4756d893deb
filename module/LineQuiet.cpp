#include "module/LineQuiet.h"

#include "modbus/RtuTiming.h"
#include "module/KtqModule.h"
#include "module/PollSchedule.h"

#include <algorithm>

LineQuiet::Deadlines LineQuiet::For(std::uint32_t baud, std::optional<Micros> own, Micros allowance)
{
    Deadlines d;
    const Micros replyWire = RtuTiming::WireTime(KtqModule::kReadReplyLength, baud);
    // Never shorter than the wire allows: a deadline the reply cannot meet is no deadline.
    const Micros floor = PollSchedule::ReadFloor(baud);
    d.reply = own ? std::max(*own, floor) : PollSchedule::ReplyDeadline(baud);
    // The first byte is due when the reply would be whole, less its own time on the wire.
    d.firstByte = std::max(d.reply - replyWire, floor - replyWire);
    // A reply that begins within twice the deadline is waited for to its end.
    d.late = 2 * (d.reply + allowance) + replyWire + RtuTiming::FrameGap(baud);
    return d;
}

LineQuiet::LineQuiet(std::uint32_t baud) : m_baud(baud) {}

void LineQuiet::Sent(std::uint8_t address, Micros sent, const Deadlines& deadlines)
{
    m_address = address;
    m_sent = sent;
    m_deadlines = deadlines;
    m_outcome = ReadOutcome::NoReply();
    m_late.reset();
    m_askAgain = false;
    m_heard = false;
    m_partial = false;
    m_quietAt = sent;
    m_reader.Clear();
}

void LineQuiet::Ended(const std::vector<std::uint8_t>& reply, Micros now)
{
    const Micros gap = RtuTiming::FrameGap(m_baud);
    const auto silent = m_silent.find(m_address);
    const Micros bound = m_sent + (silent != m_silent.end() && silent->second ? m_deadlines.reply : m_deadlines.late);
    if (reply.empty()) {
        m_outcome = ReadOutcome::NoReply();
        m_missed[m_address] = {m_sent, m_sent + m_deadlines.late};
        m_quietAt = std::max(now, bound);
        return;
    }
    m_outcome = ReadOutcome::FromReply(reply.data(), reply.size(), m_address);
    m_silent[m_address] = false;
    if (m_outcome.Good()) {
        m_missed.erase(m_address);
        m_quietAt = now;
        return;
    }
    // The beginning of the module's own reply, held up on its way (a stalled adapter or
    // gateway): the rest may still come, and the whole is its late reply.
    const std::uint8_t header[] = {m_address, KtqModule::kReadFunction, 2 * KtqModule::kRegisterCount};
    if (reply.size() >= sizeof header && reply.size() < KtqModule::kReadReplyLength &&
        std::equal(header, header + sizeof header, reply.begin())) {
        m_partial = true;
        m_reader.Add(reply.data(), reply.size());
        m_quietAt = std::max(now, m_sent + m_deadlines.late);
        return;
    }
    // Whatever the bytes were, the line may still carry the rest of them: a reply cut
    // short by a pause in its bytes goes on for as long as its rest takes on the wire.
    const std::size_t rest = reply.size() < KtqModule::kReadReplyLength ? KtqModule::kReadReplyLength - reply.size() : 0;
    m_quietAt = now + RtuTiming::WireTime(static_cast<std::uint32_t>(rest), m_baud) + 2 * gap;
    // Another module's whole reply, overdue: its late reply, and the module asked has
    // not answered yet (its reply, if any, may have met it on the line).
    LateReplyReader reader;
    bool other = false;
    for (const LateReplyReader::Reply& r : reader.Add(reply.data(), reply.size()))
        other = (r.address != m_address && Book(r, now)) || other;
    if (other) {
        m_outcome = ReadOutcome::NoReply();
        m_askAgain = true;
        m_missed[m_address] = {m_sent, m_sent + m_deadlines.late};
    }
}

void LineQuiet::Heard(const std::uint8_t* data, std::size_t length, Micros now)
{
    m_heard = m_heard || length > 0;
    bool own = false;
    for (const LateReplyReader::Reply& r : m_reader.Add(data, length))
        own = (Book(r, now) && r.address == m_address) || own;
    if (own)
        m_quietAt = std::min(m_quietAt, now); // delivered after a gap's silence: quiet now
    else if (length > 0 && m_address != 0)
        m_quietAt = std::max(m_quietAt, now + RtuTiming::FrameGap(m_baud)); // more may follow
}

bool LineQuiet::Book(const LateReplyReader::Reply& r, Micros now)
{
    // Delivered a frame gap after its last byte.
    const Micros end = now - RtuTiming::FrameGap(m_baud);
    if (r.address == m_address && (m_outcome.kind == ReadOutcome::Kind::NoReply || m_partial) && !m_askAgain) {
        m_late = std::max(end - m_sent, Micros{0});
        m_missed.erase(r.address);
        return true;
    }
    const auto it = m_missed.find(r.address);
    if (it == m_missed.end() || r.address == m_address)
        return false;
    m_others.push_back({r.address, std::max(end - it->second.sent, Micros{0})});
    m_silent[r.address] = false;
    m_missed.erase(it);
    return true;
}

ReadOutcome LineQuiet::Close(Micros now)
{
    for (const LateReplyReader::Reply& r : m_reader.Settle())
        Book(r, now);
    m_reader.Clear();
    // A module whose late bound has passed is no longer listened for.
    for (auto it = m_missed.begin(); it != m_missed.end();)
        it = it->second.until < now && it->first != m_address ? m_missed.erase(it) : std::next(it);
    if (m_address != 0 && m_outcome.kind == ReadOutcome::Kind::NoReply && !m_askAgain)
        m_silent[m_address] = !m_late && !m_heard;
    if (m_late)
        m_silent[m_address] = false;
    ReadOutcome outcome = m_late ? ReadOutcome::Late(*m_late) : m_outcome;
    m_address = 0; // no module's: what comes now is booked by the missed modules alone
    return outcome;
}

std::vector<LineQuiet::Late> LineQuiet::TakeLate()
{
    std::vector<Late> taken;
    taken.swap(m_others);
    return taken;
}
