/*
 * Opens and drives the descriptor a simulated line runs on: the master of a new pseudo-terminal or
 * an exclusively held serial device. Both open calls begin with Close() and go back through it
 * when a later step fails, so a failed open leaves the object as empty as a new one. Whether
 * m_slaveFd is set tells the two kinds apart: Reconfigure wants a device, PeerLine a
 * pseudo-terminal. Read and Write then work on m_fd without blocking, apart from a bounded wait in
 * Write.
 */
#include "sim/SimPort.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// B0 doubles as the answer for a rate outside the table, which SupportedBaud relies on. As a line
// speed B0 means hang up, so a rate must be one of these by the time SetFraming uses it.
speed_t SpeedOf(std::uint32_t baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;
    }
}

// Knows more rates than SpeedOf, because a peer picks its own speed. A speed not listed gives 0,
// which SimWire::Receive treats as a line that carries nothing.
std::uint32_t BaudOf(speed_t speed)
{
    switch (speed) {
    case B300: return 300;
    case B600: return 600;
    case B1200: return 1200;
    case B1800: return 1800;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    default: return 0;
    }
}

// Speed, parity and stop bits of `line` into `tio`; `parityBit` false leaves PARENB out,
// which a pseudo-terminal would only drop.
void SetFraming(termios& tio, const SimLine& line, bool parityBit)
{
    // The old bits must go first: tio comes from tcgetattr, and a port moving from odd to even
    // parity would otherwise keep PARODD.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    if (line.parity != SimLine::Parity::None && parityBit)
        tio.c_cflag |= PARENB;
    // Set even when PARENB is left out, since PeerLine tells the parity from PARODD and CSTOPB
    // alone.
    if (line.parity == SimLine::Parity::Odd)
        tio.c_cflag |= PARODD;
    if (line.stopBits == 2)
        tio.c_cflag |= CSTOPB;
    cfsetispeed(&tio, SpeedOf(line.baud));
    cfsetospeed(&tio, SpeedOf(line.baud));
}

// Takes errno as it stands, so callers build the text before Close(), whose own system calls may
// overwrite it.
std::string SystemText(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

SimPort::~SimPort()
{
    Close();
}

bool SimPort::SupportedBaud(std::uint32_t baud)
{
    return SpeedOf(baud) != B0;
}

bool SimPort::OpenPseudoTerminal(const SimLine& line, std::string& error)
{
    Close();
    m_fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_fd < 0) {
        error = SystemText("posix_openpt");
        return false;
    }
    char name[128];
    // The slave can be opened only once it is unlocked. ptsname_r writes to our buffer, where
    // ptsname would use a shared static one.
    if (grantpt(m_fd) != 0 || unlockpt(m_fd) != 0 || ptsname_r(m_fd, name, sizeof name) != 0) {
        error = SystemText("pseudo-terminal set-up");
        Close();
        return false;
    }
    m_path = name;
    m_slaveFd = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slaveFd < 0) {
        error = SystemText(name);
        Close();
        return false;
    }
    // Raw on the slave: no echo, no line editing, no output processing. The speed only
    // informs peers that ask; the pseudo-terminal itself does not pace bytes.
    termios tio{};
    if (tcgetattr(m_slaveFd, &tio) != 0) {
        error = SystemText("tcgetattr");
        Close();
        return false;
    }
    cfmakeraw(&tio);
    SetFraming(tio, line, false);
    if (tcsetattr(m_slaveFd, TCSANOW, &tio) != 0) {
        error = SystemText("tcsetattr");
        Close();
        return false;
    }
    // Only the master becomes non-blocking, as it is the end Read and Write use. The flags are
    // read first so that those already set survive.
    const int flags = fcntl(m_fd, F_GETFL);
    if (flags < 0 || fcntl(m_fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        error = SystemText("fcntl");
        Close();
        return false;
    }
    return true;
}

bool SimPort::OpenDevice(const std::string& device, const SimLine& line, std::string& error)
{
    Close();
    // O_NONBLOCK also keeps open() from waiting for a carrier signal; CLOCAL, which ignores modem
    // lines, is not set until SetFraming.
    m_fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        error = SystemText(device.c_str());
        return false;
    }
    m_path = device;
    termios tio{};
    if (tcgetattr(m_fd, &tio) != 0) {
        error = device + " is not a serial port: " + std::strerror(errno);
        Close();
        return false;
    }
    // TIOCEXCL turns away later opens, while flock detects a program that already holds the lock.
    // Both come before tcsetattr, so a port locked elsewhere keeps its settings.
    if (ioctl(m_fd, TIOCEXCL) != 0 || flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        error = device + " is held by another program: " + std::strerror(errno);
        Close();
        return false;
    }
    m_exclusive = true;
    cfmakeraw(&tio);
    SetFraming(tio, line, true);
    if (tcsetattr(m_fd, TCSANOW, &tio) != 0) {
        error = device + ": settings refused: " + std::strerror(errno);
        Close();
        return false;
    }
    // Bytes that arrived before the new settings were framed by the old ones, so they are dropped
    // rather than read as a request.
    tcflush(m_fd, TCIOFLUSH);
    return true;
}

// Starts from the current settings and changes only speed and framing, so the raw mode from
// OpenDevice stays. A failure leaves the port open, and FollowModule remembers the refused line to
// avoid asking again every round.
bool SimPort::Reconfigure(const SimLine& line, std::string& error)
{
    termios tio{};
    if (m_fd < 0 || IsPseudoTerminal()) {
        error = "only a real port takes new settings";
        return false;
    }
    if (tcgetattr(m_fd, &tio) != 0) {
        error = SystemText(m_path.c_str());
        return false;
    }
    SetFraming(tio, line, true);
    // Let the last reply go out at the old settings first.
    if (tcsetattr(m_fd, TCSADRAIN, &tio) != 0) {
        error = m_path + ": settings refused: " + std::strerror(errno);
        return false;
    }
    return true;
}

std::optional<SimLine> SimPort::PeerLine() const
{
    termios tio{};
    // On the master this reads the slave's settings, which are the peer's.
    if (!IsPseudoTerminal() || tcgetattr(m_fd, &tio) != 0)
        return std::nullopt;
    SimLine line;
    line.baud = BaudOf(cfgetospeed(&tio));
    line.stopBits = (tio.c_cflag & CSTOPB) ? 2 : 1;
    // PARODD is tested before the stop bits: both flags together mean odd parity with two stop
    // bits, and CSTOPB alone means no parity.
    if (tio.c_cflag & PARODD)
        line.parity = SimLine::Parity::Odd;
    else if (line.stopBits == 2)
        line.parity = SimLine::Parity::None;
    else
        line.parity = SimLine::Parity::Even;
    return line;
}

void SimPort::Close()
{
    // Exclusive mode belongs to the terminal, not the descriptor, so it is lifted while m_fd is
    // still open. Resetting the fields makes a second call harmless, as when main closes the port
    // before the destructor runs.
    if (m_fd >= 0) {
        if (m_exclusive)
            ioctl(m_fd, TIOCNXCL);
        close(m_fd);
    }
    if (m_slaveFd >= 0)
        close(m_slaveFd);
    m_fd = m_slaveFd = -1;
    m_exclusive = false;
    m_path.clear();
}

// An empty line shows up as EAGAIN, so a read of zero bytes means the other end is gone. For the
// same reason capacity must not be 0.
ssize_t SimPort::Read(std::uint8_t* buffer, std::size_t capacity, std::string& error)
{
    for (;;) {
        const ssize_t n = read(m_fd, buffer, capacity);
        if (n > 0)
            return n;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        error = n == 0 ? m_path + " is gone" : SystemText(m_path.c_str());
        return -1;
    }
}

bool SimPort::Write(const std::uint8_t* data, std::size_t length, std::string& error)
{
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = write(m_fd, data + done, length - done);
        if (n > 0) {
            // A write may take only part: if 5 of 8 bytes go out, the next round sends 3 from data
            // + 5.
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Nobody drains the other end: give up on this reply rather than hang.
            pollfd p{m_fd, POLLOUT, 0};
            // Waits up to 200 ms for room, and anew after each part that is taken, so a slow
            // reader is not cut off. On giving up, the bytes already written stay sent.
            if (poll(&p, 1, 200) > 0)
                continue;
            error = "the peer does not read; reply dropped";
            return false;
        }
        error = SystemText(m_path.c_str());
        return false;
    }
    return true;
}
