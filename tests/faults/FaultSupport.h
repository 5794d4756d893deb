#pragma once
// Helpers of the fault tests: the real main window with a delivery counter, a
// pseudo-terminal that plays the module, the simulator as a process (its frame
// log kept), waiting while the window takes its events, and the process's
// processor time.

#include "CDalvexApp.h"
#include "CDalvexDlg.h"
#include "CDialogEx.h"
#include "CWnd.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Runs the event loop until `done` holds or `ms` have passed; the result of `done`.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 3000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// Lets the window run its own event loop for `ms`, sleeping while nothing happens.
inline void RunFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// "01 04 0A" -> bytes; "00*12" repeats a byte.
inline std::vector<std::uint8_t> Bytes(const std::string& text)
{
    std::vector<std::uint8_t> out;
    std::istringstream in(text);
    std::string item;
    while (in >> item) {
        const auto star = item.find('*');
        const auto value = static_cast<std::uint8_t>(std::stoul(item.substr(0, star), nullptr, 16));
        const int times = star == std::string::npos ? 1 : std::stoi(item.substr(star + 1));
        out.insert(out.end(), static_cast<std::size_t>(times), value);
    }
    return out;
}

// A good reply of module 1: AI0..AI4 = 4, 20, 12.345, 4.024, 9.999; AI5..AI7 = 0.
inline const std::string kGoodReply =
    "01 04 20 40 80 00 00 41 A0 00 00 41 45 85 1F 40 80 C4 9C 41 1F FB E7 00*12 8E 31";
inline const QStringList kGoodValues = {"4", "20", "12.345", "4.024", "9.999", "0", "0", "0"};

// Processor time of the whole process (all threads), in seconds.
inline double ProcessCpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Resident memory from /proc/self/status, in KiB.
inline long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

struct Pty {
    int master = -1;
    int slave = -1; // held open so the line stays up while the window opens and closes it
    std::string path;

    Pty()
    {
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0)
            path = name;
    }
    ~Pty()
    {
        CloseMaster();
        if (slave >= 0)
            ::close(slave);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // The device vanishes for whoever has the slave open.
    void CloseMaster()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    bool Write(const std::vector<std::uint8_t>& bytes) const
    {
        return ::write(master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // What the window wrote, until `count` bytes or `ms` of silence.
    std::vector<std::uint8_t> Read(std::size_t count, int ms = 1000) const
    {
        std::vector<std::uint8_t> got;
        while (got.size() < count) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, ms) <= 0 || !(p.revents & POLLIN))
                break;
            std::uint8_t buffer[256];
            const ssize_t n = ::read(master, buffer, std::min(sizeof buffer, count - got.size()));
            if (n <= 0)
                break;
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }
    void Drain() const
    {
        while (!Read(4096, 0).empty()) {
        }
    }
};

// The module simulator on a pseudo-terminal of its own, its stderr (the frame log
// with --verbose) kept in a file; stopped with the object.
struct SimProcess {
    pid_t pid = -1;
    std::string path; // the first line it prints
    std::string logPath;
    FILE* out = nullptr;

    explicit SimProcess(const std::string& args)
    {
#ifdef KTQ_SIM_PATH
        char log[] = "/tmp/dalvex-fault-sim-XXXXXX";
        const int logFd = ::mkstemp(log);
        logPath = log;
        int fds[2];
        if (logFd < 0 || ::pipe(fds) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], 1);
            ::dup2(logFd, 2);
            ::close(fds[0]);
            ::close(fds[1]);
            ::close(logFd);
            const std::string command = std::string("exec '") + KTQ_SIM_PATH + "' " + args;
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        ::close(logFd);
        out = ::fdopen(fds[0], "r");
        char line[512] = {};
        if (out && std::fgets(line, sizeof line, out)) {
            path = line;
            while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
                path.pop_back();
        }
#else
        (void)args;
#endif
    }
    ~SimProcess()
    {
        Kill(SIGTERM);
        if (out)
            std::fclose(out);
        if (!logPath.empty())
            ::unlink(logPath.c_str());
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    void Kill(int signal)
    {
        if (pid > 0) {
            ::kill(pid, signal);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        pid = -1;
    }
    // Lines of its log that start with `prefix` ("ktq-sim: in:" for a frame it read).
    int LogLines(const std::string& prefix) const
    {
        std::ifstream in(logPath);
        std::string line;
        int n = 0;
        while (std::getline(in, line))
            n += line.rfind(prefix, 0) == 0;
        return n;
    }
};

// The real main window; counts the deliveries of received bytes, which are the
// only exchanges towards the controls that change the receive area.
class CountingDlg : public CDalvexDlg {
public:
    int deliveries = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        CDalvexDlg::DoDataExchange(pDX);
        if (!pDX->m_bSaveAndValidate && m_strReceiveArea != m_lastReceive) {
            ++deliveries;
            m_lastReceive = m_strReceiveArea;
        }
    }

private:
    QString m_lastReceive;
};

// The window offscreen with message boxes recorded instead of shown.
class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        CDialogEx::SetMessageBoxHook([this](const QString& text) { boxes << text; });
        dlg = std::make_unique<CountingDlg>();
        ASSERT_TRUE(dlg->Create());
        dlg->show();
    }
    void TearDown() override
    {
        if (g_bComOpen)
            Click(1009);
        dlg.reset();
        CDialogEx::SetMessageBoxHook(nullptr);
        EXPECT_FALSE(g_bComOpen);
    }

    template <class T = QWidget>
    T* Item(int id) const
    {
        return dlg->findChild<T*>(QString::number(id));
    }
    QString Text(int id) const { return CWnd::WidgetText(Item(id)); }
    QStringList AI() const
    {
        QStringList values;
        for (int id : {1019, 1017, 1020, 1021, 1022, 1023, 1024, 1025})
            values << Text(id);
        return values;
    }
    void Click(int id) { QTest::mouseClick(Item<QAbstractButton>(id), Qt::LeftButton); }
    void TypePort(const std::string& path)
    {
        QLineEdit* edit = Item<QComboBox>(1000)->lineEdit();
        edit->selectAll();
        edit->del();
        QTest::keyClicks(edit, QString::fromStdString(path));
    }
    bool Open(const std::string& path)
    {
        TypePort(path);
        Click(1009);
        return g_bComOpen;
    }
    // Hands bytes to the window as the worker does, on the window's thread.
    void Deliver(const std::vector<std::uint8_t>& bytes)
    {
        std::vector<std::uint8_t> buffer(bytes);
        dlg->OnSerialReceived(reinterpret_cast<WPARAM>(buffer.data()),
                              static_cast<LPARAM>(buffer.size()));
    }

    std::unique_ptr<CountingDlg> dlg;
    QStringList boxes;
};
