// The module search on a line paced like a real one (ktq-sim --line-time), printed as
// "name<TAB>value<TAB>note" rows: a full search beside its physical floor (every
// probe's request on the wire plus its wait for a first byte), and the time to find
// a module at its factory setting.

#include "SearchSession.h"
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
    if (!session.Start(sim.Path(), options, error)) {
        std::printf("search, full\tFAILED\t%s\n", error.toUtf8().constData());
        return;
    }
    loop.exec();
    const double took = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    const ModuleSearch* search = session.Search();
    const double floor = Seconds(search->FloorTotal());
    std::printf("search, full (%zu probes, ktq-sim --line-time)\t%.1f s\tfloor %.1f s, ratio %.3f; "
                "%zu found (%s)\n",
                search->Done(), took, floor, took / floor, search->Results().size(),
                status.toUtf8().constData());
}

void FactorySetModule()
{
    SimProcess sim(KTQ_SIM_PATH, {"--no-publish", "--line-time"});
    if (sim.Path().empty()) {
        std::printf("search, factory-set module found\tFAILED\tthe simulator did not start\n");
        return;
    }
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
        if (!session.Start(sim.Path(), options, error))
            break;
        loop.exec();
        if (found < 0)
            break;
        best = std::min(best, found);
        worst = std::max(worst, found);
    }
    if (worst == 0) {
        std::printf("search, factory-set module found\tFAILED\tnot found\n");
        return;
    }
    std::printf("search, factory-set module found\t%.0f ms\tworst of 5 (best %.0f ms); "
                "the port's own setting (1200 Node) is tried first; goal < 1 s\n",
                worst, best);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    FactorySetModule();
    FullSearch();
    return 0;
}
