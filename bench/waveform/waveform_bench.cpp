// Full redraws of the trend at the 'all' range over a day of history, into an offscreen
// image the size of a typical plot. Prints the medians and 99th percentiles in ms.
#include "trend/CSampleHistory.h"
#include "trend/CTrendPlot.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

struct Stats {
    double median, p99;
};

// CPU time of the whole process (painter helper threads included): what a redraw costs
// when the machine is busy with other work and wall time says more about the scheduler.
double CpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

Stats Summarise(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) {
        return ms[std::min(ms.size() - 1, static_cast<std::size_t>(std::ceil(q * ms.size())) - 1)];
    };
    return {at(0.5), at(0.99)};
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);

    // A day at one sample per second: slow waves with noise, a failed reply now and then,
    // and a ten-minute stretch without replies.
    CSampleHistory history;
    const qint64 start = 1'797'300'000'000;
    unsigned seed = 1;
    auto noise = [&] {
        seed = seed * 1103515245u + 12345u;
        return ((seed >> 16) & 0x7FFF) / 32768.0 - 0.5;
    };
    for (int i = 0; i < 86'400; ++i) {
        const qint64 t = start + qint64{i} * 1000;
        if (i >= 40'000 && i < 40'600)
            continue;
        if (i % 997 == 0) {
            history.AppendGap(t);
            continue;
        }
        std::array<double, 8> v;
        for (int ch = 0; ch < 8; ++ch)
            v[static_cast<std::size_t>(ch)] =
                std::trunc((12 + 8 * std::sin(i / (900.0 + ch * 300)) + noise() * 0.2) * 1000) / 1000;
        history.Append(t, v);
    }

    CTrendPlot plot(&history);
    plot.SetRange(CTrendPlot::All);
    plot.SetModuleType(2); // two axes: the most work per frame
    plot.resize(1000, 400);
    QImage image(1000, 400, QImage::Format_RGB32);

    constexpr int kRuns = 50;
    // Each full redraw follows a new sample, as in a live view, so the decimation is redone.
    std::vector<double> redraw, redrawCpu, cached, decimate;
    qint64 next = history.TimeAt(history.Size() - 1);
    for (int r = 0; r < kRuns + 3; ++r) {
        next += 1000;
        history.Append(next, {12, 12, 12, 12, 12, 12, 12, 12});
        QElapsedTimer timer;
        const double cpu0 = CpuMs();
        timer.start();
        QPainter p(&image);
        plot.Paint(p, image.rect());
        p.end();
        const double ms = timer.nsecsElapsed() / 1e6;
        if (r >= 3) { // the first frames warm fonts and caches
            redraw.push_back(ms);
            redrawCpu.push_back(CpuMs() - cpu0);
        }
    }
    // Redraws with no new sample (the mouse crosshair moving) reuse the decimation.
    for (int r = 0; r < kRuns; ++r) {
        QElapsedTimer timer;
        timer.start();
        QPainter p(&image);
        plot.Paint(p, image.rect());
        p.end();
        cached.push_back(timer.nsecsElapsed() / 1e6);
    }
    CSampleHistory::Decimated dec;
    for (int r = 0; r < kRuns; ++r) {
        QElapsedTimer timer;
        timer.start();
        history.Decimate(history.TimeAt(0), history.TimeAt(history.Size() - 1), 1000, 0xFF,
                         CTrendPlot::kJoinLimitMs, dec);
        decimate.push_back(timer.nsecsElapsed() / 1e6);
    }
    if (argc > 1)
        image.save(QString::fromLocal8Bit(argv[1]));

    const Stats a = Summarise(redraw), c = Summarise(redrawCpu), b = Summarise(decimate),
                e = Summarise(cached);
    std::printf("redraw %.2f %.2f\nredraw-cpu %.2f %.2f\ncached %.2f %.2f\ndecimate %.2f %.2f\n"
                "samples %zu\n",
                a.median, a.p99, c.median, c.p99, e.median, e.p99, b.median, b.p99, history.Size());
    return 0;
}
