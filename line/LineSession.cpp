/*
 * Turns the worker's deliveries, which come from another thread through a queue with a descriptor,
 * into calls that block and return an outcome. Open makes a new queue and hands it to the worker;
 * Ask empties that queue, sends, and waits in Await, which Listen and Hear also use with their own
 * reading of the outcomes. Await is where a lost line is noticed: it sets m_gone, which ends later
 * waits at once until a port is opened anew. Ask, Listen and Hear need an Open that got as far as
 * its queue.
 */
#include "line/LineSession.h"

#include "line/LinePort.h"
#include "line/LineSetup.h"
#include "modbus/modbusRTU.h"
#include "module/KtqModule.h"
#include "serial/LinkOpening.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Beyond the worker's own deadline: a delivery that has not come by then never will.
constexpr std::chrono::seconds kSafety{5};

int PollTimeout(Clock::time_point until)
{
    // Rounded up, since poll counts whole milliseconds: 300 µs left gives 1, where cutting it to 0
    // would make the callers spin. A time already past gives 0, because a negative timeout would
    // make poll wait forever.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

} // namespace

LineSession::LineSession(int interrupt) : m_interrupt(interrupt) {}

LineSession::~LineSession()
{
    EndWorker();
}

bool LineSession::Open(const Endpoint& endpoint, const LineSettings& settings)
{
    // The same port at the same settings keeps its queue, its stray bytes and m_gone as they are;
    // the reset below is for a real reopening.
    if (m_worker && m_worker->IsOpen() && endpoint == m_endpoint && settings == m_settings)
        return true;
    if (m_worker)
        m_worker->ClosePort();
    m_endpoint = endpoint;
    m_settings = settings;
    m_gone = false;
    m_stray.clear();
    m_failure = {};
    m_noThread = false;
    // A new queue for each opening: nothing heard at the old settings is read at these.
    m_events = std::make_shared<BlockingLineEvents>();
    if (!m_events->Valid()) {
        m_noThread = true;
        return false;
    }
    std::optional<LinkOpening::Result> connected;
    if (endpoint.IsNetwork()) {
        // Connecting takes up to its limit; a stop request ends it at once.
        const auto opening = LinkOpening::Start(endpoint);
        while (!opening->Wait(std::chrono::milliseconds(20)))
            if (Interrupted()) {
                // Neither m_failure nor m_noThread is set on this way out, so a caller tells a
                // stop from a failed opening by Interrupted().
                opening->Cancel();
                m_endpoint = {};
                return false;
            }
        connected = opening->Take();
    }
    const LinePort::Opened opened = LinePort::Open(m_worker, endpoint, settings, m_events, std::move(connected));
    m_noThread = opened.noThread;
    m_failure = opened.text;
    return static_cast<bool>(opened);
}

bool LineSession::IsOpen() const
{
    return m_worker && m_worker->IsOpen();
}

void LineSession::Close()
{
    if (m_worker)
        m_worker->ClosePort();
}

void LineSession::EndWorker()
{
    // The worker is released before the session drops its share of the queue; a thread that is
    // late to end still holds its own share.
    LinePort::Release(m_worker);
    m_events.reset();
}

std::string LineSession::Error() const
{
    return m_worker ? m_worker->GetError() : std::string();
}

bool LineSession::Send(const std::uint8_t* data, std::size_t length)
{
    return m_worker && m_worker->SendData(data, static_cast<std::uint32_t>(length));
}

bool LineSession::Interrupted() const
{
    if (m_interrupt < 0)
        return false;
    pollfd p{m_interrupt, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

bool LineSession::Pause(Micros span)
{
    // A fixed end, not a fixed timeout: a signal that breaks the poll at 30 ms of 100 leaves about
    // 70 to wait, not another 100. Without an interrupt descriptor poll watches nothing and merely
    // sleeps. Deliveries made meanwhile stay in the queue.
    const auto until = Clock::now() + span;
    for (;;) {
        pollfd p{m_interrupt, POLLIN, 0};
        const int n = ::poll(&p, m_interrupt < 0 ? 0 : 1, PollTimeout(until));
        if (n > 0)
            return false;
        if (n == 0 || Clock::now() >= until)
            return true;
        if (errno != EINTR)
            return true;
    }
}

LineSession::Exchange LineSession::Ask(const std::uint8_t* request, std::size_t length,
                                       const ReplyFramer::Expectation& expect)
{
    Exchange x;
    if (m_gone) {
        x.outcome = Outcome::Gone;
        return x;
    }
    if (Interrupted()) {
        x.outcome = Outcome::Interrupted;
        return x;
    }
    // What came before the request is no part of its reply; a search still hears it.
    if (m_keepStray && Await(Micros{0}, x.bytes) == Outcome::Gone) {
        x.outcome = Outcome::Gone;
        return x;
    }
    // The wait above stops at the first reply or missing reply it meets and may have filled
    // x.bytes, so both the buffer and the rest of the queue are emptied before the new request.
    x.bytes.clear();
    m_events->Clear();
    // A line that ended while nobody was asking (a poll's pause) is gone, as the windows
    // hear it: the write that would fail on it says less.
    if (Await(Micros{0}, x.bytes) == Outcome::Gone) {
        x.outcome = Outcome::Gone;
        return x;
    }
    if (!m_worker || !m_worker->SendRequest(request, static_cast<std::uint32_t>(length), expect)) {
        x.outcome = Outcome::WriteFailed;
        return x;
    }
    // The worker normally ends this itself with a reply or word that none came. With a deadline of
    // 200 ms the ceiling is 5.2 s, reached only if the worker says nothing at all.
    x.outcome = Await(expect.deadline + kSafety, x.bytes);
    return x;
}

LineSession::Outcome LineSession::Await(Micros ceiling, std::vector<std::uint8_t>& bytes,
                                        std::vector<std::uint8_t>* heard)
{
    // The queue is read before the clock or the interrupt is looked at. A ceiling of zero
    // therefore still collects what was already delivered, and a reply in the queue wins over a
    // stop request.
    const auto until = Clock::now() + ceiling;
    for (;;) {
        LineEvent e;
        while (m_events->Take(e)) {
            if (auto* reply = std::get_if<LineReply>(&e)) {
                bytes = std::move(reply->bytes);
                return Outcome::Reply;
            }
            if (std::holds_alternative<LineNoReply>(e))
                return Outcome::NoReply;
            if (std::holds_alternative<LineGone>(e)) {
                m_gone = true;
                return Outcome::Gone;
            }
            // A caller that listens for stray bytes gets them directly, and they are not also put
            // in m_stray. Otherwise they are kept or dropped by m_keepStray, and the wait goes on.
            if (auto* stray = std::get_if<LineStray>(&e); stray && heard) {
                *heard = std::move(stray->bytes);
                return Outcome::Reply;
            }
            if (auto* stray = std::get_if<LineStray>(&e); stray && m_keepStray)
                m_stray.push_back(std::move(stray->bytes));
        }
        pollfd p[2] = {{m_events->Fd(), POLLIN, 0}, {m_interrupt, POLLIN, 0}};
        const int n = ::poll(p, m_interrupt < 0 ? 1 : 2, PollTimeout(until));
        if (n < 0 && errno == EINTR)
            continue;
        // Both descriptors may be ready at once: the interrupt wins here, and the delivery stays
        // queued for a later call.
        if (n > 0 && m_interrupt >= 0 && (p[1].revents & POLLIN))
            return Outcome::Interrupted;
        if (n > 0)
            m_events->Drain();
        else if (Clock::now() >= until)
            return Outcome::NoReply;
    }
}

std::vector<std::vector<std::uint8_t>> LineSession::TakeStray()
{
    // The swap leaves m_stray empty, so each piece is handed out once.
    std::vector<std::vector<std::uint8_t>> taken;
    taken.swap(m_stray);
    return taken;
}

LineSession::Outcome LineSession::Listen(Micros span)
{
    if (m_gone)
        return Outcome::Gone;
    // Only the stray bytes matter here: a leftover reply or its absence does not end it.
    const auto until = Clock::now() + span;
    for (;;) {
        const auto left = std::chrono::duration_cast<Micros>(until - Clock::now());
        if (left <= Micros{0})
            return Outcome::NoReply;
        std::vector<std::uint8_t> none;
        // No buffer for stray bytes is passed, so they go to m_stray, and only while KeepStray is
        // on. A leftover reply at 30 ms of a 100 ms span ends this Await, and the loop listens for
        // the remaining 70.
        const Outcome o = Await(left, none);
        if (o == Outcome::Gone || o == Outcome::Interrupted)
            return o;
    }
}

LineSession::Outcome LineSession::Hear(Micros span, std::vector<std::uint8_t>& bytes)
{
    if (m_gone)
        return Outcome::Gone;
    bytes.clear();
    std::vector<std::uint8_t> none;
    // A reply's end or its absence belongs to a read that is over: only stray bytes count.
    const auto until = Clock::now() + span;
    for (;;) {
        const auto left = std::chrono::duration_cast<Micros>(until - Clock::now());
        // At least one pass is made, even with no time left, so bytes already queued are still
        // found.
        const Outcome o = Await(std::max(left, Micros{0}), none, &bytes);
        // Await says Reply for both kinds: a leftover reply lands in `none` and leaves `bytes`
        // empty, while stray bytes land in `bytes`.
        if (o == Outcome::Reply && bytes.empty())
            continue; // a reply to nothing asked now
        // NoReply with time left may be a leftover delivery and not the end of the span, so only
        // the clock ends the loop on it.
        if (o != Outcome::NoReply || left <= Micros{0})
            return o;
    }
}

LineSession::Micros LineSession::Allowance() const
{
    return m_worker ? m_worker->Allowance() : Micros{0};
}

LineSession::Exchange LineSession::ReadInputs(std::uint8_t address, std::uint32_t baud)
{
    static const modbusRTU codec; // stateless
    std::uint8_t request[KtqModule::kReadRequestLength] = {};
    std::uint8_t length = 0;
    codec.packReadInputRegisters(request, length, address, KtqModule::kFirstRegister, KtqModule::kRegisterCount);
    // `baud` only sizes the deadline. The port stays at the settings given to Open, so the two
    // must agree.
    return Ask(request, length, LineSetup::ReadReply(address, baud));
}
