// Figures of the whole program, printed as "name<TAB>value<TAB>note" rows:
// - port discovery: PortDiscovery::Enumerate on this machine, median of 20;
// - processor use of the process (all threads) with the simulator's port open
//   through the window, polling off and then on, in % of one core;
// - resident memory after polling for a while, and its growth over that time.
// The window is the real dialog, offscreen, driven through its buttons.

#include "CDalvexApp.h"
#include "CDalvexDlg.h"
#include "PortDiscovery.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int EnvSeconds(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    const int value = text ? std::atoi(text) : 0;
    return value > 0 ? value : fallback;
}

double CpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// The window's own event loop, sleeping while nothing happens.
void RunFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void Discovery()
{
    PortDiscovery discovery;
    std::vector<double> times;
    std::vector<std::string> present, free, held;
    for (int k = 0; k < 20; ++k) {
        const auto start = Clock::now();
        discovery.Enumerate(present, free, held);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("port discovery (Enumerate, this machine)\t%.2f ms median\tmax %.2f ms, 20 runs; "
                "%zu present, %zu free, %zu held\n",
                times[times.size() / 2], times.back(), present.size(), free.size(), held.size());
}

struct Sim {
    pid_t pid = -1;
    FILE* out = nullptr;
    std::string path;

    explicit Sim(const std::vector<std::string>& argv)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], 1);
            const int quiet = ::open("/dev/null", O_WRONLY);
            if (quiet >= 0)
                ::dup2(quiet, 2); // its start-up line would mix with the rows
            ::close(fds[0]);
            ::close(fds[1]);
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        out = ::fdopen(fds[0], "r");
        char line[512] = {};
        if (out && std::fgets(line, sizeof line, out)) {
            path = line;
            while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
                path.pop_back();
        }
    }
    ~Sim()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        if (out)
            std::fclose(out);
    }
};

void Click(CDalvexDlg& dlg, int id)
{
    if (auto* button = qobject_cast<QAbstractButton*>(dlg.GetDlgItem(id)))
        button->click();
}

// Processor use of this process over `seconds` with the window's loop running.
double CpuPercent(int seconds)
{
    const double cpu = CpuSeconds();
    const auto start = Clock::now();
    RunFor(seconds * 1000);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    return 100.0 * (CpuSeconds() - cpu) / wall;
}

void Window()
{
    const int cpuSeconds = EnvSeconds("DALVEX_BENCH_SECONDS", 30);
    const int rssSeconds = EnvSeconds("DALVEX_BENCH_RSS_SECONDS", 60);
    Sim sim({KTQ_SIM_PATH, "--no-publish", "--wave"});
    if (sim.path.empty()) {
        std::printf("window processor use\tFAILED\tthe simulator did not start\n");
        return;
    }
    CDalvexDlg dlg;
    dlg.Create();
    dlg.show();
    dlg.m_comboPort.SetWindowText(QString::fromStdString(sim.path));
    Click(dlg, 1009);
    if (!g_bComOpen) {
        std::printf("window processor use\tFAILED\tcould not open %s\n", sim.path.c_str());
        return;
    }
    RunFor(500); // settle after start-up

    const double idle = CpuPercent(cpuSeconds);
    std::printf("window processor use, port open, polling off\t%.2f %% of one core\t%d s, ktq-sim "
                "9600 8E1, whole process\n",
                idle, cpuSeconds);

    Click(dlg, 1018);
    const long before = ResidentKiB();
    const auto pollStart = Clock::now();
    const double polling = CpuPercent(cpuSeconds);
    std::printf("window processor use, polling once a second\t%.2f %% of one core\t%d s, ktq-sim "
                "--wave, whole process\n",
                polling, cpuSeconds);

    // The memory reading counts the polling above towards its time.
    const auto polled = [&] {
        return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pollStart).count());
    };
    if (polled() < rssSeconds * 1000)
        RunFor(rssSeconds * 1000 - polled());
    const long after = ResidentKiB();
    const bool valuesShown = dlg.GetDlgItemText(1019) != QStringLiteral("0");
    std::printf("window resident memory after polling\t%.1f MiB\tafter %d s of polling, "
                "%+ld KiB since polling began; values %s\n",
                static_cast<double>(after) / 1024.0, (polled() + 500) / 1000, after - before,
                valuesShown ? "shown" : "NOT shown");
    Click(dlg, 1018);
    Click(dlg, 1009);
}

} // namespace

int main(int argc, char** argv)
{
    Discovery();
    QApplication app(argc, argv);
    Window();
    return 0;
}
