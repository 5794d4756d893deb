// Figures of the whole program, printed as "name<TAB>value<TAB>note" rows:
// - port discovery: PortDiscovery::Enumerate on this machine, median of 20;
// - processor use of the process (all threads) with the simulator's port open
//   through the window, polling off and then on, in % of one core;
// - resident memory after polling for a while, and its growth over that time.
// The window is the real dialog, offscreen, driven through its buttons.

#include "app/CDalvexApp.h"
#include "app/CDalvexDlg.h"
#include "ProcessStats.h"
#include "QtWait.h"
#include "res/DialogTemplates.h"
#include "serial/PortDiscovery.h"
#include "SimProcess.h"

#include <QAbstractButton>
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int EnvSeconds(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    const int value = text ? std::atoi(text) : 0;
    return value > 0 ? value : fallback;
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

void Click(CDalvexDlg& dlg, int id)
{
    if (auto* button = qobject_cast<QAbstractButton*>(dlg.GetDlgItem(id)))
        button->click();
}

// Processor use of this process over `seconds` with the window's loop running.
double CpuPercent(int seconds)
{
    const double cpu = ProcessCpuSeconds();
    const auto start = Clock::now();
    RunFor(seconds * 1000);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    return 100.0 * (ProcessCpuSeconds() - cpu) / wall;
}

void Window()
{
    const int cpuSeconds = EnvSeconds("DALVEX_BENCH_SECONDS", 30);
    const int rssSeconds = EnvSeconds("DALVEX_BENCH_RSS_SECONDS", 60);
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--wave"});
    if (sim.Path().empty()) {
        std::printf("window processor use\tFAILED\tthe simulator did not start\n");
        return;
    }
    CDalvexDlg dlg;
    dlg.Create();
    dlg.show();
    dlg.m_comboPort.SetWindowText(QString::fromStdString(sim.Path()));
    Click(dlg, IDC_OPEN_PORT);
    if (!g_bComOpen) {
        std::printf("window processor use\tFAILED\tcould not open %s\n", sim.Path().c_str());
        return;
    }
    RunFor(500); // settle after start-up

    const double idle = CpuPercent(cpuSeconds);
    std::printf("window processor use, port open, polling off\t%.2f %% of one core\t%d s, ktq-sim "
                "9600 8E1, whole process\n",
                idle, cpuSeconds);

    Click(dlg, IDC_POLLING);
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
    const bool valuesShown = dlg.GetDlgItemText(IDC_AI0) != QStringLiteral("0");
    std::printf("window resident memory after polling\t%.1f MiB\tafter %d s of polling, "
                "%+ld KiB since polling began; values %s\n",
                static_cast<double>(after) / 1024.0, (polled() + 500) / 1000, after - before,
                valuesShown ? "shown" : "NOT shown");
    Click(dlg, IDC_POLLING);
    Click(dlg, IDC_OPEN_PORT);
}

} // namespace

int main(int argc, char** argv)
{
    Discovery();
    QApplication app(argc, argv);
    Window();
    return 0;
}
