#pragma once
// For the life of the object, every reply deadline and first-byte limit is this
// much longer: a test that is not about a deadline then waits for the reply it
// provoked, however late a loaded machine lets the other side (a simulator
// process, the test's own pseudo-terminal writes) answer. Kept well under the
// main window's polling period, so that a silent module still ends its request
// before the next one starts.

#include "serial/CThreadCom.h"

#include <chrono>

class DeadlineSlack {
public:
    explicit DeadlineSlack(std::chrono::milliseconds slack = std::chrono::milliseconds(500))
    {
        CThreadCom::SetDeadlineSlackForTests(slack);
    }
    ~DeadlineSlack() { CThreadCom::SetDeadlineSlackForTests(std::chrono::milliseconds(0)); }
    DeadlineSlack(const DeadlineSlack&) = delete;
    DeadlineSlack& operator=(const DeadlineSlack&) = delete;
};
