#include "SimPort.h"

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

bool SimPort::OpenPseudoTerminal(std::uint32_t baud, std::string& error)
{
    Close();
    m_fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_fd < 0) {
        error = SystemText("posix_openpt");
        return false;
    }
    char name[128];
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
    tio.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&tio, SpeedOf(baud));
    cfsetospeed(&tio, SpeedOf(baud));
    if (tcsetattr(m_slaveFd, TCSANOW, &tio) != 0) {
        error = SystemText("tcsetattr");
        Close();
        return false;
    }
    const int flags = fcntl(m_fd, F_GETFL);
    if (flags < 0 || fcntl(m_fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        error = SystemText("fcntl");
        Close();
        return false;
    }
    return true;
}

bool SimPort::OpenDevice(const std::string& device, std::uint32_t baud, Parity parity,
                         std::string& error)
{
    Close();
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
    if (ioctl(m_fd, TIOCEXCL) != 0 || flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        error = device + " is held by another program: " + std::strerror(errno);
        Close();
        return false;
    }
    m_exclusive = true;
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
    tio.c_cflag |= CS8;
    switch (parity) {
    case Parity::None: tio.c_cflag |= CSTOPB; break;
    case Parity::Even: tio.c_cflag |= PARENB; break;
    case Parity::Odd: tio.c_cflag |= PARENB | PARODD; break;
    }
    cfsetispeed(&tio, SpeedOf(baud));
    cfsetospeed(&tio, SpeedOf(baud));
    if (tcsetattr(m_fd, TCSANOW, &tio) != 0) {
        error = device + ": settings refused: " + std::strerror(errno);
        Close();
        return false;
    }
    tcflush(m_fd, TCIOFLUSH);
    return true;
}

void SimPort::Close()
{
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
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Nobody drains the other end: give up on this reply rather than hang.
            pollfd p{m_fd, POLLOUT, 0};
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
