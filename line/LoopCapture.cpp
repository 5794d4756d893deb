/*
 * Follows one calibration point from its first reading to a single final result. Take feeds
 * readings into m_steady, the run of recent values that agree; once that run is long enough and
 * near the expected value, Capture averages and judges it. Tick ends the point on timeout and
 * drops a run that has gone stale, and Take and TakeNow call it first. All times must come from
 * the same clock as `start`. Once Done, the state and result no longer change.
 */
#include "line/LoopCapture.h"

#include <algorithm>
#include <cmath>

namespace {

// Readings are thousandths in binary: a spread or a distance exactly at its limit must not
// fall outside by a rounding.
constexpr double kSlack = 1e-9;

double Thousandths(double value)
{
    return std::round(value * 1000.0) / 1000.0 + 0.0; // + 0.0: never -0
}

} // namespace

// For 4 to 20 with a tolerance of 0.5 %, m_spread is 16 * 0.5 / 100 / 4 = 0.02.
LoopCapture::LoopCapture(const Settings& settings, double low, double high, double percent, Micros start)
    : m_settings(settings),
      m_low(low),
      m_high(high),
      m_percent(percent),
      m_expected(Expected(low, high, percent)),
      m_spread(std::abs(high - low) * settings.tolerance / 100.0 / 4.0),
      m_start(start)
{
}

double LoopCapture::Expected(double low, double high, double percent)
{
    return Thousandths(low + (high - low) * percent / 100.0);
}

double LoopCapture::Error(double measured, double expected, double low, double high)
{
    const double span = std::abs(high - low);
    // A signal without a span has no percentage; Judge turns the NaN into NotApplied.
    if (span == 0)
        return std::nan("");
    // 12.04 against 12 on 4 to 20 gives 0.04 / 16 * 100 = 0.25. The span is taken without its
    // sign, so a positive error means too high even when `low` is above `high`.
    return Thousandths((measured - expected) / span * 100.0);
}

LoopCapture::Verdict LoopCapture::Judge(const std::optional<double>& error, double tolerance)
{
    if (!error || !std::isfinite(*error))
        return Verdict::NotApplied;
    return std::abs(*error) <= tolerance ? Verdict::Pass : Verdict::Fail;
}

void LoopCapture::Take(const Reading& reading, Micros now)
{
    Tick(now);
    if (m_state == State::Done)
        return;
    if (m_lastAt && reading.at <= *m_lastAt)
        return; // the same reply told twice
    m_lastAt = reading.at;
    if (now - reading.at > m_settings.stale) {
        m_steady.clear();
        if (m_state != State::Paused)
            m_state = State::Waiting;
        return;
    }
    if (!reading.good) {
        m_steady.clear();
        // The first two failures still use up the timeout; the third stops its clock from `now`
        // on.
        if (++m_failed >= kLostAfter && m_state != State::Paused) {
            m_state = State::Paused;
            m_pausedAt = now;
        } else if (m_state != State::Paused) {
            m_state = State::Waiting;
        }
        return;
    }
    m_failed = 0;
    // Any good reply ends the pause, even one whose value proves to be NaN below: the module is
    // answering again.
    if (m_pausedAt) {
        m_pausedFor += now - *m_pausedAt;
        m_pausedAt.reset();
    }
    m_state = State::Waiting;
    if (!std::isfinite(reading.value)) {
        m_steady.clear();
        return;
    }
    m_steady.push_back({reading.at, reading.value});
    // Keep the longest run of the newest readings that lie within the spread.
    for (;;) {
        const auto [lo, hi] = std::minmax_element(m_steady.begin(), m_steady.end(),
                                                  [](const Sample& a, const Sample& b) { return a.value < b.value; });
        if (hi->value - lo->value <= m_spread + kSlack)
            break;
        // Dropping the oldest always ends, since a single sample has a spread of 0. With a limit
        // of 0.02, the run 12.00, 12.03, 12.02 loses 12.00 and keeps the other two.
        m_steady.pop_front();
    }
    const bool near = std::all_of(m_steady.begin(), m_steady.end(), [&](const Sample& s) { return InWindow(s.value); });
    // The run is kept although it lies outside the window, so TakeNow can still capture it.
    if (!near)
        return;
    m_state = State::Settling;
    // Measured between the replies' own times, not the calls: a `settle` of 2 s needs a first and
    // a last sample at least 2 s apart.
    if (m_steady.back().at - m_steady.front().at >= m_settings.settle)
        Capture(false);
}

void LoopCapture::Tick(Micros now)
{
    if (m_state == State::Done)
        return;
    if (Elapsed(now) >= m_settings.timeout) {
        m_steady.clear();
        m_result = Result{};
        m_state = State::Done;
        return;
    }
    if (m_lastAt && now - *m_lastAt > m_settings.stale && !m_steady.empty()) {
        m_steady.clear();
        if (m_state == State::Settling)
            m_state = State::Waiting;
    }
}

bool LoopCapture::TakeNow(Micros now)
{
    Tick(now);
    if (m_state == State::Done || m_state == State::Paused || m_steady.size() < 2)
        return false;
    Capture(true);
    return true;
}

std::optional<double> LoopCapture::Latest() const
{
    if (m_steady.empty())
        return std::nullopt;
    return m_steady.back().value;
}

double LoopCapture::Steadiness() const
{
    if (m_state == State::Done)
        return m_result.measured ? 1.0 : 0.0;
    if (m_state != State::Settling || m_steady.empty() || m_settings.settle.count() <= 0)
        return 0.0;
    const double reached = static_cast<double>((m_steady.back().at - m_steady.front().at).count());
    return std::clamp(reached / static_cast<double>(m_settings.settle.count()), 0.0, 1.0);
}

LoopCapture::Micros LoopCapture::Left(Micros now) const
{
    return std::max(m_settings.timeout - Elapsed(now), Micros{0});
}

void LoopCapture::Capture(bool taken)
{
    double sum = 0;
    for (const Sample& s : m_steady)
        sum += s.value;
    // Needs at least one sample, which both callers ensure. The error is worked out from the
    // rounded mean, so the figures shown agree with each other.
    m_result.measured = Thousandths(sum / static_cast<double>(m_steady.size()));
    m_result.error = Error(*m_result.measured, m_expected, m_low, m_high);
    m_result.verdict = Judge(m_result.error, m_settings.tolerance);
    m_result.taken = taken;
    m_steady.clear();
    m_state = State::Done;
}

bool LoopCapture::InWindow(double value) const
{
    // On 4 to 20 the window is 16 * 5 / 100 = 0.8 either way: 11.2 to 12.8 around 12.
    return std::abs(value - m_expected) <= std::abs(m_high - m_low) * kWindow / 100.0 + kSlack;
}

LoopCapture::Micros LoopCapture::Elapsed(Micros now) const
{
    // A pause still running is counted up to `now`: 70 s after the start with 15 s paused gives 55
    // s.
    Micros paused = m_pausedFor;
    if (m_pausedAt)
        paused += now - *m_pausedAt;
    return now - m_start - paused;
}
