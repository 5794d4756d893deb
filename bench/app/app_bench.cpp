// User-facing times of the window, printed as "name<TAB>value<TAB>note" rows:
// process start to the window shown (the real binary, offscreen), a click on
// "查询从机" to the values in the boxes, with the simulator on a pseudo-terminal,
// and a click to the no-reply status when nothing answers, beside its deadline.

#include "app/CDalvexApp.h"
#include "app/CDalvexDlg.h"
#include "modbus/RtuTiming.h"
#include "module/KtqModule.h"
#include "Pty.h"
#include "res/DialogTemplates.h"
#include "SimProcess.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Stats {
    double median, p99;
};

// Sorts its own copy and picks by rank, without interpolating. For 15 values the median is index 7
// (7.5 cut down) and p99 is index 14 (14.85 cut down), the slowest run; for 100 values they are
// indexes 50 and 99. The list must not be empty, since size() - 1 would wrap; callers check or
// return first.
Stats Summarise(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const auto at = [&](double q) {
        return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
    };
    return {at(0.5), at(0.99)};
}

// Starts a program with its stdout on a pipe; the read end is returned in `out`.
pid_t Spawn(const std::vector<std::string>& argv, FILE*& out, bool exitAfterShown)
{
    int fds[2];
    // On failure `out` is left as it was, so callers set it to null beforehand and test it before
    // reading.
    if (::pipe(fds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        // Set in the child only, so neither this process nor later children inherit it.
        if (exitAfterShown)
            ::setenv("DALVEX_EXIT_AFTER_SHOWN", "1", 1);
        if (const int devNull = ::open("/dev/null", O_WRONLY); devNull >= 0)
            ::dup2(devNull, 2); // keep the table clean
        // The pointers borrow from `argv`, which stays alive in the child until execv replaces the
        // process image.
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the arguments by this null.
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent's write end had to be closed first: while it stayed open, fgets would never see
    // end of file after the child exits.
    out = ::fdopen(fds[0], "r");
    return pid;
}

void StartUp()
{
    constexpr int kRuns = 15;
    std::vector<double> times;
    for (int k = 0; k < kRuns; ++k) {
        FILE* out = nullptr;
        // Taken before the fork, so process creation and program loading count as start-up.
        const auto start = Clock::now();
        const pid_t pid = Spawn({DALVEX_PATH}, out, true);
        char line[128] = {};
        // Blocks until the child prints a line or closes its stdout; the line only has to begin
        // with "shown".
        const bool shown = out && std::fgets(line, sizeof line, out) && std::string(line).rfind("shown", 0) == 0;
        // Taken before waitpid, so the time the program needs to exit is left out.
        const auto end = Clock::now();
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (out)
            std::fclose(out);
        // One failed run gives up the whole row rather than summarising fewer runs.
        if (!shown) {
            std::printf("app start-up to window shown\tFAILED\tno \"shown\" line\n");
            return;
        }
        times.push_back(Ms(end - start));
    }
    const Stats s = Summarise(times);
    std::printf("app start-up to window shown (offscreen)\t%.1f ms median\tp99 %.1f ms, %d runs\n", s.median,
                s.p99, kRuns);
}

void ClickToValues()
{
    // The first value, 4, is what the click loop below looks for in the AI0 box.
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--values", "4,20,12.345,4.024,9.999,0,0,0"});
    const std::string path = sim.Path();
    if (path.empty()) {
        std::printf("app click to values\tFAILED\tthe simulator did not start\n");
        return;
    }

    // Declared outside the block so that the times outlive the dialog, which is destroyed before
    // mbpoll opens the same port.
    std::vector<double> times;
    {
        CDalvexDlg dlg;
        dlg.Create();
        dlg.show();
        dlg.m_comboPort.SetWindowText(QString::fromStdString(path));
        // The same handler opens and closes: this call opens the port, and the one after the loop
        // closes it.
        dlg.OnBnClickedOpenPort();
        if (!g_bComOpen) {
            std::printf("app click to values\tFAILED\tcould not open %s\n", path.c_str());
        } else {
            auto* query = qobject_cast<QAbstractButton*>(dlg.GetDlgItem(IDC_QUERY_SLAVE));
            auto* clear = qobject_cast<QAbstractButton*>(dlg.GetDlgItem(IDC_CLEAR_DATA));
            constexpr int kRuns = 100;
            for (int k = 0; k < kRuns; ++k) {
                // Empties the boxes before the clock starts; a "4" left by the previous click
                // would end the wait at once.
                clear->click();
                const auto start = Clock::now();
                query->click();
                // This thread also runs the dialog, so it must keep processing events for the
                // reply to be shown; two seconds bound the wait.
                while (dlg.GetDlgItemText(IDC_AI0) != QStringLiteral("4") &&
                       Clock::now() - start < std::chrono::seconds(2))
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                // The wait ends on the value or on the time limit, so the text is tested again. A
                // timeout stops the clicking but keeps the times already taken.
                if (dlg.GetDlgItemText(IDC_AI0) != QStringLiteral("4"))
                    break;
                times.push_back(Ms(Clock::now() - start));
            }
            dlg.OnBnClickedOpenPort();
        }
    }
    // The same read by a standard tool on the same simulator, once the window has
    // let the port go: a whole mbpoll run per read, as a technician would type it.
    std::vector<double> mbpollTimes;
    int mbpollFailed = 0;
    const char* mbpoll = "/usr/bin/mbpoll"; // Debian's package
    // Without the tool the loop is skipped, and the row below reports a failure with a count of 0.
    if (::access(mbpoll, X_OK) == 0) {
        for (int k = 0; k < 30; ++k) {
            FILE* out = nullptr;
            const auto start = Clock::now();
            const pid_t pid = Spawn({mbpoll, "-m", "rtu", "-a", "1", "-b", "9600", "-P",
                                     "even", "-t", "3:float", "-B", "-r", "1", "-c", "8", "-1", path},
                                    out, false);
            char line[256];
            bool valueSeen = false;
            // Reads on to end of file even after the value is seen, so the tool can finish writing
            // and exit normally.
            while (out && std::fgets(line, sizeof line, out))
                valueSeen = valueSeen || std::strncmp(line, "[1]:", 4) == 0;
            int status = 0;
            ::waitpid(pid, &status, 0);
            // Taken after waitpid, unlike in StartUp(), because the whole run up to exit is being
            // measured.
            const auto end = Clock::now();
            if (out)
                std::fclose(out);
            // A run counts only with a normal exit, status 0 and a line for the first value;
            // otherwise it adds to the failures and not to the times.
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && valueSeen)
                mbpollTimes.push_back(Ms(end - start));
            else
                ++mbpollFailed;
        }
    }
    sim.Stop();
    if (times.empty()) {
        std::printf("app click to values\tFAILED\tno reply shown\n");
        return;
    }
    const Stats s = Summarise(times);
    // The line time in the note: 45 bytes of 11 bits each (start, 8 data, parity, stop) are 495
    // bits, about 51.6 ms at 9600 baud.
    std::printf("app click to values (ktq-sim on a pty)\t%.1f ms median\tp99 %.1f ms, %zu clicks; "
                "a pty has no line time (8 + 37 bytes at 9600 8E1 would add ~52 ms)\n",
                s.median, s.p99, times.size());
    if (mbpollTimes.empty()) {
        std::printf("mbpoll read, same simulator\tFAILED\tmbpoll missing or no reply (%d failed)\n",
                    mbpollFailed);
        return;
    }
    const Stats m = Summarise(mbpollTimes);
    std::printf("mbpoll read, same simulator\t%.1f ms median\tp99 %.1f ms, %zu runs (%d failed): "
                "one mbpoll -1 run per read, start to exit\n",
                m.median, m.p99, mbpollTimes.size(), mbpollFailed);
}

// A module that never answers: a pseudo-terminal nobody reads from.
void QueryToNoReply(int baudIndex, std::uint32_t baud)
{
    // Declared before the dialog, so it is destroyed after it and outlasts the open port.
    Pty pty;
    CDalvexDlg dlg;
    dlg.Create();
    dlg.show();
    // The index sets the speed the port opens with, while `baud` only feeds the printed text and
    // the deadline; the two must name the same rate.
    dlg.m_comboBaud.SetCurSel(baudIndex);
    dlg.m_comboPort.SetWindowText(QString::fromStdString(pty.path));
    dlg.OnBnClickedOpenPort();
    if (!g_bComOpen) {
        std::printf("app query to no-reply status, %u\tFAILED\tcould not open %s\n", baud,
                    pty.path.c_str());
        return;
    }
    auto* query = qobject_cast<QAbstractButton*>(dlg.GetDlgItem(IDC_QUERY_SLAVE));
    std::vector<double> times;
    constexpr int kRuns = 20;
    for (int k = 0; k < kRuns; ++k) {
        const auto start = Clock::now();
        query->click();
        // Only the beginning of the status is compared, so whatever follows these words does not
        // matter.
        while (!dlg.m_editStatus.GetWindowText().startsWith(QStringLiteral("从机无应答")) &&
               Clock::now() - start < std::chrono::seconds(2))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (!dlg.m_editStatus.GetWindowText().startsWith(QStringLiteral("从机无应答")))
            break;
        times.push_back(Ms(Clock::now() - start));
        pty.Drain();
    }
    // Also reached after a timeout, so the port is closed before the dialog goes.
    dlg.OnBnClickedOpenPort();
    if (times.empty()) {
        std::printf("app query to no-reply status, %u\tFAILED\tno status\n", baud);
        return;
    }
    const Stats s = Summarise(times);
    // Dividing by 1000.0 keeps the fraction: a count of 1500 becomes 1.5 ms.
    const double deadline =
        static_cast<double>(RtuTiming::ReplyDeadline(baud, KtqModule::kReadRequestLength,
                                                     KtqModule::kReadReplyLength,
                                                     KtqModule::kTurnaround)
                                .count()) /
        1000.0;
    std::printf("app query to no-reply status, %u baud\t%.1f ms median\tp99 %.1f ms, %zu clicks; "
                "computed deadline %.1f ms\n",
                baud, s.median, s.p99, times.size(), deadline);
}

} // namespace

int main(int argc, char** argv)
{
    // Runs before QApplication exists, as it only spawns processes; the calls after it create
    // widgets, which need one.
    StartUp();
    QApplication app(argc, argv);
    ClickToValues();
    // The first argument is a position in the dialog's baud list, so reordering that list means
    // changing these calls.
    QueryToNoReply(3, 9600);
    QueryToNoReply(7, 115200);
    // Failures show only as FAILED rows; the exit status stays 0.
    return 0;
}
