#pragma once
// Whether a module is online, from its own answers: online at its first answer (good or
// bad: something answered), offline when it misses twice in a row, or at once when it
// never answered or its line is gone. One missed read alone is a glitch on a busy line,
// not a module gone. Pure.

#include <optional>

class ModuleAvailability {
public:
    static constexpr int kMissesOffline = 2;

    // A read ended, answered or not; the new availability when it changed.
    std::optional<bool> Read(bool answered);
    // The line is gone: offline, when it was not.
    std::optional<bool> LineDown();
    // Nothing known yet, or the last availability told.
    std::optional<bool> Known() const { return m_online; }

private:
    std::optional<bool> Set(bool online);

    std::optional<bool> m_online;
    int m_misses = 0;
};
