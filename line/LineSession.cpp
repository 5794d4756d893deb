#include "LineSession.h"

#include "Endpoint.h"
#include "LinkOpening.h"

#include <cerrno>
#include <deque>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Beyond the worker's own deadline: a delivery that has not come by then never will.
constexpr std::chrono::seconds kSafety{5};

int PollTimeout(Clock::time_point until)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

} // namespace

// Takes the worker's deliveries on its thread into a queue and wakes the waiting thread
// through an eventfd, which it can poll beside the interrupt.
class LineSession::Owner : public CSerialOwner {
public:
    struct Message {
        unsigned msg;
        std::vector<std::uint8_t> bytes;
    };

    Owner() : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Owner() override
    {
        if (m_wake >= 0)
            ::close(m_wake);
    }
    bool Valid() const { return m_wake >= 0; }
    int Fd() const { return m_wake; }

    LRESULT SendMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override
    {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(wParam);
        Push({msg, bytes ? std::vector<std::uint8_t>(bytes, bytes + lParam) : std::vector<std::uint8_t>{}});
        return 0;
    }
    bool PostMessage(unsigned msg, WPARAM wParam, LPARAM) override
    {
        delete[] reinterpret_cast<std::uint8_t*>(wParam); // the copy of a written frame
        if (msg == WM_SERIAL_GONE)
            Push({msg, {}});
        return true;
    }
    void MessageBox(const Phrase&) override {} // open failures are read from the worker

    bool Take(Message& m)
    {
        std::lock_guard lock(m_mutex);
        if (m_queue.empty())
            return false;
        m = std::move(m_queue.front());
        m_queue.pop_front();
        return true;
    }
    // What arrived before a new request is no part of its reply.
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        std::deque<Message> keep;
        for (Message& m : m_queue)
            if (m.msg == WM_SERIAL_GONE)
                keep.push_back(std::move(m));
        m_queue.swap(keep);
    }
    void Drain() const
    {
        std::uint64_t count;
        while (::read(m_wake, &count, sizeof count) == sizeof count) {
        }
    }

private:
    void Push(Message m)
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(m));
        }
        const std::uint64_t one = 1;
        (void)!::write(m_wake, &one, sizeof one);
    }

    int m_wake;
    std::mutex m_mutex;
    std::deque<Message> m_queue;
};

LineSession::LineSession(int interrupt) : m_interrupt(interrupt) {}

LineSession::~LineSession()
{
    EndWorker();
}

bool LineSession::Open(const std::string& port, const DCB& settings)
{
    if (!m_worker) {
        m_owner = std::make_unique<Owner>();
        m_worker.reset(m_owner->Valid() ? CThreadCom::BeginThread() : nullptr);
        m_noThread = !m_worker;
        if (m_noThread) {
            m_owner.reset();
            return false;
        }
    }
    if (m_worker->IsOpen() && port == m_port && settings.BaudRate == m_settings.BaudRate &&
        settings.Parity == m_settings.Parity && settings.StopBits == m_settings.StopBits)
        return true;
    m_port = port;
    m_settings = settings;
    m_gone = false;
    m_worker->SetPortName(port);
    bool opened = false;
    const Endpoint::Parsed parsed = Endpoint::LooksNetwork(port) ? Endpoint::Parse(port) : Endpoint::Parsed{};
    if (parsed.endpoint) {
        // Connecting takes up to its limit; a stop request ends it at once.
        const auto opening = LinkOpening::Start(*parsed.endpoint);
        while (!opening->Wait(std::chrono::milliseconds(20)))
            if (Interrupted()) {
                opening->Cancel();
                m_port.clear();
                return false;
            }
        opened = m_worker->OpenConnected(opening->Take(), settings, m_owner.get(), WM_SERIAL_SENT,
                                         WM_SERIAL_RECEIVED);
    } else {
        opened = m_worker->OpenPort(port, settings, m_owner.get(), WM_SERIAL_SENT, WM_SERIAL_RECEIVED);
    }
    m_owner->Clear();
    m_stray.clear();
    return opened;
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
    if (!m_worker)
        return;
    m_worker->ClosePort();
    // A thread that does not end in time may still deliver to the owner: leave it that.
    if (!m_worker->EndThread(std::chrono::milliseconds(2000)))
        (void)m_owner.release();
    m_worker.reset();
    m_owner.reset();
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
    x.bytes.clear();
    m_owner->Clear();
    if (!m_worker->SendRequest(request, static_cast<std::uint32_t>(length), expect)) {
        x.outcome = Outcome::WriteFailed;
        return x;
    }
    x.outcome = Await(expect.deadline + kSafety, x.bytes);
    return x;
}

LineSession::Outcome LineSession::Await(Micros ceiling, std::vector<std::uint8_t>& bytes)
{
    const auto until = Clock::now() + ceiling;
    for (;;) {
        Owner::Message m;
        while (m_owner->Take(m)) {
            switch (m.msg) {
            case WM_SERIAL_RECEIVED: bytes = std::move(m.bytes); return Outcome::Reply;
            case WM_SERIAL_NO_REPLY: return Outcome::NoReply;
            case WM_SERIAL_GONE: m_gone = true; return Outcome::Gone;
            case WM_SERIAL_STRAY:
                if (m_keepStray)
                    m_stray.push_back(std::move(m.bytes));
                break;
            default: break;
            }
        }
        pollfd p[2] = {{m_owner->Fd(), POLLIN, 0}, {m_interrupt, POLLIN, 0}};
        const int n = ::poll(p, m_interrupt < 0 ? 1 : 2, PollTimeout(until));
        if (n < 0 && errno == EINTR)
            continue;
        if (n > 0 && m_interrupt >= 0 && (p[1].revents & POLLIN))
            return Outcome::Interrupted;
        if (n > 0)
            m_owner->Drain();
        else if (Clock::now() >= until)
            return Outcome::NoReply;
    }
}

std::vector<std::vector<std::uint8_t>> LineSession::TakeStray()
{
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
        const Outcome o = Await(left, none);
        if (o == Outcome::Gone || o == Outcome::Interrupted)
            return o;
    }
}
