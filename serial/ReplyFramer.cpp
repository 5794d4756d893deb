/*
 * Keeps arriving bytes in one queue and cuts frames off its front. Begin empties the queue and
 * arms a request, Arrive appends bytes and stamps the time, and Take decides by length, silence or
 * deadline whether a frame is due. Cut removes that frame and ends the request on a reply or its
 * absence, so bytes left behind count as stray at the next Take.
 */
#include "serial/ReplyFramer.h"

#include <algorithm>

ReplyFramer::ReplyFramer(std::size_t capacity, std::size_t largest)
    : m_capacity(capacity), m_largest(std::min(largest, capacity))
{
    m_queue.reserve(capacity);
}

std::vector<std::uint8_t> ReplyFramer::Begin(const Expectation& expectation, Micros now)
{
    std::vector<std::uint8_t> stale;
    // The swap leaves the queue without its storage, hence the new reserve.
    stale.swap(m_queue);
    m_queue.reserve(m_capacity);
    m_expect = expectation;
    m_started = now;
    m_awaiting = true;
    return stale;
}

void ReplyFramer::Cancel()
{
    m_awaiting = false;
}

void ReplyFramer::Reset()
{
    m_queue.clear();
    m_awaiting = false;
}

std::vector<std::uint8_t> ReplyFramer::TakeQueued()
{
    std::vector<std::uint8_t> queued;
    if (!m_awaiting)
        queued.swap(m_queue);
    m_queue.reserve(m_capacity);
    return queued;
}

void ReplyFramer::Arrive(const std::uint8_t* data, std::size_t count, Micros now)
{
    // Bytes beyond the free room are dropped; when none fit, m_lastByte stays as it was and the
    // silence keeps running.
    count = std::min(count, Room());
    if (count == 0)
        return;
    m_queue.insert(m_queue.end(), data, data + count);
    m_lastByte = now;
}

bool ReplyFramer::HeaderPrefix() const
{
    // Compares only the shorter length: with header 01 03, a queue of 01 matches and 01 83 does
    // not. An empty queue never matches.
    const std::size_t n = std::min(m_queue.size(), m_expect.header.size());
    return n > 0 && std::equal(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(n),
                               m_expect.header.begin());
}

ReplyFramer::Delivery ReplyFramer::Cut(Kind kind, std::size_t count, Micros now)
{
    Delivery d;
    d.kind = kind;
    d.bytes.assign(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(count));
    m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(count));
    if (kind == Kind::Reply || kind == Kind::NoReply) {
        d.roundTrip = now - m_started;
        m_awaiting = false;
    }
    return d;
}

ReplyFramer::Delivery ReplyFramer::Take(Micros now)
{
    const std::size_t queued = m_queue.size();
    if (m_awaiting) {
        // With length 7 and 9 bytes queued, a matching header yields a reply of 7 and leaves 2 as
        // stray; otherwise all 9 go out as the reply, up to m_largest.
        if (queued >= m_expect.length && m_expect.length > 0) {
            // A whole reply as expected with bytes behind it: the reply is taken, what
            // follows is stray, as a standard master reads it.
            if (queued > m_expect.length && m_expect.header.size() > 0 && HeaderPrefix())
                return Cut(Kind::Reply, std::min(m_expect.length, m_largest), now);
            return Cut(Kind::Reply, std::min(queued, m_largest), now);
        }
        if (queued > 0 && !HeaderPrefix() && now - m_lastByte >= m_gap)
            return Cut(Kind::Reply, std::min(queued, m_largest), now);
        if (now - m_started >= m_expect.deadline)
            return Cut(queued > 0 ? Kind::Reply : Kind::NoReply, std::min(queued, m_largest), now);
        // Reached only before the deadline, so a silent device can be given up early; one queued
        // byte turns this limit off.
        if (queued == 0 && m_expect.firstByte > Micros{0} && now - m_started >= m_expect.firstByte)
            return Cut(Kind::NoReply, 0, now);
        return {};
    }
    if (queued >= m_largest || (queued > 0 && now - m_lastByte >= m_gap))
        return Cut(Kind::Stray, std::min(queued, m_largest), now);
    return {};
}

std::optional<ReplyFramer::Micros> ReplyFramer::NextDeadline() const
{
    const bool queued = !m_queue.empty();
    if (!m_awaiting)
        return queued ? std::optional<Micros>(m_lastByte + m_gap) : std::nullopt;
    Micros next = m_started + m_expect.deadline;
    if (!queued && m_expect.firstByte > Micros{0})
        next = std::min(next, m_started + m_expect.firstByte);
    // Mirrors Take: silence ends a frame only once it departs from the header, so a matching one
    // sleeps until the deadline.
    if (queued && !HeaderPrefix())
        next = std::min(next, m_lastByte + m_gap);
    return next;
}

std::optional<ReplyFramer::Micros> ReplyFramer::RestDue() const
{
    const std::size_t header = m_expect.header.size();
    // A partial header is no promise: an exception reply starts the same way.
    if (!m_awaiting || m_character <= Micros{0} || header == 0 || m_queue.size() < header || !HeaderPrefix() ||
        m_queue.size() >= m_expect.length)
        return std::nullopt;
    // With 5 of 25 bytes in and 1000 us per character, the rest is due 20000 us after the last
    // byte.
    const auto rest = static_cast<Micros::rep>(m_expect.length - m_queue.size());
    return std::min(m_lastByte + rest * m_character, m_started + m_expect.deadline);
}
