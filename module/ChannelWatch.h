#pragma once
// One channel followed read after read: its engineering value and its state, the alarms
// held until the value is back by 0.5 % of span, so a value resting on a limit does not
// flicker between alarm and ok. One per channel, fed in the order the reads arrive. Pure.

#include "module/ChannelScale.h"
#include "module/SignalState.h"

#include <utility>

struct ChannelReading {
    double eng = 0;
    SignalState state = SignalState::Ok;
};

class ChannelWatch {
public:
    // Of the span an alarm must clear by.
    static constexpr double kHysteresis = 0.005;

    ChannelWatch() = default;
    explicit ChannelWatch(ChannelScale scale) : m_scale(std::move(scale)) {}

    const ChannelScale& Scale() const { return m_scale; }
    // A displayed reading in, its engineering value and state out. A signal fault wins
    // over an alarm and leaves the alarms as they were: a broken wire says nothing about
    // the process.
    ChannelReading Take(double reading);
    // Forgets the alarms held (a new map, a module back after a silence).
    void Reset() { m_high = m_low = false; }

private:
    ChannelScale m_scale;
    bool m_high = false;
    bool m_low = false;
};
