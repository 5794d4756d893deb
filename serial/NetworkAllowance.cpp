#include "serial/NetworkAllowance.h"

#include <algorithm>

NetworkAllowance::Micros NetworkAllowance::Current() const
{
    if (m_network.empty())
        return kUnmeasured;
    const Micros slowest = *std::max_element(m_network.begin(), m_network.end());
    // Twice the slowest: a round trip jitters, and a late reply costs more than a wait.
    return std::clamp(2 * slowest, kFloor, kCeiling);
}

void NetworkAllowance::Replied(Micros roundTrip, Micros line)
{
    m_network.push_back(std::max(roundTrip - line, Micros{0}));
    if (m_network.size() > kRemembered)
        m_network.pop_front();
}
