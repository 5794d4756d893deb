#pragma once
// A channel's health as the plant reads it: the signal's bands (a broken wire, a
// transmitter's failure signal, a reading past the range), then the alarms on the
// engineering value. Each state has a fixed word for JSON and CSV and a text for people.
// Pure.

#include "modbus/Phrase.h"

#include <optional>
#include <string>

enum class SignalState { Ok, WireBreak, FailureLow, UnderRange, OverRange, FailureHigh, AlarmLow, AlarmHigh, Invalid };

class SignalStates {
public:
    // "ok", "wire-break", "failure-low", "under-range", "over-range", "failure-high",
    // "alarm-low", "alarm-high", "invalid".
    static const char* Word(SignalState state);
    static std::optional<SignalState> FromWord(const std::string& word);
    // "正常", "断线", ... in the context kContext.
    static const char* SourceText(SignalState state);
    static Phrase Text(SignalState state) { return Phrase(kContext, SourceText(state)); }
    // The signal itself is at fault (wire, transmitter, no number): the engineering value
    // means nothing then.
    static bool Failed(SignalState state);
    static constexpr const char* kContext = "SignalState";
};
