// Opening. A serial port opens on the caller's thread at once. The connecting thread owns
// its socket until it hands a connected one over; when the caller has stopped waiting
// (cancel, time limit) the thread closes what it has and leaves on its own, holding the
// shared state itself.

#include "serial/LinkOpening.h"

#include "serial/TcpLink.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Failed fills the placeholders by position: %1 is the endpoint's canonical text, %2 and %3 are
// the host, the reason or the limit in seconds, depending on the text.
const char* const kUnknownHost = QT_TRANSLATE_NOOP("LinkOpening", "连接%1失败: 找不到主机 %2 (%3)");
const char* const kRefused = QT_TRANSLATE_NOOP("LinkOpening", "连接%1失败: 对方拒绝连接 (该端口没有服务在监听, 或网关只接受一个连接)");
const char* const kUnreachable = QT_TRANSLATE_NOOP("LinkOpening", "连接%1失败: 网络或主机不可达 (%2)");
const char* const kTimedOut = QT_TRANSLATE_NOOP("LinkOpening", "连接%1失败: %2 秒内未连通 (主机不在线或被防火墙挡住?)");
const char* const kCancelled = QT_TRANSLATE_NOOP("LinkOpening", "已取消连接%1");
const char* const kOther = QT_TRANSLATE_NOOP("LinkOpening", "连接%1失败: %2");
// The open and settings failures of a serial port read the same in every language.
const char* const kCannotReadState = QT_TRANSLATE_NOOP("LinkOpening", "获取串口状态错误!");

using Clock = std::chrono::steady_clock;

// Whole seconds print without a fraction, others with one digit that is cut, not rounded: 3000 ms
// gives "3", 2550 ms gives "2.5".
std::string Seconds(std::chrono::milliseconds limit)
{
    const auto ms = limit.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) : std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100);
}

// Builds a result without a link. `failure` is Network in every case and `network` tells the kind;
// the system's words go into `reason` even where the box text leaves them out, as for a refused
// connection.
LinkOpening::Result Failed(LinkOpening::Failure failure, const Endpoint& e, std::chrono::milliseconds limit,
                           std::string reason = {})
{
    LinkOpening::Result r;
    r.failure = OpenFailure::Network;
    r.network = failure;
    r.reason = reason;
    const Phrase where(e.Text());
    switch (failure) {
    case LinkOpening::Failure::UnknownHost:
        r.text = Phrase("LinkOpening", kUnknownHost, {where, Phrase(e.Host()), Phrase(reason)});
        break;
    case LinkOpening::Failure::Refused: r.text = Phrase("LinkOpening", kRefused, {where}); break;
    case LinkOpening::Failure::Unreachable:
        r.text = Phrase("LinkOpening", kUnreachable, {where, Phrase(reason)});
        break;
    case LinkOpening::Failure::TimedOut:
        r.text = Phrase("LinkOpening", kTimedOut, {where, Phrase(Seconds(limit))});
        break;
    case LinkOpening::Failure::Cancelled: r.text = Phrase("LinkOpening", kCancelled, {where}); break;
    default: r.text = Phrase("LinkOpening", kOther, {where, Phrase(reason)}); break;
    }
    return r;
}

// Sorts a connect or socket errno by what the user can do about it. ECANCELED is not listed and
// would come out as Other, so ConnectThread tells a cancelled attempt apart before it calls this.
LinkOpening::Failure FailureOf(int error)
{
    switch (error) {
    case ECONNREFUSED: return LinkOpening::Failure::Refused;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
    case EADDRNOTAVAIL:
    case EAFNOSUPPORT: return LinkOpening::Failure::Unreachable;
    case ETIMEDOUT: return LinkOpening::Failure::TimedOut;
    default: return LinkOpening::Failure::Other;
    }
}

// `pattern` must hold exactly one %s. The first snprintf only measures; the second may write size
// + 1 bytes because a std::string keeps room for its terminating null.
std::string Format(const char* pattern, const std::string& name)
{
    const int size = std::snprintf(nullptr, 0, pattern, name.c_str());
    std::string text(static_cast<std::size_t>(size), '\0');
    std::snprintf(text.data(), text.size() + 1, pattern, name.c_str());
    return text;
}

// "ttyUSB0" becomes "/dev/ttyUSB0"; a name that starts with a slash is taken as a full path.
std::string DevicePath(const std::string& portName)
{
    return !portName.empty() && portName.front() == '/' ? portName : "/dev/" + portName;
}

// Opens the port, then applies the settings; the link goes into the result only when both worked,
// so a failure at either step leaves it null and the port closed.
LinkOpening::Result OpenSerial(const std::string& portName, const LineSettings& settings)
{
    LinkOpening::Result r;
    auto port = std::make_unique<SerialLink>();
    auto fail = [&](OpenFailure kind, Phrase text) {
        port->Close();
        r.failure = kind;
        r.text = std::move(text);
        // Still the words of the step that failed: closing a SerialLink does not touch its stored
        // reason.
        r.reason = port->Reason();
        return std::move(r);
    };

    using Outcome = SerialPort::Outcome;
    switch (port->Open(DevicePath(portName))) {
    case Outcome::Ok: break;
    case Outcome::Absent: return fail(OpenFailure::Absent, Format("Open %s Error", portName));
    case Outcome::Held: return fail(OpenFailure::Held, Format("Open %s Error", portName));
    case Outcome::PermissionDenied: return fail(OpenFailure::PermissionDenied, Format("Open %s Error", portName));
    default: return fail(OpenFailure::Other, Format("Open %s Error", portName));
    }

    switch (port->Configure(settings)) {
    case Outcome::Ok: break;
    case Outcome::NotATerminal:
        return fail(OpenFailure::NotATerminal, Phrase(LinkOpening::kTextContext, kCannotReadState));
    default: return fail(OpenFailure::SettingsRefused, Format("Set %s CommState Error!", portName));
    }
    r.link = std::move(port);
    return r;
}

} // namespace

// A serial port ignores `limit`, a network endpoint ignores `settings`.
LinkOpening::Result LinkOpening::Open(const Endpoint& endpoint, const LineSettings& settings,
                                      std::chrono::milliseconds limit)
{
    return endpoint.IsNetwork() ? Connect(endpoint, limit) : OpenSerial(endpoint.Device(), settings);
}

// --- connecting -----------------------------------------------------------------------

struct LinkOpening::State {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool stop = false;
    int wake = -1; // eventfd: the caller stopped waiting
    // A connected socket waiting to be taken; -1 before the thread hands one over and again once
    // Take has moved it into a link.
    int socket = -1;
    Failure failure = Failure::None;
    std::string reason;

    // Closes a connected socket that nobody took. `wake` may be closed only here, when the thread
    // has let go as well; closed earlier, its number could be reused while the thread still polls
    // it.
    ~State()
    {
        if (socket >= 0)
            ::close(socket);
        if (wake >= 0)
            ::close(wake);
    }
};

namespace {

// Resolves the host, then tries its addresses one after another until one connects, the deadline
// passes or the caller stops. Each way out goes through `finish` exactly once. It works on its own
// copy of the endpoint and its own hold on the state, as the LinkOpening may be gone by then.
void ConnectThread(const std::shared_ptr<LinkOpening::State>& state, Endpoint endpoint, Clock::time_point deadline)
{
    auto finish = [&](LinkOpening::Failure failure, std::string reason, int socket) {
        std::lock_guard lock(state->mutex);
        // The caller gave up while the connection was being made: nobody will take the socket, so
        // it is closed here. Checked under the same lock that sets `stop`, so a stop comes either
        // before this test or after the socket is stored.
        if (state->stop && socket >= 0) {
            ::close(socket);
            socket = -1;
        }
        state->socket = socket;
        state->failure = failure;
        state->reason = std::move(reason);
        state->finished = true;
        state->done.notify_all();
    };

    addrinfo hints{};
    // IPv4 and IPv6 addresses alike.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(endpoint.Port());
    // This call can neither be woken nor held to the deadline. The caller's own time limit in Wait
    // covers it, and Take then leaves the thread to finish alone.
    if (const int rc = ::getaddrinfo(endpoint.Host().c_str(), service.c_str(), &hints, &found); rc != 0) {
        // With EAI_SYSTEM the cause is in errno; the other codes have texts of their own.
        const std::string reason = rc == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(rc);
        const bool unknown = rc == EAI_NONAME || rc == EAI_NODATA || rc == EAI_FAIL || rc == EAI_AGAIN;
        finish(unknown ? LinkOpening::Failure::UnknownHost : LinkOpening::Failure::Other, reason, -1);
        return;
    }

    LinkOpening::Failure failure = LinkOpening::Failure::Other;
    std::string reason = "no address";
    // All addresses share one deadline, so a host with many of them takes no longer. When none
    // connects, the last one tried gives the failure and its reason.
    for (addrinfo* a = found; a; a = a->ai_next) {
        // Non-blocking, so that connect returns at once with EINPROGRESS and the wait can happen
        // in poll, where a cancel is noticed too.
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            failure = FailureOf(errno);
            reason = std::strerror(errno);
            continue;
        }
        int error = 0;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            error = errno;
            if (error == EINPROGRESS) {
                // Assumed until poll says otherwise: leaving the loop because the time is used up
                // keeps this value.
                error = ETIMEDOUT;
                for (;;) {
                    // Worked out anew on each round, so a poll interrupted by a signal goes on
                    // with the time that is left. Less than a full millisecond counts as none.
                    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                    if (left.count() <= 0)
                        break;
                    pollfd p[2] = {{fd, POLLOUT, 0}, {state->wake, POLLIN, 0}};
                    const int rc = ::poll(p, 2, static_cast<int>(left.count()));
                    if (rc < 0 && errno == EINTR)
                        continue;
                    // Looked at before the socket, so a cancel wins when both are ready at once.
                    if (rc > 0 && (p[1].revents & POLLIN)) {
                        error = ECANCELED;
                        break;
                    }
                    // Any event ends the wait, errors and hang-ups included. Being writable does
                    // not mean connected; SO_ERROR gives the real outcome, 0 for success.
                    if (rc > 0 && p[0].revents) {
                        socklen_t size = sizeof error;
                        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                            error = errno;
                        break;
                    }
                }
            }
        }
        if (error == 0) {
            ::freeaddrinfo(found);
            // The descriptor now belongs to `finish`, which stores it for Take or closes it.
            finish(LinkOpening::Failure::None, {}, fd);
            return;
        }
        ::close(fd);
        failure = error == ECANCELED ? LinkOpening::Failure::Cancelled : FailureOf(error);
        reason = std::strerror(error);
        // Neither a cancel nor a spent deadline leaves anything for the next address.
        if (error == ECANCELED || Clock::now() >= deadline)
            break;
    }
    ::freeaddrinfo(found);
    finish(failure, reason, -1);
}

} // namespace

LinkOpening::LinkOpening(const Endpoint& endpoint, std::chrono::milliseconds limit)
    : m_endpoint(endpoint), m_limit(limit), m_state(std::make_shared<State>())
{
}

// Only signals the thread and does not wait for it, so destroying an attempt never blocks on a
// slow name lookup.
LinkOpening::~LinkOpening()
{
    Cancel();
}

std::shared_ptr<LinkOpening> LinkOpening::Start(const Endpoint& endpoint, std::chrono::milliseconds limit)
{
    std::shared_ptr<LinkOpening> opening(new LinkOpening(endpoint, limit));
    State& s = *opening->m_state;
    // Non-blocking, so that the write which wakes the thread cannot hold up a caller that has the
    // mutex.
    s.wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Used only while no thread is running, hence no lock. The attempt counts as finished, and the
    // caller learns of the failure from Take like any other.
    auto fail = [&](const std::string& reason) {
        s.finished = true;
        s.failure = Failure::Other;
        s.reason = reason;
        return opening;
    };
    if (s.wake < 0)
        return fail(std::strerror(errno));
    try {
        // The thread gets its own shared_ptr to the state, which is what allows it to be detached.
        // The deadline runs from here, so name lookup uses up part of it.
        std::thread(ConnectThread, opening->m_state, endpoint, Clock::now() + limit).detach();
    } catch (const std::system_error& e) {
        return fail(e.what());
    }
    return opening;
}

// The thread's deadline starts a little before this wait, so its own, more exact outcome is
// normally there first; Take covers the case where it is not.
LinkOpening::Result LinkOpening::Connect(const Endpoint& endpoint, std::chrono::milliseconds limit)
{
    const auto opening = Start(endpoint, limit);
    opening->Wait(limit);
    return opening->Take();
}

bool LinkOpening::Wait(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_state->mutex);
    // The condition also catches an attempt that ended before the wait began. Cancel does not
    // notify; a waiter returns when the thread reports or `timeout` is over.
    return m_state->done.wait_for(lock, timeout, [&] { return m_state->finished; });
}

bool LinkOpening::Done() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->finished;
}

// Calling it again does nothing. After the attempt has ended it only sets `stop`: a socket that is
// already connected is kept, and Take still returns it as a link.
void LinkOpening::Cancel()
{
    std::lock_guard lock(m_state->mutex);
    if (m_state->stop)
        return;
    m_state->stop = true;
    if (!m_state->finished) {
        m_state->failure = Failure::Cancelled;
        if (m_state->wake >= 0) {
            const std::uint64_t one = 1;
            (void)!::write(m_state->wake, &one, sizeof one);
        }
    }
}

LinkOpening::Result LinkOpening::Take()
{
    std::lock_guard lock(m_state->mutex);
    // The thread is still at work. Setting `stop` makes it close any socket it may yet connect,
    // and the write ends its poll early. A stop that was already set means the caller cancelled;
    // otherwise the time ran out.
    if (!m_state->finished) {
        // Over the limit (a name lookup that does not return): stopped, told as timed out.
        const bool cancelled = m_state->stop;
        m_state->stop = true;
        if (m_state->wake >= 0) {
            const std::uint64_t one = 1;
            (void)!::write(m_state->wake, &one, sizeof one);
        }
        return Failed(cancelled ? Failure::Cancelled : Failure::TimedOut, m_endpoint, m_limit);
    }
    if (m_state->stop && m_state->socket < 0)
        return Failed(Failure::Cancelled, m_endpoint, m_limit);
    if (m_state->socket >= 0) {
        Result r;
        // From here the link owns the socket; the -1 below keeps ~State from closing it a second
        // time.
        r.link = std::make_unique<TcpLink>(m_state->socket, m_endpoint.kind());
        m_state->socket = -1;
        return r;
    }
    return Failed(m_state->failure, m_endpoint, m_limit, m_state->reason);
}
