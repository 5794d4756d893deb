#include "module/ChannelWatch.h"

#include <cmath>

ChannelReading ChannelWatch::Take(double reading)
{
    ChannelReading out;
    out.eng = m_scale.Engineering(reading);
    out.state = m_scale.SignalHealth(reading);
    if (SignalStates::Failed(out.state) || std::isnan(out.eng))
        return out;

    const double band = kHysteresis * m_scale.Span();
    if (m_scale.alarmHigh)
        m_high = m_high ? out.eng > *m_scale.alarmHigh - band : out.eng >= *m_scale.alarmHigh;
    else
        m_high = false;
    if (m_scale.alarmLow)
        m_low = m_low ? out.eng < *m_scale.alarmLow + band : out.eng <= *m_scale.alarmLow;
    else
        m_low = false;

    // Out of range says more than an alarm the value is bound to trip on its way there.
    if (out.state != SignalState::Ok)
        return out;
    if (m_high)
        out.state = SignalState::AlarmHigh;
    else if (m_low)
        out.state = SignalState::AlarmLow;
    return out;
}
