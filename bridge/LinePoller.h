#pragma once
// One line polled on a thread of its own: its modules in turn, at the line's period
// (the line layer's poll loop: a late reply is told as its own module's), each read's
// outcome handed on; a line that will not open or
// vanishes is told once and reopened every few seconds. This file pair is the bridge's
// only use of the line layer.

#include "bridge/BridgeConfig.h"
#include "module/ReadOutcome.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

class LinePoller {
public:
    static constexpr std::chrono::seconds kReopen{3};

    struct Events {
        // A read of line.modules[module] ended (wall-clock time in ms; `asked`), or its late
        // reply came while another module was asked.
        std::function<void(std::size_t module, std::int64_t timeMs, const ReadOutcome& outcome, bool asked)> read;
        // The line would not open or vanished (why, in words); once a spell.
        std::function<void(const std::string& why)> down;
        // The line is open (again).
        std::function<void()> up;
    };

    // `interrupt`: readable once the poller is to stop; not read here.
    LinePoller(const BridgeLine& line, int interrupt, Events events);
    ~LinePoller();
    LinePoller(const LinePoller&) = delete;
    LinePoller& operator=(const LinePoller&) = delete;

    void Start();
    // Waits for the thread to end (after the interrupt); the port is closed then.
    void Join();

private:
    void Run();

    const BridgeLine& m_line;
    int m_interrupt;
    Events m_events;
    std::thread m_thread;
};
