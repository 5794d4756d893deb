/*
 * Carries bytes between one TCP client and the serial line, either unchanged or translated between
 * Modbus TCP and RTU frames. Listen() comes first; the caller then polls the descriptors and calls
 * Accept() and Read() when they are ready. The line's output enters through Send(), which writes
 * it out at once for RTU over TCP but gathers it for Modbus TCP until Advance() finds the line
 * quiet. Read() leaves the transaction id in m_tid for Advance() to use, and a new or lost client
 * clears that state.
 */
#include "sim/SimNetwork.h"

#include "modbus/modbusRTU.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Transaction id, protocol id and length take two bytes each, the unit id one. The longest message
// is this header plus a 253-byte PDU, 260 bytes.
constexpr std::size_t kMbapHeader = 7;
constexpr std::size_t kLongestAdu = 260;

} // namespace

SimNetwork::SimNetwork(SimNetwork&& other) noexcept
    : m_kind(other.m_kind), m_listen(other.m_listen), m_client(other.m_client), m_address(std::move(other.m_address)),
      m_port(other.m_port), m_in(std::move(other.m_in)), m_tid(other.m_tid), m_gathered(std::move(other.m_gathered)),
      m_lastOut(other.m_lastOut), m_silence(other.m_silence)
{
    // The moved-from object must forget its descriptors, or its destructor would close sockets
    // that now belong to this one.
    other.m_listen = other.m_client = -1;
}

SimNetwork::~SimNetwork()
{
    if (m_client >= 0)
        ::close(m_client);
    if (m_listen >= 0)
        ::close(m_listen);
}

bool SimNetwork::Listen(Kind kind, const std::string& address, std::uint16_t port, std::string& error)
{
    m_kind = kind;
    sockaddr_storage where{};
    socklen_t size = 0;
    // A colon occurs in every IPv6 literal and in no IPv4 one, so it is enough to choose the
    // family.
    const bool v6 = address.find(':') != std::string::npos;
    if (v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&where);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        if (::inet_pton(AF_INET6, address.c_str(), &a->sin6_addr) != 1) {
            error = "--bind: '" + address + "' is no IPv6 address";
            return false;
        }
        size = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&where);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        if (::inet_pton(AF_INET, address.c_str(), &a->sin_addr) != 1) {
            error = "--bind: '" + address + "' is no IPv4 address";
            return false;
        }
        size = sizeof *a;
    }
    m_listen = ::socket(where.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    // SO_REUSEADDR has to be set before bind() to let a restarted program take a port whose old
    // connections are still in TIME_WAIT. If a step fails, the socket stays in m_listen until the
    // destructor closes it.
    if (m_listen < 0 || ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&where), size) != 0 || ::listen(m_listen, 4) != 0) {
        error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
        return false;
    }
    // With port 0 the system picks the port at bind(), so the real number is read back for
    // Endpoint() to print.
    if (::getsockname(m_listen, reinterpret_cast<sockaddr*>(&where), &size) == 0)
        port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&where)->sin6_port
                        : reinterpret_cast<sockaddr_in*>(&where)->sin_port);
    m_address = address;
    m_port = port;
    return true;
}

std::string SimNetwork::Endpoint() const
{
    // An IPv6 address needs brackets, or its colons would run into the one before the port.
    const std::string host = m_address.find(':') != std::string::npos ? "[" + m_address + "]" : m_address;
    return std::string(m_kind == Kind::ModbusTcp ? "modbus-tcp://" : "tcp://") + host + ":" + std::to_string(m_port);
}

void SimNetwork::Accept(std::vector<std::string>& log)
{
    const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return;
    // A client that has hung up but whose goodbye was not read yet (it left a moment
    // before the new one came, as a program reconnecting does) is gone, not busy.
    std::uint8_t peek;
    // A result of 0 means the peer closed and nothing is left to read. MSG_PEEK leaves waiting
    // data in place for Read(), and a client with such data still counts as connected.
    if (m_client >= 0 && ::recv(m_client, &peek, 1, MSG_PEEK | MSG_DONTWAIT) == 0)
        Drop("client left", log);
    // The newcomer has to be accepted before it can be closed; left in the queue it would keep the
    // listening descriptor readable and wake the poll loop again and again.
    if (m_client >= 0) {
        ::close(fd);
        log.push_back(Endpoint() + ": a second client was refused (one at a time)");
        return;
    }
    // Answers are small, and Nagle's algorithm could otherwise hold one back until the client
    // acknowledges earlier data.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_client = fd;
    m_in.clear();
    m_tid.reset();
    m_gathered.clear();
    log.push_back(Endpoint() + ": client connected");
}

void SimNetwork::Drop(const char* why, std::vector<std::string>& log)
{
    if (m_client >= 0)
        ::close(m_client);
    m_client = -1;
    m_in.clear();
    m_tid.reset();
    m_gathered.clear();
    log.push_back(Endpoint() + ": " + why);
}

bool SimNetwork::Read(std::vector<std::uint8_t>& line, std::vector<std::string>& log)
{
    std::uint8_t buffer[4096];
    // Reads until the socket has no more. RTU bytes go straight to `line`; Modbus TCP bytes wait
    // in m_in, because a request may arrive in pieces or several may arrive together.
    for (;;) {
        const ssize_t n = ::recv(m_client, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0) {
            Drop("client left", log);
            return false;
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            Drop(std::strerror(errno), log);
            return false;
        }
        if (m_kind == Kind::RtuOverTcp)
            line.insert(line.end(), buffer, buffer + n);
        else
            m_in.insert(m_in.end(), buffer, buffer + n);
    }
    while (m_kind == Kind::ModbusTcp && m_in.size() >= kMbapHeader) {
        // The length field counts the unit id and what follows, not the six bytes before it: a
        // read request with length 6 is 12 bytes in all. The minimum of 2 covers unit id and
        // function code, so m_in[7] exists once the request is whole.
        const std::size_t length = static_cast<std::size_t>(m_in[4] << 8 | m_in[5]);
        if (m_in[2] != 0 || m_in[3] != 0 || length < 2 || length + 6 > kLongestAdu) {
            Drop("no Modbus TCP header: connection closed", log);
            return false;
        }
        if (m_in.size() < 6 + length)
            break;
        const std::uint8_t function = m_in[7];
        if (function == 0 || function >= 0x80) {
            // The module's configuration frame (FF FE ...) is no Modbus request.
            log.push_back(Endpoint() + ": not a Modbus request (function " + std::to_string(function) +
                          "), not passed to the line");
        } else {
            // One request at a time on the line: a newer one ends the wait for the older.
            m_tid = static_cast<std::uint16_t>(m_in[0] << 8 | m_in[1]);
            m_gathered.clear();
            // `line` may already hold earlier bytes, so the frame's start is kept as an offset:
            // growing the vector can move its storage. The CRC covers only this frame, and the
            // resize makes room for its two bytes.
            const std::size_t first = line.size();
            line.insert(line.end(), m_in.begin() + 6, m_in.begin() + 6 + static_cast<std::ptrdiff_t>(length));
            line.resize(line.size() + 2);
            modbusRTU::appendCrc(line.data() + first, length);
        }
        // Refused requests are removed as well, so the loop goes on with the next header.
        m_in.erase(m_in.begin(), m_in.begin() + 6 + static_cast<std::ptrdiff_t>(length));
    }
    return true;
}

// Sends everything, however many partial sends that takes, or drops the client. MSG_NOSIGNAL turns
// a write to a closed connection into an error instead of a SIGPIPE.
void SimNetwork::Write(const std::vector<std::uint8_t>& bytes, std::vector<std::string>& log)
{
    std::size_t sent = 0;
    while (m_client >= 0 && sent < bytes.size()) {
        const ssize_t n = ::send(m_client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The socket is non-blocking, so a full send buffer is waited for here, up to one
            // second each time; the caller stands still meanwhile.
            pollfd p{m_client, POLLOUT, 0};
            if (::poll(&p, 1, 1000) <= 0) {
                Drop("client stopped reading: connection closed", log);
                return;
            }
        } else if (n < 0 && errno != EINTR) {
            Drop(std::strerror(errno), log);
            return;
        }
    }
}

void SimNetwork::Send(const std::vector<std::uint8_t>& bytes, Micros now, std::vector<std::string>& log)
{
    if (bytes.empty() || m_client < 0)
        return;
    if (m_kind == Kind::RtuOverTcp) {
        Write(bytes, log);
        return;
    }
    // An answer may come out in pieces. Each piece restarts the silence that marks its end.
    m_gathered.insert(m_gathered.end(), bytes.begin(), bytes.end());
    m_lastOut = now;
}

void SimNetwork::Advance(Micros now, std::vector<std::string>& log)
{
    // With a silence of 1750 us, an answer whose last bytes came at 10000 us is framed from 11750
    // us on.
    if (m_gathered.empty() || now - m_lastOut < m_silence)
        return;
    std::vector<std::uint8_t> answer;
    // Emptying m_gathered first ends the deadline on every path below, also when the bytes are
    // dropped.
    answer.swap(m_gathered);
    if (!m_tid) {
        log.push_back(Endpoint() + ": bytes on the line that answer no request, dropped");
        return;
    }
    // Address, function and two CRC bytes make the shortest frame. A bad one leaves m_tid set, so
    // a later valid frame can still answer the request.
    if (answer.size() < 4 || !modbusRTU::crcValid(answer.data(), answer.size())) {
        log.push_back(Endpoint() + ": the line's answer is no valid frame, dropped");
        return;
    }
    // The CRC is left off, while the address stays in front as the unit id: a 7-byte RTU answer
    // gives length 5 and 11 bytes to send.
    const std::size_t length = answer.size() - 2;
    std::vector<std::uint8_t> adu{static_cast<std::uint8_t>(*m_tid >> 8), static_cast<std::uint8_t>(*m_tid), 0, 0,
                                  static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    adu.insert(adu.end(), answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(length));
    // The request is answered now; bytes that follow without a new one are taken as unasked for.
    m_tid.reset();
    Write(adu, log);
}

std::optional<SimNetwork::Micros> SimNetwork::NextDeadline() const
{
    // Nothing gathered means no timer is needed, which is also the case at all times with RTU over
    // TCP.
    if (m_gathered.empty())
        return std::nullopt;
    return m_lastOut + m_silence;
}
