// The module search on a line paced like a real one (ktq-sim --line-time, half duplex),
// printed as "name<TAB>value<TAB>note" rows: what an address without a module costs at
// 1200, 9600 and 115200 beside its floor (the request on the wire and the frame-end
// silence), a module 50 ms slow to answer found at address 200, a full search beside
// the sum of its probes' floors, and the time to find a module at its factory setting.

#include "qtline/SearchSession.h"
#include "serial/Endpoint.h"
#include "SimProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

double Seconds(std::chrono::microseconds us)
{
    return static_cast<double>(us.count()) / 1e6;
}

// Narrows a search to one pass over the addresses at a single setting. `baud` and `parity` are
// list positions, not a rate or a word, and serve directly as subscripts: 3 and 1 mean 9600 Even.
ModuleSearch::Options OneSetting(int baud, int parity, int last)
{
    ModuleSearch::Options o;
    o.bauds.fill(false);
    o.bauds[static_cast<std::size_t>(baud)] = true;
    o.parities = {false, false, false};
    o.parities[static_cast<std::size_t>(parity)] = true;
    o.lastAddress = static_cast<std::uint8_t>(last);
    o.currentBaud = baud;
    o.currentParity = parity;
    o.currentAddress = 0; // no likeliest place: every probe is the sweep's
    return o;
}

// Takes the cost of one probe from the spacing of the progress reports, not from the total time,
// so that neither the start-up nor the closing listen is counted. `last` only sets how many probes
// the mean is taken over.
void DeadAddress(int baud, int last)
{
    const std::uint32_t rate = ModuleSearch::BaudRate(baud);
    const std::string name = "search, dead address at " + std::to_string(rate);
    // The module is at another setting: every address of this one is dead.
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--line-time", "--baud", rate == 1200 ? "2400" : "1200"});
    if (sim.Path().empty()) {
        std::printf("%s\tFAILED\tthe simulator did not start\n", name.c_str());
        return;
    }
    SearchSession session;
    QEventLoop loop;
    QElapsedTimer clock;
    std::size_t done = 0, firstDone = 0;
    qint64 first = -1, lastAt = -1;
    QObject::connect(&session, &SearchSession::progressed, [&] {
        // The sweep's probes only: the listen at its end is no probe's cost.
        if (session.Search()->Done() == done)
            return;
        done = session.Search()->Done();
        lastAt = clock.nsecsElapsed();
        // The first report is just the baseline. Its time includes whatever happened since the
        // clock was started, so the probes done by then are left out of both the time and the
        // count.
        if (first < 0) {
            first = lastAt;
            firstDone = done;
        }
    });
    QObject::connect(&session, &SearchSession::finished, [&](const QString&) { loop.quit(); });
    clock.start();
    QString error;
    if (!session.Start(*Endpoint::Parse(sim.Path()).endpoint, OneSetting(baud, 1, last), error)) {
        std::printf("%s\tFAILED\t%s\n", name.c_str(), error.toUtf8().constData());
        return;
    }
    loop.exec();
    // Covers no report at all (0 and 0) as well as a single one. In both cases the division below
    // would have no intervals to divide by.
    if (done <= firstDone) {
        std::printf("%s\tFAILED\ttoo few probes\n", name.c_str());
        return;
    }
    // Nanoseconds to milliseconds, then per probe: a first report at 1 probe and a last at 40 that
    // lie 780 ms apart give 780 / 39 = 20.00 ms.
    const double each = static_cast<double>(lastAt - first) / 1e6 / static_cast<double>(done - firstDone);
    const double floor = static_cast<double>(ModuleSearch::ProbeFloor(baud).count()) / 1e3;
    std::printf("%s\t%.2f ms\tmean of %zu; floor %.2f ms (request + 3.5 characters)%s\n", name.c_str(), each,
                done - firstDone, floor, rate == 9600 ? "; goal <= 20 ms" : "");
}

// Unlike DeadAddress this measures from before Start to the find itself, so the result holds the
// start-up, the 199 silent addresses and the module's own 50 ms.
void SlowModuleAt200()
{
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--line-time", "--module", "address=200,delay=50"});
    if (sim.Path().empty()) {
        std::printf("search, 50 ms module at address 200\tFAILED\tthe simulator did not start\n");
        return;
    }
    SearchSession session;
    QEventLoop loop;
    QElapsedTimer clock;
    double found = -1;
    QObject::connect(&session, &SearchSession::found, [&](const ModuleSearch::Found& f) {
        if (f.at.address == 200)
            found = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        // Whatever was found ends the run, but only address 200 sets the time, so a find elsewhere
        // ends as FAILED. The loop is left through `finished` alone, so the bench relies on Cancel
        // leading to that signal.
        session.Cancel();
    });
    QObject::connect(&session, &SearchSession::finished, [&](const QString&) { loop.quit(); });
    clock.start();
    QString error;
    // When Start fails the loop is not entered, `found` is still -1, and the check below prints
    // the reason held in `error`.
    if (session.Start(*Endpoint::Parse(sim.Path()).endpoint, OneSetting(3, 1, ModuleSearch::kLastAddress), error))
        loop.exec();
    if (found < 0) {
        std::printf("search, 50 ms module at address 200\tFAILED\tnot found %s\n", error.toUtf8().constData());
        return;
    }
    // The floor covers addresses 1 to 199 and leaves out the module's answer. At a probe floor of
    // 20 ms, for example, it would be 199 * 20 = 3980 ms.
    const double floor = 199 * static_cast<double>(ModuleSearch::ProbeFloor(3).count()) / 1e3;
    std::printf("search, 50 ms module at address 200 (9600 Even sweep)\t%.0f ms\tfloor of the 199 dead "
                "addresses before it %.0f ms\n",
                found, floor);
}

// Nothing cancels this search: it runs to its own end with the default options, and the time and
// the probe count are read from it afterwards.
void FullSearch()
{
    // The one module sits where a full search looks last: 1200 baud, Odd, address 247.
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--line-time", "--module",
                                  "address=247,baud=1200,parity=odd"});
    if (sim.Path().empty()) {
        std::printf("search, full\tFAILED\tthe simulator did not start\n");
        return;
    }
    ModuleSearch::Options options;
    // Shortens the sweep for a quicker run. The floor is asked of the same search below, so the
    // ratio still compares the time with the probes of that run.
    if (const char* last = std::getenv("DALVEX_BENCH_SEARCH_LAST_ADDRESS"))
        options.lastAddress = static_cast<std::uint8_t>(std::atoi(last));
    SearchSession session;
    QEventLoop loop;
    QString status;
    QObject::connect(&session, &SearchSession::finished, [&](const QString& s) {
        status = s;
        loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    QString error;
    if (!session.Start(*Endpoint::Parse(sim.Path()).endpoint, options, error)) {
        std::printf("search, full\tFAILED\t%s\n", error.toUtf8().constData());
        return;
    }
    loop.exec();
    const double took = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    const ModuleSearch* search = session.Search();
    // The ratio is what the goal is set on: 130 s against a floor of 100 s prints 1.300, just
    // within it.
    const double floor = Seconds(search->FloorTotal());
    std::printf("search, full (%zu probes, ktq-sim --line-time)\t%.1f s\tfloor %.1f s, ratio %.3f; "
                "%zu found (%s); goal <= 1.3x the floor and <= 180 s\n",
                search->Done(), took, floor, took / floor, search->Results().size(),
                status.toUtf8().constData());
}

// Each round uses a new session against the same simulator and stops at the first find. The worst
// round is the figure printed, because the goal is a limit and not an average.
void FactorySetModule()
{
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--line-time"});
    if (sim.Path().empty()) {
        std::printf("search, factory-set module found\tFAILED\tthe simulator did not start\n");
        return;
    }
    // Both start beyond real times, so the first round replaces them. Finds at 400, 380 and 420 ms
    // leave 380 as the best and 420 as the worst.
    double best = 1e9, worst = 0;
    for (int run = 0; run < 5; ++run) {
        ModuleSearch::Options options;
        options.currentBaud = 0; // the port was left elsewhere: the factory setting comes second
        options.currentParity = 0;
        SearchSession session;
        QEventLoop loop;
        QElapsedTimer clock;
        double found = -1;
        QObject::connect(&session, &SearchSession::found, [&](const ModuleSearch::Found&) {
            found = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            session.Cancel();
        });
        QObject::connect(&session, &SearchSession::finished, [&](const QString&) { loop.quit(); });
        clock.start();
        QString error;
        if (!session.Start(*Endpoint::Parse(sim.Path()).endpoint, options, error))
            break;
        loop.exec();
        if (found < 0)
            break;
        best = std::min(best, found);
        worst = std::max(worst, found);
    }
    // Still 0 only when the first round brought no find, since a find puts a positive time here.
    if (worst == 0) {
        std::printf("search, factory-set module found\tFAILED\tnot found\n");
        return;
    }
    std::printf("search, factory-set module found\t%.0f ms\tworst of 5 (best %.0f ms); "
                "the port's own setting (1200 Node) is tried first; goal < 1 s\n",
                worst, best);
}

} // namespace

// The application object must come first, because the event loops in the functions below need it.
// The 1200 baud row stops at address 40, as a character there takes eight times as long as at
// 9600. Setting the skip variable to anything, even to nothing, leaves out the full search. A
// failure shows only as a FAILED row: the exit code is 0 either way.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    FactorySetModule();
    DeadAddress(0, 40);
    DeadAddress(3, ModuleSearch::kLastAddress);
    DeadAddress(7, ModuleSearch::kLastAddress);
    SlowModuleAt200();
    if (!std::getenv("DALVEX_BENCH_SEARCH_SKIP_FULL"))
        FullSearch();
    return 0;
}
