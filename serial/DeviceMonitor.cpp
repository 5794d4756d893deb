// Device changes, gathered behind one epoll descriptor: udev's announcements of
// tty devices (once udev has made the node, so a probe finds it) and inotify on
// the folder where simulators publish their ports.

#include "serial/DeviceMonitor.h"

#include "serial/PortDiscovery.h"

#include <cerrno>
#include <cstring>
#include <libudev.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Drain counts a file event only when the name begins with this, so other files in the folder
// cause no refresh.
constexpr const char* kSimPrefix = "ktq-sim";

// mkdir -p with private folders for what we create.
bool MakeFolder(const std::string& path)
{
    // Works from the leaf up: a missing parent is made first by recursion, which stops at a path
    // that exists, at "/x" (slash at 0) or at a name with no slash.
    if (path.empty())
        return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolder(path.substr(0, slash)))
        return false;
    // Another process may create the folder after the stat above, so EEXIST counts as success. It
    // also covers a trailing slash: for "/a/b/" the recursion has already made "/a/b".
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

} // namespace

// -1 or null marks a source that was not set up; Drain and the destructor test for it.
struct DeviceMonitor::Impl {
    int epoll = -1;
    int inotify = -1;
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
};

DeviceMonitor::DeviceMonitor(const std::string& simDir) : d(new Impl)
{
    d->epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (d->epoll < 0)
        return;
    bool any = false;

    // Without a udev daemon nothing is announced; then only the simulators count.
    d->context = udev_new();
    if (d->context)
        d->monitor = udev_monitor_new_from_netlink(d->context, "udev");
    // The filter goes in before receiving starts, so events of other subsystems do not queue up.
    // Drain relies on it and counts each device it receives as a change.
    if (d->monitor && udev_monitor_filter_add_match_subsystem_devtype(d->monitor, "tty", nullptr) >= 0
        && udev_monitor_enable_receiving(d->monitor) >= 0) {
        epoll_event ev {};
        ev.events = EPOLLIN;
        ev.data.fd = udev_monitor_get_fd(d->monitor);
        any = ::epoll_ctl(d->epoll, EPOLL_CTL_ADD, ev.data.fd, &ev) == 0;
    }
    if (!any && d->monitor) {
        udev_monitor_unref(d->monitor);
        d->monitor = nullptr;
    }

    const std::string folder = simDir.empty() ? PortDiscovery::SimDirectory() : simDir;
    // Drain reads until read() fails, so without IN_NONBLOCK it would hang once the queue is
    // empty.
    d->inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // inotify can only watch a path that exists, hence MakeFolder first.
    if (d->inotify >= 0 && MakeFolder(folder)
        && ::inotify_add_watch(d->inotify, folder.c_str(),
                               IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO) >= 0) {
        epoll_event ev {};
        ev.events = EPOLLIN;
        ev.data.fd = d->inotify;
        if (::epoll_ctl(d->epoll, EPOLL_CTL_ADD, d->inotify, &ev) == 0)
            any = true;
    }

    // One working source is enough. With none the epoll descriptor would never become readable, so
    // fd() reports -1 instead.
    if (!any) {
        ::close(d->epoll);
        d->epoll = -1;
    }
}

DeviceMonitor::~DeviceMonitor()
{
    if (d->epoll >= 0)
        ::close(d->epoll);
    if (d->inotify >= 0)
        ::close(d->inotify);
    if (d->monitor)
        udev_monitor_unref(d->monitor);
    if (d->context)
        udev_unref(d->context);
    delete d;
}

int DeviceMonitor::fd() const
{
    return d->epoll;
}

// Empties both sources whichever one woke the caller: epoll is level-triggered here, so anything
// left unread would keep fd() readable.
bool DeviceMonitor::Drain()
{
    bool change = false;
    if (d->monitor) {
        while (udev_device* device = udev_monitor_receive_device(d->monitor)) {
            change = true;
            udev_device_unref(device);
        }
    }
    if (d->inotify >= 0) {
        // Aligned because the event headers are read in place; a single event with the longest
        // file name fits easily.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(d->inotify, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // With len 0 the event carries no name, and name must not be read.
                if (event->len > 0 && std::strncmp(event->name, kSimPrefix, std::strlen(kSimPrefix)) == 0)
                    change = true;
                // The kernel dropped events, and a port may have been among them, so a change is
                // assumed.
                if (event->mask & IN_Q_OVERFLOW)
                    change = true;
                // Events vary in size: len counts the name with its padding, so a 16-byte header
                // with len 16 moves on by 32.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }
    return change;
}
