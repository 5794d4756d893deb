/*
 * Turns answers and misses into an online flag, giving a value back when the flag changes.
 */
#include "bridge/ModuleAvailability.h"

std::optional<bool> ModuleAvailability::Set(bool online)
{
    if (m_online == online)
        return std::nullopt;
    m_online = online;
    return online;
}

std::optional<bool> ModuleAvailability::Read(bool answered)
{
    if (answered) {
        m_misses = 0;
        return Set(true);
    }
    ++m_misses;
    // An empty m_online means nothing known yet, so one miss is enough.
    if (!m_online || m_misses >= kMissesOffline)
        return Set(false);
    return std::nullopt;
}

std::optional<bool> ModuleAvailability::LineDown()
{
    m_misses = kMissesOffline;
    return Set(false);
}
