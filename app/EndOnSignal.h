#pragma once
// SIGINT, SIGTERM and SIGHUP end the program as the main window's close box does, so
// that an open port is closed and its line settings restored rather than left to the
// kernel: also while a modal box (About, a message box, a file dialog) runs an event
// loop of its own. The handlers are in place while the object lives.

#include <QObject>

class QSocketNotifier;

class EndOnSignal : public QObject {
public:
    EndOnSignal();
    ~EndOnSignal() override;

private:
    static void Handler(int signal);
    // On the main thread: closes every box, then ends the main window.
    static void EndAll();

    QSocketNotifier* m_notifier = nullptr;
};
