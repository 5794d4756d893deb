#pragma once
// The channel map at work: one ChannelWatch per mapped channel, fed each good read of
// its module, so alarms hold across reads. What every program shows beside the raw
// values. Plain C++; one per session (the watches carry the alarms' history).

#include "module/ChannelWatch.h"
#include "records/ChannelMap.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

struct MappedReading {
    std::string tag;
    std::string unit;
    double eng = 0;
    SignalState state = SignalState::Ok;
};
// By channel; nothing for a channel the map does not list.
using MappedReadings = std::array<std::optional<MappedReading>, 8>;

class ChannelBank {
public:
    ChannelBank() = default;
    explicit ChannelBank(ChannelMap map) { SetMap(std::move(map)); }

    // A new map; the alarms held start afresh.
    void SetMap(ChannelMap map);
    const ChannelMap& Map() const { return m_map; }
    bool Empty() const { return m_map.Empty(); }
    bool Maps(std::uint8_t address) const;

    // A good read of `address`: its mapped channels' engineering values and states.
    MappedReadings Take(std::uint8_t address, const std::array<double, 8>& values);

private:
    ChannelMap m_map;
    std::map<std::pair<std::uint8_t, int>, ChannelWatch> m_watches;
};
