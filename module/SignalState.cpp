/*
 * Gives each signal state its fixed word and its text from one table indexed by the enum value,
 * and finds a state from its word by scanning the same table.
 */
#include "module/SignalState.h"

#include <iterator>

namespace {

struct Names {
    const char* word;
    const char* text;
};

// In the order of SignalState.
constexpr Names kNames[] = {
    {"ok", QT_TRANSLATE_NOOP("SignalState", "正常")},
    {"wire-break", QT_TRANSLATE_NOOP("SignalState", "断线")},
    {"failure-low", QT_TRANSLATE_NOOP("SignalState", "信号故障(低)")},
    {"under-range", QT_TRANSLATE_NOOP("SignalState", "低于量程")},
    {"over-range", QT_TRANSLATE_NOOP("SignalState", "高于量程")},
    {"failure-high", QT_TRANSLATE_NOOP("SignalState", "信号故障(高)")},
    {"alarm-low", QT_TRANSLATE_NOOP("SignalState", "低报警")},
    {"alarm-high", QT_TRANSLATE_NOOP("SignalState", "高报警")},
    {"invalid", QT_TRANSLATE_NOOP("SignalState", "无效读数")},
};
// Holds only while Invalid is the last state. It catches a missing row but not two rows in the
// wrong order, which would exchange their words.
static_assert(std::size(kNames) == static_cast<std::size_t>(SignalState::Invalid) + 1);

const Names& Of(SignalState state)
{
    const auto k = static_cast<std::size_t>(state);
    // A value outside the enum reads the last row, "invalid", instead of running past the table.
    return kNames[k < std::size(kNames) ? k : std::size(kNames) - 1];
}

} // namespace

const char* SignalStates::Word(SignalState state)
{
    return Of(state).word;
}

std::optional<SignalState> SignalStates::FromWord(const std::string& word)
{
    // The match is exact, case included; an unknown or empty word gives no state.
    for (std::size_t k = 0; k < std::size(kNames); ++k)
        if (word == kNames[k].word)
            return static_cast<SignalState>(k);
    return std::nullopt;
}

const char* SignalStates::SourceText(SignalState state)
{
    return Of(state).text;
}

bool SignalStates::Failed(SignalState state)
{
    // Readings outside the range and alarms do not count as failed: their engineering value still
    // means something.
    return state == SignalState::WireBreak || state == SignalState::FailureLow ||
           state == SignalState::FailureHigh || state == SignalState::Invalid;
}
