#pragma once
// How a plant sees one input: the signal wired to it, the engineering values at the
// signal's two ends, their unit and the alarm limits. Turns a displayed reading into the
// engineering value and judges the signal's health (without the alarms, which need the
// channel's history: ChannelWatch). Pure.

#include "module/KtqModule.h"
#include "module/SignalState.h"

#include <optional>
#include <string>

enum class SignalKind { mA4_20, mA0_20, V0_10, V0_5, V1_5, V2_10, V_pm10, V_pm5, Raw };

class ChannelScale {
public:
    SignalKind signal = SignalKind::Raw;
    double low = 0;  // engineering value at the signal's lower end
    double high = 0; // ... and at its upper end
    std::string unit;
    std::optional<double> alarmLow;
    std::optional<double> alarmHigh;

    // "4-20mA", "0-10V", "±10V" (also "-10-10V", "+-10V"), "raw", ...; letters in any case.
    static std::optional<SignalKind> ParseSignal(const std::string& text);
    // The name a channel map writes: "4-20mA", "±10V", "raw".
    static const char* SignalName(SignalKind kind);
    // The module's unit the signal needs; nothing for raw, which fits any channel.
    static std::optional<KtqModule::Unit> SignalUnit(SignalKind kind);
    // A live zero (4-20 mA, 1-5 V, 2-10 V) lets a broken wire be told from a low reading.
    static bool LiveZero(SignalKind kind);
    // The signal's two ends in the module's unit; raw has none (0, 0).
    struct Ends {
        double low, high;
    };
    static Ends SignalEnds(SignalKind kind);

    // The engineering value of a displayed reading: linear from the signal's ends to
    // low/high, cut toward zero to thousandths (KtqModule::CutShortest); raw keeps the
    // reading. NaN and infinities stay as they are.
    double Engineering(double reading) const;
    // The signal's own health: the live-zero bands, or 1 % of span past either end of a
    // zero-based signal; Invalid for NaN. Raw is Ok unless NaN.
    SignalState SignalHealth(double reading) const;
    // |high - low|: the span alarms clear by a fraction of.
    double Span() const;

    // The device class a Home Assistant sensor in `unit` has: "pressure", "temperature",
    // "current", "voltage"; empty where no class fits (%, free text).
    static const char* DeviceClass(const std::string& unit);
};
