#include "app/EndOnSignal.h"

#include "app/CDalvexApp.h"
#include "dialog/CDialogEx.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
int s_pipe[2] = {-1, -1};

} // namespace

EndOnSignal::EndOnSignal()
{
    if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) < 0)
        return;
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [] {
        char drained[16];
        while (::read(s_pipe[0], drained, sizeof drained) > 0) {
        }
        EndAll();
    });
    struct sigaction action {};
    action.sa_handler = &EndOnSignal::Handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : kSignals)
        ::sigaction(sig, &action, nullptr);
}

EndOnSignal::~EndOnSignal()
{
    for (int sig : kSignals)
        ::signal(sig, SIG_DFL);
    delete m_notifier;
    for (int& fd : s_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void EndOnSignal::Handler(int)
{
    const int saved = errno;
    const char one = 1;
    (void)!::write(s_pipe[1], &one, 1); // the only async-signal-safe way out
    errno = saved;
}

void EndOnSignal::EndAll()
{
    auto* main = qobject_cast<CDialogEx*>(theApp.m_pMainWnd);
    QList<QDialog*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QDialog*>(w); box && box != main && box->isVisible())
            boxes << box;
    // The main window ends first, as its close box ends it: it stops whatever borrows
    // the port and lets the port go, so nothing the boxes' answers lead to (a port to
    // reopen, a search's end) finds anything left to do.
    if (main)
        static_cast<QDialog*>(main)->reject();
    // Each box and menu runs an event loop of its own above the main window's, which
    // cannot return before they have.
    while (QWidget* popup = QApplication::activePopupWidget())
        if (!popup->close())
            break;
    for (const QPointer<QDialog> box : boxes)
        if (box && box->isVisible())
            box->reject();
}
