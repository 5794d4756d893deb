/*
 * Keeps a queue of samples per module address, dropping the oldest from the front once a queue
 * holds more than kKept.
 */
#include "records/ReadingHistory.h"

void ReadingHistory::Add(std::uint8_t address, std::int64_t timeMs, const ReadOutcome& outcome)
{
    auto& samples = m_samples[address];
    samples.push_back({timeMs, outcome.Good(), outcome.values});
    while (samples.size() > kKept)
        samples.pop_front();
}

const std::deque<ReadingHistory::Sample>& ReadingHistory::Of(std::uint8_t address) const
{
    // Static, so the reference returned for an unknown address stays valid after the call.
    static const std::deque<Sample> none;
    const auto it = m_samples.find(address);
    return it == m_samples.end() ? none : it->second;
}
