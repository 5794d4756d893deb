// One read of the eight inputs from a shell: `dalvex-cli read` as a whole process (start,
// open, request, reply, values printed, exit) beside `mbpoll -1` reading the same registers
// of the same simulator, taken in turns in one run so both meet the same machine.

#include "SimProcess.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Stats {
    double median = 0, p99 = 0;
};

// Sorts its own copy and picks by index. The median is the upper middle one: of 40 values, index
// 20, the 21st smallest. The 99th percentile is index 40 * 99 / 100 = 39, so at 40 runs it is the
// slowest run. The list must not be empty; main returns before calling this with one that is.
Stats Summarise(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)]};
}

// Runs `args` to its end; the time from start to exit when it succeeded and printed `seen`.
bool Time(const std::vector<std::string>& args, const char* seen, double& ms)
{
    int out[2];
    if (::pipe(out) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // These pointers lead into the strings of `args`, which outlive the spawn; posix_spawn wants
    // non-const pointers, hence the cast, and a null at the end.
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = -1;
    // There is no PATH search here, so args[0] must be a path to the program. An error comes back
    // as the return value, and then neither the read loop nor waitpid runs.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[1024];
    // Reading until end of file works because the parent's write end is already closed. Draining
    // before waitpid also keeps a child with much output from blocking on a full pipe.
    for (ssize_t n; spawned == 0 && (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid)
        return false;
    // The clock stops after waitpid, so the process's exit is in the figure. `ms` is set even when
    // the check below fails; callers use it on true alone.
    ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && text.find(seen) != std::string::npos;
}

} // namespace

int main()
{
    // The first value, 4.5, is what the "AI0  4.5 mA" check below looks for.
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--values", "4.5,1,2,3,4,5,6,7"});
    if (sim.Path().empty()) {
        std::printf("dalvex-cli read\tFAILED\tno simulator\n");
        return 0;
    }
    const char* mbpoll = "/usr/bin/mbpoll"; // Debian's package
    const bool haveMbpoll = ::access(mbpoll, X_OK) == 0;
    std::vector<double> ours, theirs;
    int oursFailed = 0, theirsFailed = 0;
    constexpr int kRuns = 40;
    for (int k = 0; k < kRuns; ++k) {
        double ms = 0;
        if (Time({DALVEX_CLI_PATH, "read", sim.Path()}, "AI0  4.5 mA", ms))
            ours.push_back(ms);
        else
            ++oursFailed;
        if (!haveMbpoll)
            continue;
        // Eight floats of two registers each: the same sixteen registers.
        if (Time({mbpoll, "-m", "rtu", "-a", "1", "-b", "9600", "-P", "even", "-t", "3:float", "-B", "-r", "1", "-c",
                  "8", "-1", sim.Path()},
                 "[1]:", ms))
            theirs.push_back(ms);
        else
            ++theirsFailed;
    }
    if (ours.empty()) {
        std::printf("dalvex-cli read, whole process\tFAILED\tno values printed\n");
        return 0;
    }
    const Stats a = Summarise(ours);
    std::printf("dalvex-cli read, whole process (ktq-sim)\t%.1f ms median\tp99 %.1f ms, %zu runs (%d failed): "
                "start to exit, values printed\n",
                a.median, a.p99, ours.size(), oursFailed);
    // Without mbpoll the loop skips its turn before counting, so this row then says 0 failed.
    if (theirs.empty()) {
        std::printf("mbpoll -1, same simulator\tFAILED\tmbpoll missing or no reply (%d failed)\n", theirsFailed);
        return 0;
    }
    const Stats b = Summarise(theirs);
    std::printf("mbpoll -1, same simulator, same run\t%.1f ms median\tp99 %.1f ms, %zu runs (%d failed)\n", b.median,
                b.p99, theirs.size(), theirsFailed);
    // Below 1 dalvex-cli is the quicker: 5 ms against 10 ms gives 0.50.
    std::printf("dalvex-cli read vs mbpoll -1\tratio %.2f\tmedians, taken in turns; goal <= 1.0\n",
                a.median / b.median);
    return 0;
}
