#pragma once
// Bounded history of the eight displayed values, newest last. Plain C++ (no Qt) so it can be
// tested and measured on its own. A fixed ring: memory is taken once, the oldest sample goes
// when it is full.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class CSampleHistory {
public:
    static constexpr int kChannels = 8;
    // 2^17 samples: more than 36 hours at one sample per second.
    static constexpr std::size_t kDefaultCapacity = std::size_t{1} << 17;

    struct Sample {
        std::int64_t timeMs = 0;              // milliseconds since the epoch
        bool gap = false;                     // a failed reply: no values at all
        std::array<double, kChannels> values; // NaN throughout for a gap
    };

    // Capacity is rounded up to a power of two (at least 2).
    explicit CSampleHistory(std::size_t capacity = kDefaultCapacity);

    // Time stamps never go backwards: one earlier than the newest (a clock step) is taken
    // as the newest, so the history stays sorted for the range look-ups.
    void Append(std::int64_t timeMs, const std::array<double, kChannels>& values);
    void AppendGap(std::int64_t timeMs);
    void Clear();

    std::size_t Size() const { return m_count; }
    std::size_t Capacity() const { return m_times.size(); }
    bool Empty() const { return m_count == 0; }
    // Changes with every append and clear: lets a view keep its decimation until then.
    std::uint64_t Revision() const { return m_revision; }
    // Index 0 is the oldest sample kept.
    Sample At(std::size_t index) const;
    std::int64_t TimeAt(std::size_t index) const { return m_times[Phys(index)]; }
    bool IsGapAt(std::size_t index) const { return m_gaps[Phys(index)] != 0; }
    double ValueAt(std::size_t index, int channel) const
    {
        return m_values[Phys(index)][static_cast<std::size_t>(channel)];
    }
    // First index whose time is >= timeMs (Size() if none).
    std::size_t LowerBound(std::int64_t timeMs) const;
    // Index of the sample closest in time to timeMs; Size() when empty.
    std::size_t Nearest(std::int64_t timeMs) const;

    // One pixel column of one channel after decimation.
    struct Column {
        double min = 0, max = 0;     // extremes of the finite values in the column
        double first = 0, last = 0;  // first and last finite value, for joining neighbours
        bool has = false;            // any finite value in the column
        bool breakBefore = false;    // do not join to the previous column with data
    };
    struct Decimated {
        int columns = 0;
        std::array<std::vector<Column>, kChannels> channel; // only visible channels filled
        std::vector<std::uint8_t> gap; // per column: a failed reply fell in it
    };
    // Samples with t0 <= time <= t1 go into `columns` equal time slices:
    // column = (time - t0) * columns / (t1 - t0), the last slice also taking time == t1.
    // A line breaks at a gap, at a non-finite value of the channel, and where two samples lie
    // more than joinLimitMs apart (no reply for a while); the first column with data in the
    // range always starts a new line. `out` is reused between calls to spare allocations.
    void Decimate(std::int64_t t0, std::int64_t t1, int columns, unsigned channelMask,
                  std::int64_t joinLimitMs, Decimated& out) const;

private:
    std::size_t Phys(std::size_t index) const { return (m_head + index) & m_mask; }
    std::size_t PushSlot(std::int64_t timeMs);

    std::vector<std::int64_t> m_times;
    std::vector<std::array<double, kChannels>> m_values;
    std::vector<std::uint8_t> m_gaps;
    std::size_t m_mask = 0;
    std::size_t m_head = 0;  // physical slot of the oldest sample
    std::size_t m_count = 0;
    std::uint64_t m_revision = 0;
};
