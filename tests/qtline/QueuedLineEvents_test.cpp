// A worker's events reach a window on the window's thread, in order, without the worker
// waiting; once the link is cut nothing more arrives, not even what was already queued.

#include "qtline/QueuedLineEvents.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <thread>
#include <vector>

namespace {

TEST(QueuedLineEvents, EventsArriveOnTheReceiversThreadInOrderAndStopAtDetach)
{
    QObject receiver;
    std::vector<std::size_t> kinds;
    std::vector<QThread*> threads;
    auto events = std::make_shared<QueuedLineEvents>(&receiver, [&](LineEvent e) {
        kinds.push_back(e.index());
        threads.push_back(QThread::currentThread());
    });

    // From another thread, as the worker delivers: it never waits for the receiver.
    std::thread worker([&] {
        EXPECT_TRUE(events->Deliver(LineSent{{1, 2}}));
        EXPECT_TRUE(events->Deliver(LineReply{{1, 4}, {1, 4}, std::chrono::microseconds(10)}));
        EXPECT_TRUE(events->Deliver(LineNoReply{}));
    });
    worker.join();
    EXPECT_TRUE(kinds.empty()) << "queued, not run on the worker's thread";
    QCoreApplication::processEvents();
    EXPECT_EQ(kinds, (std::vector<std::size_t>{0, 1, 3}));
    for (QThread* t : threads)
        EXPECT_EQ(t, receiver.thread());

    // Queued, then cut: a port reopened meanwhile never hears the old port's words.
    EXPECT_TRUE(events->Deliver(LineStray{{9}}));
    events->Detach();
    EXPECT_FALSE(events->Deliver(LineGone{})) << "a frame written now is not told as sent";
    QCoreApplication::processEvents();
    EXPECT_EQ(kinds.size(), 3u);
}

TEST(QueuedLineEvents, APollerIsNotToldOfWrittenFrames)
{
    QObject receiver;
    int handled = 0;
    QueuedLineEvents events(&receiver, [&](LineEvent) { ++handled; }, false);
    EXPECT_TRUE(events.Deliver(LineSent{{1}})) << "written, though not handed over";
    QCoreApplication::processEvents();
    EXPECT_EQ(handled, 0);
}

} // namespace
