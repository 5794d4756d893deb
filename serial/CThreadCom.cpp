// The serial worker. Adopting a link, writing and closing run on the caller's thread;
// the receive loop runs on the worker's own thread.
//
// The loop never sees a descriptor that may be closed under it: the caller's
// thread hands a port to the loop (or takes it back) under the mutex and bumps a
// generation number, wakes the loop, and before closing waits until the loop is
// no longer inside its wait or read on that port. The loop never holds that
// state while it delivers to the owner, so a caller that is itself the owner's
// thread cannot deadlock with it.
//
// Ending: the wait for the thread is bounded, and a thread still inside a delivery
// when the time runs out is detached: it keeps the shared state and the events' sink
// alive on its own and leaves as soon as the delivery returns.

#include "serial/CThreadCom.h"

#include "modbus/RtuTiming.h"
#include "modbus/TranslateNoop.h"
#include "serial/LineEvent.h"
#include "serial/NetworkAllowance.h"
#include "serial/Link.h"
#include "serial/SerialPort.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Micros = ReplyFramer::Micros;

constexpr std::size_t kQueueSize = 2048;   // what the driver's input queue would hold
constexpr std::size_t kLargestRead = 100;  // largest single delivery
// A flood: more in one read, with no request waiting, than any reply could be. Until it
// stops, what arrives between requests is read in bulk at a slow pace and dropped, with
// the last bytes of each batch told as stray; a read of every few bytes would keep a
// processor busy for nothing (a gateway streaming garbage over the network).
constexpr std::size_t kFloodRead = 1024;
constexpr Micros kFloodPace{50000};
constexpr std::size_t kLargestDrain = 256 * 1024; // one batch; the kernel keeps the rest
constexpr int kWriteWaitMs = 1000;

const char* const kNoErrorInitial = "No Error!";
const char* const kNoError = "No Error";
// Error texts for the window, in the source language; it translates them in the
// context kTextContext.
const char* const kInvalidHandle = QT_TRANSLATE_NOOP("CThreadCom", "串口句柄无效");
const char* const kSendFailed = QT_TRANSLATE_NOOP("CThreadCom", "串口发送数据错误");
const char* const kSendTimedOut = QT_TRANSLATE_NOOP("CThreadCom", "串口发送超时,请检查串口设备");
const char* const kSentUnseen = QT_TRANSLATE_NOOP("CThreadCom", "数据已写入串口,但窗口不再接收串口消息");
const char* const kNotCarried = QT_TRANSLATE_NOOP("CThreadCom", "此帧不是Modbus请求, 无法经Modbus TCP网关发送, 未发送");
const char* const kConnectionClosed = QT_TRANSLATE_NOOP("CThreadCom", "网络连接已断开");

std::atomic<Micros::rep> g_deadlineSlackForTests{0};

// One clock for the loop and the caller's thread, from a fixed origin.
Micros Now()
{
    static const Clock::time_point origin = Clock::now();
    return std::chrono::duration_cast<Micros>(Clock::now() - origin);
}

// What the caller's thread and the loop share; the loop's thread holds a
// reference of its own, so it stays valid for a detached thread.
struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    SerialPort::Waker waker;

    // Guarded by mutex. Reads of the port happen under it too, from either thread,
    // so the bytes waiting when a request starts are told apart from its reply.
    int port = -1;                  // the descriptor the loop reads, -1 for none
    Link* link = nullptr;           // what the loop reads it through
    std::uint64_t generation = 0;   // bumped whenever the loop's port changes
    bool loopOnPort = false;        // the loop is inside its wait on `port`
    bool exit = false;              // the loop is asked to end
    bool finished = false;          // the loop has left
    std::shared_ptr<LineEvents> events; // where replies and stray bytes go
    ReplyFramer framer{kQueueSize, kLargestRead};
    std::vector<std::uint8_t> stale; // waiting when a request started; not yet delivered
    // Where in `stale` a flood's dropped bytes lie: no delivery joins what was on either side.
    std::vector<std::size_t> staleGaps;
    std::uint64_t callerReads = 0; // reads by SendRequest, which may take what the loop saw
    bool flooded = false;          // see kFloodRead
    Micros floodDrain{0};          // when the flood's next batch is taken
    // Through a gateway: its allowance as measured, and the request out.
    bool network = false;
    std::uint32_t baud = 0;
    NetworkAllowance allowance;
    Micros requestStart{0};
    Micros requestLine{0};          // its bytes' and its reply's time on the wire
    bool missed = false;            // it got no reply: a late one still tells the time
};

// Moves what the kernel holds into the framer; how many bytes, or -1 when the read
// failed (the device is gone). `strayCount`: how many of them the link knew to be stray.
long ReadInto(Shared& shared, Micros now, std::size_t* strayCount = nullptr)
{
    const std::size_t room = shared.framer.Room();
    if (room == 0 || !shared.link)
        return 0;
    std::vector<std::uint8_t> frame, stray;
    std::size_t got = 0;
    const auto outcome = shared.link->Read(room, frame, stray, got);
    shared.framer.Arrive(frame.data(), frame.size(), now);
    // Bytes the link knows to answer no request (another transaction's reply) go out as stray.
    shared.stale.insert(shared.stale.end(), stray.begin(), stray.end());
    if (strayCount)
        *strayCount = stray.size();
    return got == 0 && outcome == SerialPort::Outcome::Gone ? -1 : static_cast<long>(got);
}

// A link that frames replies itself keeps a flood out of the awaited reply, so the flood
// is paced then too; on any other link the flood's bytes end the awaited reply at once.
bool Resting(const Shared& shared)
{
    return shared.flooded && (!shared.framer.Awaiting() || (shared.link && shared.link->WholeFrames()));
}

// Takes a flood's batch: what the kernel holds, up to kLargestDrain. A batch the size of a
// flood is dropped but for its last bytes (stray: the freshest, and the tail once the flood
// ends); a smaller one is the flood over, and told whole. -1 when the device is gone.
long Drain(Shared& shared, Micros now)
{
    // What came before the batch is told before it.
    const std::vector<std::uint8_t> earlier = shared.framer.TakeQueued();
    shared.stale.insert(shared.stale.end(), earlier.begin(), earlier.end());
    std::size_t total = 0;
    std::vector<std::uint8_t> batch;
    for (;;) {
        std::vector<std::uint8_t> frame, stray;
        std::size_t got = 0;
        const auto outcome = shared.link->Read(kQueueSize, frame, stray, got);
        if (got == 0 && outcome == SerialPort::Outcome::Gone)
            return -1;
        // A reply the link framed is no flood: it goes where any reply goes.
        if (shared.framer.Awaiting())
            shared.framer.Arrive(frame.data(), frame.size(), now);
        else
            batch.insert(batch.end(), frame.begin(), frame.end());
        batch.insert(batch.end(), stray.begin(), stray.end());
        total += got;
        if (got < kQueueSize || total >= kLargestDrain)
            break;
    }
    shared.flooded = total >= kFloodRead;
    const std::size_t keep = shared.flooded ? std::min(batch.size(), kLargestRead) : batch.size();
    if (keep < batch.size() && !shared.stale.empty())
        shared.staleGaps.push_back(shared.stale.size());
    shared.stale.insert(shared.stale.end(), batch.end() - static_cast<std::ptrdiff_t>(keep), batch.end());
    shared.floodDrain = now + kFloodPace;
    return static_cast<long>(total);
}

void ReceiveLoop(const std::shared_ptr<Shared>& shared)
{
    std::uint64_t seen = 0;
    bool gone = false; // the current port vanished: wait only for a change

    for (;;) {
        int port;
        bool wantData;
        int timeoutUs = -1;
        bool gathering = false; // a reply on its way: its bytes are left to gather
        std::uint64_t callerReadsBefore;
        {
            std::unique_lock lock(shared->mutex);
            if (shared->exit)
                break;
            if (shared->generation != seen) {
                seen = shared->generation;
                gone = false;
                shared->flooded = false;
            }
            port = gone ? -1 : shared->port;
            shared->loopOnPort = port >= 0;
            callerReadsBefore = shared->callerReads;
            wantData = shared->framer.Room() > 0;
            if (!shared->stale.empty()) {
                timeoutUs = 0;
            } else if (auto next = shared->framer.NextDeadline()) {
                const Micros now = Now();
                // Waking for each byte of a reply whose length is known costs the
                // processor and tells nothing: it is read when it should be whole.
                if (const auto rest = shared->framer.RestDue(); rest && *rest > now && *rest <= *next) {
                    next = rest;
                    gathering = true;
                    wantData = false;
                }
                const auto left = std::max(*next - now, Micros{0});
                timeoutUs = static_cast<int>(std::min<Micros::rep>(left.count(), 3600000000));
            }
            if (Resting(*shared)) {
                // Between a flood's batches the bytes gather in the kernel.
                wantData = false;
                const auto left = std::max(shared->floodDrain - Now(), Micros{0});
                timeoutUs = timeoutUs < 0 ? static_cast<int>(left.count())
                                          : std::min(timeoutUs, static_cast<int>(left.count()));
            }
        }

        // Level-triggered wait; with the queue full, bytes stay in the kernel and
        // only a delivery (which frees room) makes the loop ask for them again.
        const auto event = shared->waker.Wait(port, wantData, timeoutUs);

        std::vector<ReplyFramer::Delivery> out;
        bool reportGone = false;
        std::shared_ptr<LineEvents> events;
        {
            std::lock_guard lock(shared->mutex);
            shared->loopOnPort = false;
            if (shared->generation == seen) {
                const Micros now = Now();
                const bool signalled = event.readable || event.hangup;
                const bool resting = port >= 0 && Resting(*shared);
                const bool batchDue = resting && (now >= shared->floodDrain || event.hangup);
                if (batchDue) {
                    if (Drain(*shared, now) < 0) {
                        gone = true;
                        reportGone = true;
                        shared->framer.Cancel();
                    }
                } else if (port >= 0 && !resting && (signalled || gathering)) {
                    std::size_t strayCount = 0;
                    const long got = ReadInto(*shared, now, &strayCount);
                    if ((!shared->framer.Awaiting() && got >= static_cast<long>(kFloodRead)) ||
                        strayCount >= kFloodRead) {
                        shared->flooded = true;
                        shared->floodDrain = now + kFloodPace;
                    }
                    // Readable yet nothing to read is the end of the line, unless the
                    // caller's thread took the bytes meanwhile (a request starting).
                    const bool endOfLine =
                        signalled && got == 0 && (event.hangup || shared->callerReads == callerReadsBefore);
                    if (got < 0 || endOfLine) {
                        gone = true; // told once; then wait for ClosePort, Adopt or the end
                        reportGone = true;
                        shared->framer.Cancel();
                    }
                }
                // At most a largest read at a time, like every other delivery.
                shared->staleGaps.push_back(shared->stale.size());
                std::size_t at = 0;
                for (const std::size_t end : shared->staleGaps) {
                    for (; at < end; at += std::min(kLargestRead, end - at)) {
                        ReplyFramer::Delivery stale;
                        stale.kind = ReplyFramer::Kind::Stray;
                        const auto from = shared->stale.begin() + static_cast<std::ptrdiff_t>(at);
                        stale.bytes.assign(from, from + static_cast<std::ptrdiff_t>(std::min(kLargestRead, end - at)));
                        out.push_back(std::move(stale));
                    }
                }
                shared->stale.clear();
                shared->staleGaps.clear();
                for (auto d = shared->framer.Take(now); d.kind != ReplyFramer::Kind::None;
                     d = shared->framer.Take(now))
                    out.push_back(std::move(d));
            }
            events = shared->events;
        }
        shared->changed.notify_all();

        for (auto& d : out) {
            LineEvent event;
            {
                // A close or reopen from inside a delivery drops what is left.
                std::lock_guard lock(shared->mutex);
                if (shared->generation != seen)
                    break;
                if (shared->network) {
                    // Each reply through a gateway times it; a reply past its deadline
                    // says the gateway turned slow.
                    if (d.kind == ReplyFramer::Kind::Reply) {
                        shared->allowance.Replied(d.roundTrip, shared->requestLine);
                    } else if (d.kind == ReplyFramer::Kind::NoReply) {
                        shared->missed = true;
                    } else if (d.kind == ReplyFramer::Kind::Stray && shared->missed) {
                        const Micros after = Now() - shared->requestStart;
                        if (after < NetworkAllowance::kCeiling)
                            shared->allowance.Replied(after, shared->requestLine);
                        shared->missed = false;
                    }
                }
                switch (d.kind) {
                case ReplyFramer::Kind::Reply: {
                    std::vector<std::uint8_t> wire = shared->link ? shared->link->OnWire(d.bytes) : d.bytes;
                    event = LineReply{std::move(d.bytes), std::move(wire), d.roundTrip};
                    break;
                }
                case ReplyFramer::Kind::Stray: event = LineStray{std::move(d.bytes)}; break;
                case ReplyFramer::Kind::NoReply: event = LineNoReply{}; break;
                case ReplyFramer::Kind::None: continue;
                }
            }
            if (events)
                events->Deliver(std::move(event));
        }
        // Last: the owner may close the port when it hears it.
        if (reportGone && events)
            events->Deliver(LineGone{});
    }

    {
        std::lock_guard lock(shared->mutex);
        shared->loopOnPort = false;
        shared->finished = true;
    }
    shared->changed.notify_all();
}

} // namespace

struct CThreadCom::Impl {
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    std::thread thread;

    // Used on the caller's thread only.
    std::unique_ptr<Link> link;           // the port, while one is open
    bool open = false;                    // a port is open
    std::vector<std::uint8_t> lastWritten; // as it went over the link
    const char* error = kNoErrorInitial;  // why the last write failed: one of the texts above
    std::string portName;                 // as the program named it, for its messages
    bool network = false;                 // the port is a gateway's connection
    std::shared_ptr<LineEvents> events;   // where written frames are told
};

CThreadCom::CThreadCom() : d(new Impl) {}

CThreadCom::~CThreadCom()
{
    EndThread(std::chrono::milliseconds(2000));
    ClosePort();
    delete d;
}

CThreadCom* CThreadCom::BeginThread()
{
    auto* worker = new CThreadCom;
    if (!worker->d->shared->waker.Valid()) {
        delete worker;
        return nullptr;
    }
    try {
        worker->d->thread = std::thread(ReceiveLoop, worker->d->shared);
    } catch (const std::system_error&) {
        delete worker;
        return nullptr;
    }
    return worker;
}

bool CThreadCom::Adopt(std::unique_ptr<Link> link, const LineSettings& settings, std::shared_ptr<LineEvents> events)
{
    ClosePort();
    if (!link)
        return false;
    d->link = std::move(link);
    // Only a connection across a network has a round trip to allow for.
    d->network = d->link->Allowance() > Micros{0};
    d->error = kNoError;
    d->events = events;
    d->open = true;

    // Only now does the loop see the new port.
    {
        std::lock_guard lock(d->shared->mutex);
        d->shared->port = d->link->Handle();
        d->shared->link = d->link.get();
        d->shared->events = std::move(events);
        d->shared->framer.Reset(); // what was queued for the old port goes with it
        d->shared->stale.clear();
        d->shared->staleGaps.clear();
        // A new connection is measured afresh.
        d->shared->network = d->link->Allowance() > Micros{0};
        d->shared->baud = settings.baudRate;
        d->shared->allowance.Reset();
        d->shared->missed = false;
        if (d->link->WholeFrames())
            d->shared->framer.SetLine(Micros{0}, Micros{0});
        else
            d->shared->framer.SetLine(RtuTiming::FrameGap(settings.baudRate), RtuTiming::WireTime(1, settings.baudRate));
        ++d->shared->generation;
    }
    d->shared->waker.Signal();
    return true;
}

bool CThreadCom::ClosePort()
{
    if (d->link) {
        {
            std::unique_lock lock(d->shared->mutex);
            d->shared->port = -1;
            d->shared->link = nullptr;
            d->shared->framer.Reset();
            d->shared->stale.clear();
            d->shared->staleGaps.clear();
            ++d->shared->generation;
            d->shared->waker.Signal();
            // The loop leaves its wait at once; it is never held here by a delivery.
            d->shared->changed.wait(lock, [&] { return !d->shared->loopOnPort; });
        }
        d->link->Close();
        d->link.reset();
    }
    d->open = false;
    return true;
}

bool CThreadCom::SendData(const std::uint8_t* data, std::uint32_t count)
{
    if (count == 0)
        return true;
    if (!d->link || !d->link->IsOpen()) {
        d->error = kInvalidHandle;
        return false;
    }
    return Write(data, count);
}

bool CThreadCom::SendRequest(const std::uint8_t* data, std::uint32_t count,
                             const ReplyFramer::Expectation& expectation)
{
    if (count == 0)
        return true;
    if (!d->link || !d->link->IsOpen()) {
        d->error = kInvalidHandle;
        return false;
    }
    ReplyFramer::Expectation expect = expectation;
    if (const Micros slack{g_deadlineSlackForTests.load()}; slack > Micros{0}) {
        expect.deadline += slack;
        if (expect.firstByte > Micros{0})
            expect.firstByte += slack;
    }
    {
        // Whatever is waiting now came before the request: it can be no part of the reply.
        std::lock_guard lock(d->shared->mutex);
        const Micros now = Now();
        // A request still awaiting its reply is given up: what waits is stray, and a
        // flood's batch is dropped like any other rather than queued for it past the room.
        d->shared->framer.Cancel();
        if (d->shared->port >= 0) {
            // During a flood the kernel may hold far more than one read: the reply must
            // not be looked for behind it.
            if (d->shared->flooded)
                Drain(*d->shared, now);
            ReadInto(*d->shared, now);
            ++d->shared->callerReads;
        }
        d->link->BeginRequest();
        // Over a network the reply comes later by the round trip through the gateway.
        const Micros allowance = d->shared->network ? d->shared->allowance.Current() : d->link->Allowance();
        expect.deadline += allowance;
        if (expect.firstByte > Micros{0})
            expect.firstByte += allowance;
        d->shared->requestStart = now;
        d->shared->requestLine = RtuTiming::WireTime(count + static_cast<std::uint32_t>(expectation.length),
                                                     d->shared->baud);
        d->shared->missed = false;
        std::vector<std::uint8_t> stale = d->shared->framer.Begin(expect, now);
        d->shared->stale.insert(d->shared->stale.end(), stale.begin(), stale.end());
    }
    d->shared->waker.Signal();
    const bool sent = Write(data, count);
    if (!sent) {
        std::lock_guard lock(d->shared->mutex);
        d->shared->framer.Cancel();
    }
    return sent;
}

bool CThreadCom::Write(const std::uint8_t* data, std::uint32_t count)
{
    std::size_t written = 0;
    std::vector<std::uint8_t> wire;
    const auto outcome = d->link->Write(data, count, wire, written);
    if (outcome != SerialPort::Outcome::NotCarried)
        d->lastWritten = wire;
    switch (outcome) {
    case SerialPort::Outcome::Ok: {
        const bool told = d->events && d->events->Deliver(LineSent{wire});
        if (!told)
            d->error = kSentUnseen; // not reported as sent, and never with "No Error" beside it
        return told;
    }
    case SerialPort::Outcome::InProgress:
        // Let it finish within the bound; whatever happens it is not reported as sent.
        d->link->WriteRest(wire, written, kWriteWaitMs);
        d->error = kSendTimedOut;
        return false;
    case SerialPort::Outcome::NotCarried:
        d->error = kNotCarried;
        return false;
    case SerialPort::Outcome::Gone:
        d->error = d->network ? kConnectionClosed : kSendFailed;
        return false;
    default:
        d->error = kSendFailed;
        return false;
    }
}

std::chrono::microseconds CThreadCom::Allowance() const
{
    if (!d->link)
        return Micros{0};
    std::lock_guard lock(d->shared->mutex);
    return d->shared->network ? d->shared->allowance.Current() : d->link->Allowance();
}

std::vector<std::uint8_t> CThreadCom::LastWritten() const
{
    return d->lastWritten;
}

void CThreadCom::SetPortName(const std::string& name)
{
    d->portName = name;
}

std::string CThreadCom::GetPortName() const
{
    return d->portName;
}

std::string CThreadCom::GetError() const
{
    return d->error;
}

Phrase CThreadCom::GetErrorPhrase() const
{
    return Phrase(kTextContext, d->error);
}

bool CThreadCom::IsOpen() const
{
    return d->open;
}

void CThreadCom::SetDeadlineSlackForTests(std::chrono::milliseconds slack)
{
    g_deadlineSlackForTests = std::chrono::duration_cast<Micros>(slack).count();
}

bool CThreadCom::EndThread(std::chrono::milliseconds timeout)
{
    if (!d->thread.joinable())
        return true;
    const auto shared = d->shared;
    {
        std::lock_guard lock(shared->mutex);
        shared->exit = true;
    }
    shared->waker.Signal();
    bool ended;
    {
        std::unique_lock lock(shared->mutex);
        ended = shared->changed.wait_for(lock, timeout, [&] { return shared->finished; });
    }
    if (ended)
        d->thread.join();
    else
        d->thread.detach(); // still in a delivery; it holds the shared state itself
    return ended;
}
