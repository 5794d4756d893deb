// TCP links: the line's bytes as they are, or Modbus TCP with its transaction ids.

#include "serial/TcpLink.h"

#include "modbus/modbusRTU.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr std::size_t kMbapHeader = 7; // transaction, protocol, length, unit
constexpr std::size_t kLongestAdu = 260;
// Upper bound for m_in: Read asks the socket for no more than the space still left under it.
constexpr std::size_t kInputCap = 4096;

using Clock = std::chrono::steady_clock;

} // namespace

// --- the link -------------------------------------------------------------------------

TcpLink::TcpLink(int socket, Endpoint::Kind kind) : m_fd(socket), m_mbap(kind == Endpoint::Kind::ModbusTcp)
{
    // A negative descriptor is accepted and gives a link that is closed from the start.
    if (m_fd >= 0) {
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::setsockopt(m_fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    }
}

TcpLink::~TcpLink()
{
    Close();
}

void TcpLink::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // The -1 makes a repeated call do nothing, so the destructor may follow an explicit Close
    // without closing a number the system has since given to someone else.
    m_fd = -1;
    m_in.clear();
    m_awaiting = false;
}

void TcpLink::BeginRequest()
{
    // The id is fixed before anything is sent, so Read already knows which reply to take when the
    // first byte arrives. Ids are 16 bits wide and wrap from 65535 to 0.
    m_writeTid = ++m_next;
    m_fresh = true;
    m_expected = m_writeTid;
    m_awaiting = true;
}

std::vector<std::uint8_t> TcpLink::ToMbap(const std::uint8_t* frame, std::size_t count, std::uint16_t tid)
{
    // Unit id, a function code 1-127 and at least the CRC; the CRC stays behind.
    if (!frame || count < 4 || count - 2 > 254 || frame[1] == 0 || frame[1] >= 0x80 ||
        !modbusRTU::crcValid(frame, count))
        return {};
    // An 8-byte read request gives length 6 and an ADU of 12 bytes: six of header, then unit id
    // and PDU.
    const std::size_t length = count - 2; // unit id and PDU
    std::vector<std::uint8_t> adu{static_cast<std::uint8_t>(tid >> 8), static_cast<std::uint8_t>(tid), 0, 0,
                                  static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    adu.insert(adu.end(), frame, frame + length);
    return adu;
}

TcpLink::Outcome TcpLink::Write(const std::uint8_t* frame, std::size_t count, std::vector<std::uint8_t>& wire,
                                std::size_t& written)
{
    written = 0;
    if (m_mbap) {
        // The first write after BeginRequest uses the id Read waits for. A further write without a
        // new BeginRequest gets an id m_expected doesn't hold, so its reply ends up in stray.
        if (!m_fresh)
            m_writeTid = ++m_next;
        m_fresh = false;
        wire = ToMbap(frame, count, m_writeTid);
        // Checked ahead of the descriptor, so a frame that can't be converted is NotCarried even
        // on a closed link.
        if (wire.empty()) {
            m_reason = "not a Modbus request";
            return Outcome::NotCarried;
        }
    } else {
        wire.assign(frame, frame + count);
    }
    if (m_fd < 0) {
        m_reason = std::strerror(EBADF);
        return Outcome::Other;
    }
    while (written < wire.size()) {
        // MSG_NOSIGNAL turns a vanished peer into EPIPE; without it the process would get SIGPIPE.
        const ssize_t n = ::send(m_fd, wire.data() + written, wire.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The socket's buffer is full. `wire` and `written` keep the position, and WriteRest goes
        // on from there with the same two.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return Outcome::InProgress;
        m_reason = std::strerror(errno);
        return errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN ? Outcome::Gone : Outcome::Other;
    }
    return Outcome::Ok;
}

TcpLink::Outcome TcpLink::WriteRest(const std::vector<std::uint8_t>& wire, std::size_t& written, int timeoutMs)
{
    // One deadline covers all rounds, so partial sends and interrupted polls don't extend the
    // wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (written < wire.size()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return Outcome::InProgress;
        pollfd p{m_fd, POLLOUT, 0};
        // A timeout or a signal leads back to the deadline check above, which alone decides when
        // to give up.
        if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        const ssize_t n = ::send(m_fd, wire.data() + written, wire.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            written += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            return Outcome::Gone;
    }
    return Outcome::Ok;
}

TcpLink::Outcome TcpLink::Read(std::size_t room, std::vector<std::uint8_t>& frame, std::vector<std::uint8_t>& stray,
                               std::size_t& taken)
{
    taken = 0;
    if (m_fd < 0)
        return Outcome::Gone;
    std::uint8_t buffer[2048];
    // `room` limits the read directly only for plain bytes. In Modbus TCP the bytes go through
    // m_in first, and `room` is checked for each reply below.
    const std::size_t want = m_mbap ? std::min(sizeof buffer, kInputCap - std::min(kInputCap, m_in.size()))
                                    : std::min(sizeof buffer, room);
    // A recv of zero bytes would return 0, which below means that the peer has closed.
    if (want == 0)
        return Outcome::Ok;
    ssize_t n;
    do
        n = ::recv(m_fd, buffer, want, MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n == 0) {
        m_reason = "connection closed by the peer";
        return Outcome::Gone;
    }
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return Outcome::Ok;
        m_reason = std::strerror(errno);
        return Outcome::Gone;
    }
    // Counts bytes off the socket, so it can be above zero while `frame` gains nothing, as with
    // half a reply.
    taken = static_cast<std::size_t>(n);
    if (!m_mbap) {
        frame.insert(frame.end(), buffer, buffer + n);
        return Outcome::Ok;
    }

    m_in.insert(m_in.end(), buffer, buffer + n);
    // Start of the first ADU not yet consumed. Erasing waits until after the loop, so `h` stays
    // valid within each pass.
    std::size_t at = 0;
    while (m_in.size() - at >= kMbapHeader) {
        const std::uint8_t* h = m_in.data() + at;
        const std::uint16_t tid = static_cast<std::uint16_t>(h[0] << 8 | h[1]);
        // Counts from the unit id on, so the whole ADU is 6 + length bytes; the smallest length,
        // 2, is a unit id and a function code.
        const std::size_t length = static_cast<std::size_t>(h[4] << 8 | h[5]);
        if (h[2] != 0 || h[3] != 0 || length < 2 || length + 6 > kLongestAdu) {
            // No MBAP header here: nothing after it can be framed any more.
            stray.insert(stray.end(), m_in.begin() + static_cast<std::ptrdiff_t>(at), m_in.end());
            at = m_in.size();
            break;
        }
        // The rest is still to come; the part already here stays in m_in for the next call.
        if (m_in.size() - at < 6 + length)
            break;
        if (m_awaiting && tid == m_expected) {
            // The 2 is for the CRC added below. A reply that doesn't fit is left in m_in
            // unconsumed and still awaited.
            if (frame.size() + length + 2 > room)
                break;
            const std::size_t first = frame.size();
            frame.insert(frame.end(), h + 6, h + 6 + length);
            frame.resize(frame.size() + 2);
            // The CRC covers this reply alone, from `first`, not what `frame` held before. With it
            // the caller can check the reply like one from a serial line.
            modbusRTU::appendCrc(frame.data() + first, length);
            // One reply per request: a repeat with the same id goes to stray.
            m_awaiting = false;
            m_replied = tid;
        } else {
            // Another transaction's reply (a late one, or a gateway's mix-up): never taken.
            stray.insert(stray.end(), h, h + 6 + length);
        }
        at += 6 + length;
    }
    m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(at));
    return Outcome::Ok;
}

std::vector<std::uint8_t> TcpLink::OnWire(const std::vector<std::uint8_t>& frame) const
{
    if (!m_mbap || frame.size() < 3)
        return frame;
    // Undoes Read's conversion: the CRC is dropped and the header rebuilt with the id of the last
    // reply taken, so the result fits only that reply.
    const std::size_t length = frame.size() - 2;
    std::vector<std::uint8_t> adu{static_cast<std::uint8_t>(m_replied >> 8), static_cast<std::uint8_t>(m_replied), 0, 0,
                                  static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    adu.insert(adu.end(), frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(length));
    return adu;
}

