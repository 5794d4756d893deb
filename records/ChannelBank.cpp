/*
 * Turns a module's good reads into tagged engineering values: SetMap builds one watch per mapped
 * channel, and Take runs each value through its watch, which lives on between reads.
 */
#include "records/ChannelBank.h"

void ChannelBank::SetMap(ChannelMap map)
{
    m_map = std::move(map);
    m_watches.clear();
    for (const ChannelEntry& e : m_map.Entries())
        m_watches.emplace(std::pair{e.address, e.channel}, ChannelWatch(e.scale));
}

bool ChannelBank::Maps(std::uint8_t address) const
{
    // Keys sort by address, then channel, so the first key from {address, 0} on is this module's
    // if it has one.
    const auto it = m_watches.lower_bound({address, 0});
    return it != m_watches.end() && it->first.first == address;
}

MappedReadings ChannelBank::Take(std::uint8_t address, const std::array<double, 8>& values)
{
    MappedReadings out;
    for (std::size_t k = 0; k < values.size(); ++k) {
        const auto it = m_watches.find({address, static_cast<int>(k)});
        if (it == m_watches.end())
            continue;
        const ChannelEntry* entry = m_map.Find(address, static_cast<int>(k));
        const ChannelReading r = it->second.Take(values[k]);
        out[k] = MappedReading{entry ? entry->tag : std::string(), it->second.Scale().unit, r.eng, r.state};
    }
    return out;
}
