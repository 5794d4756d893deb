#pragma once
// One point of a loop check: the technician drives a channel with a calibrator to a
// fraction of its signal's range, and the point is captured once the module's reading has
// been steady near the value the calibrator gives. Pure: the caller owns the clock and the
// line, and says what each read gave.
//
//   expected   the signal's low end plus the point's share of its span (4-20 mA at 50 %:
//              12 mA); the error is (measured - expected) in % of span;
//   steady     the latest good readings, as far back as they all lie within a quarter of
//              the tolerance of one another (the newest always among them);
//   captured   by itself once the steady readings reach back `settle` and all lie within
//              ±5 % of span of the expected value: their mean is the measurement; or at
//              the technician's word (Take), from at least two steady readings, wherever
//              they lie (a reading far off is then a failed point, not a missed one);
//   never      from a failed read, a NaN or infinity, or a reading older than `stale`:
//              each ends the steady readings;
//   paused     after kLostAfter failed reads in a row (the module stopped answering):
//              the clock of the timeout stops until a good reading comes again;
//   not applied  when `timeout` of unpaused time passed without a capture.

#include <chrono>
#include <deque>
#include <optional>

class LoopCapture {
public:
    using Micros = std::chrono::microseconds;

    enum class Verdict { Pass, Fail, NotApplied };
    enum class State {
        Waiting,  // no steady reading near the expected value yet
        Settling, // steady and near it, not yet for `settle`
        Paused,   // the module stopped answering
        Done,     // captured or not applied: Result()
    };

    struct Settings {
        double tolerance = 0.5; // % of span, either way
        Micros settle{2000000};
        Micros timeout{60000000};
        Micros stale{2000000}; // a reading older than this says nothing about now
    };
    // The window around the expected value a reading must lie in to be captured by itself.
    static constexpr double kWindow = 5.0; // % of span
    // Failed reads in a row that tell the module stopped answering.
    static constexpr int kLostAfter = 3;

    struct Reading {
        Micros at{0};      // when the reply came
        bool good = false; // a reply with values (else a failed read)
        double value = 0;  // the channel's displayed value, in the signal's unit
    };

    struct Result {
        Verdict verdict = Verdict::NotApplied;
        std::optional<double> measured; // the signal, rounded to thousandths
        std::optional<double> error;    // % of span, rounded to thousandths
        bool taken = false;             // at the technician's word
    };

    // `low`/`high`: the signal's ends (4 and 20 for 4-20 mA); `percent` the point.
    LoopCapture(const Settings& settings, double low, double high, double percent, Micros start);

    // The value the calibrator should give at `percent` of the signal low..high.
    static double Expected(double low, double high, double percent);
    // (measured - expected) in % of |high - low|, rounded to thousandths: the figure shown
    // is the figure judged.
    static double Error(double measured, double expected, double low, double high);
    // Pass within the tolerance (inclusive), fail beyond it; not applied without an error.
    static Verdict Judge(const std::optional<double>& error, double tolerance);

    // A read's outcome; may capture.
    void Take(const Reading& reading, Micros now);
    // Time passing without a read: ends stale steady readings, ends the point past its
    // timeout.
    void Tick(Micros now);
    // The technician's word: capture now from the steady readings; false (nothing
    // changes) when there are fewer than two, or the point is paused or done.
    bool TakeNow(Micros now);

    State GetState() const { return m_state; }
    double ExpectedValue() const { return m_expected; }
    double Percent() const { return m_percent; }
    const Result& GetResult() const { return m_result; }
    // The newest good reading, if it is not stale.
    std::optional<double> Latest() const;
    // How far the steady readings reach toward `settle`, 0..1 (a steadiness bar).
    double Steadiness() const;
    // Unpaused time left before the point is not applied.
    Micros Left(Micros now) const;

private:
    struct Sample {
        Micros at;
        double value;
    };
    void Capture(bool taken);
    bool InWindow(double value) const;
    Micros Elapsed(Micros now) const;

    Settings m_settings;
    double m_low, m_high, m_percent, m_expected;
    double m_spread; // the steady readings' greatest spread, in the signal's unit
    Micros m_start;
    Micros m_pausedFor{0};
    std::optional<Micros> m_pausedAt;
    int m_failed = 0;
    std::optional<Micros> m_lastAt; // of the newest reading of any kind
    std::deque<Sample> m_steady;
    State m_state = State::Waiting;
    Result m_result;
};
