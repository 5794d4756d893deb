#pragma once
// The time stamps readings and records carry: milliseconds since 1970 (UTC), the form
// the JSON outputs and the CSV records give. One clock, so every program stamps alike.

#include <cstdint>

class WallClock {
public:
    static std::int64_t NowMs();
};
