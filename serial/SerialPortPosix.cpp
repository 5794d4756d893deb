// The POSIX backend of SerialPort: termios, poll, flock and an eventfd.

#include "serial/SerialPort.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

static_assert(sizeof(termios) <= 64, "the saved line state must fit its slot");

namespace {

// Unix98 pseudo-terminal slaves have majors 136 to 143.
bool IsPseudoTerminal(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) < 0 || !S_ISCHR(st.st_mode))
        return false;
    const unsigned major = ::major(st.st_rdev);
    return major >= 136 && major <= 143;
}

bool SpeedOf(std::uint32_t baud, speed_t& speed)
{
    static constexpr struct { std::uint32_t baud; speed_t speed; } table[] = {
        {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
        {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
        {57600, B57600},   {115200, B115200}, {230400, B230400},
    };
    for (const auto& row : table) {
        if (row.baud == baud) {
            speed = row.speed;
            return true;
        }
    }
    return false;
}

tcflag_t SizeFlag(std::uint8_t dataBits)
{
    switch (dataBits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
    }
}

int OpenDevice(const std::string& path)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int LockDevice(int fd)
{
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

} // namespace

SerialPort::Outcome SerialPort::Decode(int error)
{
    switch (error) {
    case 0: return Outcome::Ok;
    case ENOENT:
    case ENXIO:
    case ENODEV: return Outcome::Absent;
    case EBUSY:        // the tty is marked exclusive by another open
    case EWOULDBLOCK:  // another open file holds the lock
        return Outcome::Held;
    case EACCES:
    case EPERM: return Outcome::PermissionDenied;
    case ENOTTY: return Outcome::NotATerminal;
    case EIO:
    case EPIPE:
    case EBADF:        // a hung-up line
        return Outcome::Gone;
    default: return Outcome::Other;
    }
}

std::string SerialPort::ReasonText(int error)
{
    char buffer[256];
    // The GNU variant may return a static text instead of filling the buffer.
    return ::strerror_r(error, buffer, sizeof buffer);
}

SerialPort::Outcome SerialPort::Fail(int error)
{
    m_reason = ReasonText(error);
    return Decode(error);
}

SerialPort::~SerialPort()
{
    Close();
}

SerialPort::Outcome SerialPort::Open(const std::string& path)
{
    Close();
    m_reason.clear();
    const int fd = OpenDevice(path);
    if (fd < 0) {
        const int error = errno;
        const Outcome outcome = Fail(error);
        if (outcome == Outcome::Gone)
            return Outcome::Absent; // EIO: a line whose other end is gone cannot be opened
        return outcome == Outcome::NotATerminal ? Outcome::Other : outcome;
    }
    // A regular file refuses TIOCEXCL with ENOTTY; the set-up step tells it apart.
    if (::ioctl(fd, TIOCEXCL) < 0 && errno == EBUSY) {
        m_reason = ReasonText(EBUSY);
        ::close(fd);
        return Outcome::Held;
    }
    if (LockDevice(fd) < 0) {
        const int error = errno;
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        m_reason = ReasonText(error);
        return error == EWOULDBLOCK ? Outcome::Held : Decode(error);
    }
    m_fd = fd;
    m_haveSaved = false;
    return Outcome::Ok;
}

SerialPort::Outcome SerialPort::Configure(const LineSettings& settings)
{
    termios tio {};
    if (::tcgetattr(m_fd, &tio) < 0) {
        const int error = errno;
        m_reason = ReasonText(error);
        return Outcome::NotATerminal;
    }
    std::memcpy(m_saved, &tio, sizeof tio);
    m_haveSaved = true;

    speed_t speed;
    if (!SpeedOf(settings.baudRate, speed)) {
        m_reason = "unsupported baud rate " + std::to_string(settings.baudRate);
        return Outcome::SettingsRefused;
    }
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    tio.c_cflag |= SizeFlag(settings.dataBits) | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | ISTRIP | PARMRK | IGNPAR);
    if (settings.parity != Parity::None) {
        tio.c_cflag |= PARENB;
        if (settings.parity == Parity::Odd)
            tio.c_cflag |= PARODD;
        // Bad characters are read as they come (as NUL); line errors are not reported.
        tio.c_iflag |= INPCK;
    }
    if (settings.twoStopBits)
        tio.c_cflag |= CSTOPB;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, speed) < 0 || ::cfsetospeed(&tio, speed) < 0) {
        m_reason = ReasonText(errno);
        return Outcome::SettingsRefused;
    }
    if (::tcsetattr(m_fd, TCSANOW, &tio) < 0) {
        // A pseudo-terminal has no line and drops PARENB; the C library then reports
        // EINVAL although everything else was taken. Only there is that no refusal.
        const int error = errno;
        if (error != EINVAL || !(tio.c_cflag & PARENB) || !IsPseudoTerminal(m_fd)) {
            m_reason = ReasonText(error);
            return Outcome::SettingsRefused;
        }
    }
    // tcsetattr succeeds when any part was taken; check the parts that matter. A
    // pseudo-terminal drops PARENB silently (it has no line), so parity is not checked.
    termios now {};
    if (::tcgetattr(m_fd, &now) < 0) {
        m_reason = ReasonText(errno);
        return Outcome::SettingsRefused;
    }
    if (::cfgetospeed(&now) != speed || (now.c_cflag & CSIZE) != (tio.c_cflag & CSIZE)) {
        m_reason = "the line settings were not taken";
        return Outcome::SettingsRefused;
    }

    // Less latency on UARTs that offer it; a refusal changes nothing.
    serial_struct serial {};
    if (::ioctl(m_fd, TIOCGSERIAL, &serial) == 0) {
        serial.flags |= ASYNC_LOW_LATENCY;
        (void)::ioctl(m_fd, TIOCSSERIAL, &serial);
    }
    return Outcome::Ok;
}

void SerialPort::FlushBoth()
{
    if (m_fd >= 0)
        ::tcflush(m_fd, TCIOFLUSH);
}

void SerialPort::Close()
{
    if (m_fd < 0)
        return;
    ::ioctl(m_fd, TIOCNXCL);
    if (m_haveSaved) {
        termios saved;
        std::memcpy(&saved, m_saved, sizeof saved);
        ::tcsetattr(m_fd, TCSANOW, &saved);
        ::tcflush(m_fd, TCIFLUSH);
    }
    ::close(m_fd); // also releases the lock
    m_fd = -1;
    m_haveSaved = false;
}

SerialPort::Outcome SerialPort::Write(const std::uint8_t* data, std::size_t count,
                                      std::size_t& written)
{
    written = 0;
    while (written < count) {
        const ssize_t n = ::write(m_fd, data + written, count - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK)
            return Outcome::InProgress;
        const int error = errno;
        m_reason = ReasonText(error);
        const Outcome outcome = Decode(error);
        return outcome == Outcome::Ok || outcome == Outcome::InProgress ? Outcome::Other : outcome;
    }
    return Outcome::Ok;
}

SerialPort::Outcome SerialPort::WriteRest(const std::uint8_t* data, std::size_t count,
                                          std::size_t& written, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (written < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - Clock::now()).count();
        if (left <= 0)
            return Outcome::InProgress;
        pollfd p {m_fd, POLLOUT, 0};
        const int rc = ::poll(&p, 1, static_cast<int>(left));
        if (rc < 0 && errno != EINTR) {
            m_reason = ReasonText(errno);
            return Outcome::Other;
        }
        if (rc <= 0)
            continue;
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            m_reason = ReasonText(EIO);
            return Outcome::Gone;
        }
        std::size_t more = 0;
        const Outcome outcome = Write(data + written, count - written, more);
        written += more;
        if (outcome != Outcome::Ok && outcome != Outcome::InProgress)
            return outcome;
    }
    return Outcome::Ok;
}

SerialPort::Outcome SerialPort::ReadAvailable(int handle, std::uint8_t* buffer,
                                              std::size_t room, std::size_t& got)
{
    got = 0;
    for (;;) {
        const ssize_t n = ::read(handle, buffer, room);
        if (n > 0) {
            got = static_cast<std::size_t>(n);
            return Outcome::Ok;
        }
        if (n == 0)
            return Outcome::Ok; // the line is set to return at once: nothing was waiting
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return Outcome::Ok;
        return Outcome::Gone; // EIO after a hang-up, or anything else: stop reading it
    }
}

SerialPort::Outcome SerialPort::Probe(const std::string& path)
{
    const int fd = OpenDevice(path);
    if (fd < 0) {
        // A device we may not open is there but not free for us.
        const Outcome outcome = Decode(errno);
        return outcome == Outcome::Held || outcome == Outcome::PermissionDenied ? Outcome::Held
                                                                               : Outcome::Absent;
    }
    const Outcome outcome = LockDevice(fd) == 0 ? Outcome::Ok : Outcome::Held;
    ::close(fd); // releases the lock
    return outcome;
}

SerialPort::Waker::Waker()
{
    m_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

SerialPort::Waker::~Waker()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void SerialPort::Waker::Signal()
{
    const std::uint64_t one = 1;
    // A full counter still leaves the descriptor readable, so a failed write is harmless.
    (void)!::write(m_fd, &one, sizeof one);
}

SerialPort::Waker::Event SerialPort::Waker::Wait(int handle, bool wantData, int timeoutUs)
{
    pollfd set[2] = {{m_fd, POLLIN, 0}, {handle, static_cast<short>(wantData ? POLLIN : 0), 0}};
    const nfds_t count = handle >= 0 ? 2 : 1;
    Event event;
    // ppoll: a frame-end silence at high baud rates is shorter than poll's milliseconds.
    timespec limit{timeoutUs / 1000000, static_cast<long>(timeoutUs % 1000000) * 1000};
    if (::ppoll(set, count, timeoutUs >= 0 ? &limit : nullptr, nullptr) < 0)
        return event; // EINTR: the caller looks again
    if (set[0].revents & POLLIN) {
        std::uint64_t value;
        (void)!::read(m_fd, &value, sizeof value);
        event.woken = true;
    }
    if (count == 2) {
        event.readable = (set[1].revents & POLLIN) != 0;
        event.hangup = (set[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
    return event;
}
