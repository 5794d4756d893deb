#pragma once
// Waiting while the window takes its events, so its timers and queued
// notifications run meanwhile.

#include "Pty.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <cstdint>
#include <functional>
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

// What the window wrote to the line, until `count` bytes or `ms`, its events taken meanwhile.
inline std::vector<std::uint8_t> Collect(const Pty& pty, std::size_t count, int ms)
{
    std::vector<std::uint8_t> got;
    WaitUntil(
        [&] {
            const std::vector<std::uint8_t> more = pty.Read(count - got.size(), 0);
            got.insert(got.end(), more.begin(), more.end());
            return got.size() >= count;
        },
        ms);
    return got;
}
