// The multi-module window polling ktq-sim on a line paced like a real one
// (--line-time), printed as "name<TAB>value<TAB>note" rows: the achieved period
// beside its floor (a second, or the reads' wire times when they need longer),
// and the processor use of the window's process while it polls 32 modules.
//
// `monitor_bench --show SECONDS` instead shows the window polling a small panel,
// for a look or a screenshot.

#include "module/PollSchedule.h"
#include "monitor/CMonitorDlg.h"
#include "ProcessStats.h"
#include "qtline/MonitorSession.h"
#include "SimProcess.h"
#include "TempDir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kEven = 1;

int BaudIndex(std::uint32_t baud)
{
    return baud == 9600 ? 3 : 7;
}

int EnvOr(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

std::vector<std::string> SimArgs(int modules, std::uint32_t baud, bool lineTime = true)
{
    std::vector<std::string> args = {"--no-publish", "--baud", std::to_string(baud)};
    if (lineTime)
        args.push_back("--line-time");
    for (int a = 1; a <= modules; ++a) {
        args.push_back("--module");
        args.push_back("address=" + std::to_string(a) + ",baud=" + std::to_string(baud) + ",values=wave");
    }
    return args;
}

std::vector<WatchedModule> Modules(int count)
{
    std::vector<WatchedModule> modules;
    for (int a = 1; a <= count; ++a)
        modules.push_back({static_cast<std::uint8_t>(a), 0, "bench " + std::to_string(a)});
    return modules;
}

void RunFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The monitor polling `modules` modules of the simulator `sim`, its list kept in
// `dir`; null, with the row's failure printed, when polling did not start.
std::unique_ptr<CMonitorDlg> StartedMonitor(const std::string& name, const SimProcess& sim, const TempDir& dir,
                                            int modules, std::uint32_t baud,
                                            const std::function<void(CMonitorDlg&)>& beforeStart)
{
    if (sim.Path().empty()) {
        std::printf("%s\tFAILED\tthe simulator did not start\n", name.c_str());
        return nullptr;
    }
    auto dlg = std::make_unique<CMonitorDlg>(nullptr, QString::fromStdString(dir.Path() + "/modules.conf"));
    dlg->AddModules(Modules(modules));
    dlg->SetPort(sim.Path(), BaudIndex(baud), kEven);
    dlg->show();
    if (beforeStart)
        beforeStart(*dlg);
    dlg->StartPolling();
    if (!dlg->Polling()) {
        std::printf("%s\tFAILED\t%s\n", name.c_str(), dlg->Status().toUtf8().constData());
        return nullptr;
    }
    return dlg;
}

void Period(int modules, std::uint32_t baud, int rounds)
{
    const std::string name = "monitor, " + std::to_string(modules) + " module" + (modules > 1 ? "s" : "") +
                             " at " + std::to_string(baud) + ", period";
    SimProcess sim(KTQ_SIM_PATH, SimArgs(modules, baud));
    const TempDir dir("dalvex-monitor-bench");
    // Round starts; the first round is planned from the nominal turnaround and
    // the first period is not counted.
    QElapsedTimer clock;
    std::vector<double> starts;
    QEventLoop loop;
    const auto dlgPtr = StartedMonitor(name, sim, dir, modules, baud, [&](CMonitorDlg& dlg) {
        QObject::connect(&dlg.Session(), &MonitorSession::roundStarted, [&] {
            starts.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e9);
            if (starts.size() >= static_cast<std::size_t>(rounds) + 2)
                loop.quit();
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        clock.start();
    });
    if (!dlgPtr)
        return;
    CMonitorDlg& dlg = *dlgPtr;
    loop.exec();
    dlg.StopPolling();
    if (starts.size() < static_cast<std::size_t>(rounds) + 2) {
        std::printf("%s\tFAILED\tonly %zu rounds in a minute\n", name.c_str(), starts.size());
        return;
    }
    const double achieved = (starts.back() - starts[1]) / rounds;
    const double wire = static_cast<double>(PollSchedule::ReadFloor(baud).count()) / 1e6;
    const double floor = std::max(static_cast<double>(PollSchedule::kMinPeriod.count()) / 1e6, modules * wire);
    const LineStatistics& line = dlg.Session().LineStats();
    const auto failed = line.noReply + line.crcErrors + line.wrongAddress + line.exceptions + line.otherBad;
    std::printf("%s\t%.3f s\tfloor %.3f s (1 s, or %d x %.1f ms on the wire), ratio %.3f, goal <= 1.1; "
                "mean of %d rounds, %llu reads, %llu failed\n",
                name.c_str(), achieved, floor, modules, wire * 1000, achieved / floor, rounds,
                static_cast<unsigned long long>(line.requests), static_cast<unsigned long long>(failed));
}

// Processor time of one thread of this process (its task's utime + stime), seconds.
double ThreadCpuSeconds(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold spaces: the fields are counted after it.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        else if (i == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// `lineTime`: the simulator hands each byte over when it would have crossed the
// line, so the serial worker wakes once a byte; without it a reply comes whole, as
// a USB adapter hands over a short packet.
void ProcessorUse(int modules, std::uint32_t baud, bool lineTime, int seconds)
{
    const std::string name = "monitor, processor use polling " + std::to_string(modules) + " modules at " +
                             std::to_string(baud) + (lineTime ? ", a byte at a time" : ", replies whole");
    SimProcess sim(KTQ_SIM_PATH, SimArgs(modules, baud, lineTime));
    const TempDir dir("dalvex-monitor-bench");
    const auto dlgPtr = StartedMonitor(name, sim, dir, modules, baud, nullptr);
    if (!dlgPtr)
        return;
    CMonitorDlg& dlg = *dlgPtr;
    RunFor(2000); // past the first round and the table's first layout
    const double cpu0 = ProcessCpuSeconds();
    const double window0 = ThreadCpuSeconds(::getpid());
    const auto reads0 = dlg.Session().LineStats().requests;
    QElapsedTimer clock;
    clock.start();
    RunFor(seconds * 1000);
    const double wall = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    const double cpu = ProcessCpuSeconds() - cpu0;
    const double window = ThreadCpuSeconds(::getpid()) - window0;
    const auto reads = dlg.Session().LineStats().requests - reads0;
    dlg.StopPolling();
    std::printf("%s\t%.2f %% of one core\t%d s, whole process: window thread %.2f %%, serial worker and "
                "the rest %.2f %%; %.1f reads a second; goal < 1 %%\n",
                name.c_str(), 100.0 * cpu / wall, seconds, 100.0 * window / wall,
                100.0 * (cpu - window) / wall, static_cast<double>(reads) / wall);
}

int Show(int seconds)
{
    SimProcess sim(KTQ_SIM_PATH,
                   {"--no-publish", "--module", "address=1,type=8I,values=wave", "--module",
                    "address=2,type=8I,values=4.012,7.5,12,19.998,4,4,8.25,20", "--module",
                    "address=3,type=4V4I,values=wave", "--module", "address=5,fault=silent", "--module",
                    "address=6,type=8V,values=wave", "--module", "address=7,fault=bad-crc"});
    if (sim.Path().empty())
        return 1;
    const TempDir dir("dalvex-monitor-show");
    CMonitorDlg dlg(nullptr, QString::fromStdString(dir.Path() + "/modules.conf"));
    dlg.AddModules({{1, 0, "柜A-1 进线"}, {2, 0, "柜A-2 出线"}, {3, 2, "泵房 1"}, {5, 0, "泵房 2"},
                    {6, 1, "柜B-1"}, {7, 0, "柜B-2"}});
    dlg.SetPort(sim.Path(), 3, kEven);
    dlg.setWindowTitle(QStringLiteral("多模块监视 - ttyUSB0"));
    dlg.show();
    dlg.StartPolling();
    RunFor(seconds * 1000);
    dlg.StopPolling();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc == 3 && std::string(argv[1]) == "--show")
        return Show(std::atoi(argv[2]));
    const int rounds = EnvOr("DALVEX_BENCH_MONITOR_ROUNDS", 3);
    for (std::uint32_t baud : {9600u, 115200u})
        for (int modules : {1, 8, 32})
            Period(modules, baud, rounds);
    const int seconds = EnvOr("DALVEX_BENCH_MONITOR_SECONDS", 10);
    ProcessorUse(32, 115200, true, seconds);
    ProcessorUse(32, 115200, false, seconds);
    return 0;
}
