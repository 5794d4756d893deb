/*
 * Keeps time-stamped rows of eight values in a ring and thins a time range of them down to pixel
 * columns. Append and AppendGap both go through PushSlot, which picks the slot and stamps the
 * time, and then fill that slot's values and gap flag. Readers pass logical indices, which Phys
 * turns into slots. Because PushSlot keeps the times in order, LowerBound can bisect them, and
 * Nearest and Decimate build on that.
 */
#include "trend/CSampleHistory.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

CSampleHistory::CSampleHistory(std::size_t capacity)
{
    // Phys wraps with a bit mask, which works only for a power of two: 100 becomes 128, and 0
    // becomes 2.
    std::size_t size = 2;
    while (size < capacity)
        size <<= 1;
    // Taken once, up front: the ring never grows, so a day of polling costs no reallocation.
    m_times.assign(size, 0);
    m_values.assign(size, {});
    m_gaps.assign(size, 0);
    m_mask = size - 1;
}

std::size_t CSampleHistory::PushSlot(std::int64_t timeMs)
{
    ++m_revision;
    // Must run before m_count or m_head moves, while the newest sample can still be found; after
    // 5000, a stamp of 4200 is stored as 5000.
    if (m_count > 0)
        timeMs = std::max(timeMs, m_times[Phys(m_count - 1)]);
    std::size_t slot;
    if (m_count < m_times.size()) {
        slot = Phys(m_count);
        ++m_count;
    } else {
        slot = m_head; // full: the oldest sample makes room
        m_head = (m_head + 1) & m_mask;
    }
    m_times[slot] = timeMs;
    return slot;
}

void CSampleHistory::Append(std::int64_t timeMs, const std::array<double, kChannels>& values)
{
    const std::size_t slot = PushSlot(timeMs);
    m_values[slot] = values;
    // A reused slot may still carry the flag of an overwritten gap.
    m_gaps[slot] = 0;
}

void CSampleHistory::AppendGap(std::int64_t timeMs)
{
    const std::size_t slot = PushSlot(timeMs);
    m_values[slot].fill(kNaN);
    m_gaps[slot] = 1;
}

void CSampleHistory::Clear()
{
    m_head = 0;
    m_count = 0;
    // Counting on instead of restarting at 0 keeps a view from mistaking its old decimation for a
    // current one.
    ++m_revision;
}

CSampleHistory::Sample CSampleHistory::At(std::size_t index) const
{
    const std::size_t p = Phys(index);
    Sample s;
    s.timeMs = m_times[p];
    s.gap = m_gaps[p] != 0;
    s.values = m_values[p];
    return s;
}

std::size_t CSampleHistory::LowerBound(std::int64_t timeMs) const
{
    std::size_t lo = 0, hi = m_count;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (m_times[Phys(mid)] < timeMs)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

std::size_t CSampleHistory::Nearest(std::int64_t timeMs) const
{
    if (m_count == 0)
        return 0;
    const std::size_t i = LowerBound(timeMs);
    if (i == m_count)
        return m_count - 1;
    // A tie goes to the older sample: between 1000 and 2000, 1500 picks 1000.
    if (i > 0 && timeMs - TimeAt(i - 1) <= TimeAt(i) - timeMs)
        return i - 1;
    return i;
}

void CSampleHistory::Decimate(std::int64_t t0, std::int64_t t1, int columns, unsigned channelMask,
                              std::int64_t joinLimitMs, Decimated& out) const
{
    const int cols = std::max(columns, 0);
    out.columns = cols;
    out.gap.assign(static_cast<std::size_t>(cols), 0);
    std::array<int, kChannels> visible{};
    int nVisible = 0;
    for (int ch = 0; ch < kChannels; ++ch) {
        auto& v = out.channel[static_cast<std::size_t>(ch)];
        if (channelMask & (1u << ch)) {
            v.assign(static_cast<std::size_t>(cols), Column{});
            visible[static_cast<std::size_t>(nVisible++)] = ch;
        } else {
            v.clear();
        }
    }
    // The output is already sized and blanked here, so an early return leaves empty columns, not
    // those of the previous call.
    if (cols == 0 || m_count == 0 || t1 < t0)
        return;
    const std::int64_t span = std::max<std::int64_t>(t1 - t0, 1);

    std::size_t i = LowerBound(t0);
    // Upper end inclusive: the newest sample sits exactly on the right edge of a live view.
    std::size_t end = t1 == std::numeric_limits<std::int64_t>::max() ? m_count : LowerBound(t1 + 1);

    // Column boundaries are walked, not divided out per sample: column(t) >= c + 1 exactly
    // when t - t0 >= ceil((c + 1) * span / cols).
    int c = 0;
    auto boundary = [&](int next) {
        if (next >= cols)
            return std::numeric_limits<std::int64_t>::max();
        // Adding cols - 1 rounds the division up: a span of 10 in 4 columns puts the boundaries at
        // 3, 5 and 8 after t0.
        const std::int64_t num = static_cast<std::int64_t>(next) * span;
        return t0 + (num + cols - 1) / cols;
    };
    std::int64_t nextBoundary = boundary(1);

    // True means the channel's next finite value starts a new line; it stays set across empty
    // columns until such a value arrives.
    std::array<bool, kChannels> pending;
    pending.fill(true);
    bool hasPrev = false;
    std::int64_t prevT = 0;
    for (; i < end; ++i) {
        const std::size_t p = Phys(i);
        const std::int64_t t = m_times[p];
        // A loop, since one step in time may skip several empty columns. The last column has no
        // reachable boundary, which keeps c below cols even at t1.
        while (t >= nextBoundary) {
            ++c;
            nextBoundary = boundary(c + 1);
        }
        const bool timeBreak = hasPrev && t - prevT > joinLimitMs;
        hasPrev = true;
        prevT = t;
        if (m_gaps[p]) {
            out.gap[static_cast<std::size_t>(c)] = 1;
            pending.fill(true);
            continue;
        }
        const auto& row = m_values[p];
        for (int k = 0; k < nVisible; ++k) {
            const auto ch = static_cast<std::size_t>(visible[static_cast<std::size_t>(k)]);
            const double v = row[ch];
            if (timeBreak)
                pending[ch] = true;
            if (!std::isfinite(v)) {
                pending[ch] = true;
                continue;
            }
            Column& col = out.channel[ch][static_cast<std::size_t>(c)];
            if (!col.has) {
                col.has = true;
                col.min = col.max = col.first = v;
                // Only the column's first finite value decides this; later ones just widen min and
                // max.
                col.breakBefore = pending[ch];
            } else {
                col.min = std::min(col.min, v);
                col.max = std::max(col.max, v);
            }
            col.last = v;
            pending[ch] = false;
        }
    }
}
