/*
 * Gives the system clock's time since its epoch in whole milliseconds.
 */
#include "modbus/WallClock.h"

#include <chrono>

std::int64_t WallClock::NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}
