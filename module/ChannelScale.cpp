#include "module/ChannelScale.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

struct Kind {
    SignalKind kind;
    const char* name;
    KtqModule::Unit unit;
    double low, high;
    // Live zero: below wireBreak the loop is open, up to failureLow the transmitter signals
    // a fault, up to `low` it reads under its range; past `high` over its range up to
    // failureHigh, then a fault. Zero-based: the band's ends are 1 % of span outside the
    // signal's. Written out rather than computed, so a reading of exactly 3.6 or 0.9 meets
    // its edge without a rounding error between them.
    bool liveZero;
    double wireBreak, failureLow, failureHigh;
};

constexpr Kind kKinds[] = {
    {SignalKind::mA4_20, "4-20mA", KtqModule::Unit::mA, 4, 20, true, 3.6, 3.8, 20.5},
    {SignalKind::mA0_20, "0-20mA", KtqModule::Unit::mA, 0, 20, false, 0, -0.2, 20.2},
    {SignalKind::V0_10, "0-10V", KtqModule::Unit::V, 0, 10, false, 0, -0.1, 10.1},
    {SignalKind::V0_5, "0-5V", KtqModule::Unit::V, 0, 5, false, 0, -0.05, 5.05},
    {SignalKind::V1_5, "1-5V", KtqModule::Unit::V, 1, 5, true, 0.9, 0.95, 5.125},
    {SignalKind::V2_10, "2-10V", KtqModule::Unit::V, 2, 10, true, 1.8, 1.9, 10.25},
    {SignalKind::V_pm10, "±10V", KtqModule::Unit::V, -10, 10, false, 0, -10.2, 10.2},
    {SignalKind::V_pm5, "±5V", KtqModule::Unit::V, -5, 5, false, 0, -5.1, 5.1},
};

const Kind* Find(SignalKind kind)
{
    for (const Kind& k : kKinds)
        if (k.kind == kind)
            return &k;
    return nullptr; // raw
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

std::optional<SignalKind> ChannelScale::ParseSignal(const std::string& text)
{
    const std::string name = Lower(text);
    if (name == "raw")
        return SignalKind::Raw;
    for (const Kind& k : kKinds)
        if (name == Lower(k.name))
            return k.kind;
    // The spellings of a symmetric range on keyboards without "±".
    if (name == "-10-10v" || name == "+-10v")
        return SignalKind::V_pm10;
    if (name == "-5-5v" || name == "+-5v")
        return SignalKind::V_pm5;
    return std::nullopt;
}

const char* ChannelScale::SignalName(SignalKind kind)
{
    const Kind* k = Find(kind);
    return k ? k->name : "raw";
}

std::optional<KtqModule::Unit> ChannelScale::SignalUnit(SignalKind kind)
{
    const Kind* k = Find(kind);
    if (!k)
        return std::nullopt;
    return k->unit;
}

bool ChannelScale::LiveZero(SignalKind kind)
{
    const Kind* k = Find(kind);
    return k && k->liveZero;
}

ChannelScale::Ends ChannelScale::SignalEnds(SignalKind kind)
{
    const Kind* k = Find(kind);
    return k ? Ends{k->low, k->high} : Ends{0, 0};
}

double ChannelScale::Engineering(double reading) const
{
    const Kind* k = Find(signal);
    if (!k || !std::isfinite(reading))
        return reading;
    const double value = low + (reading - k->low) * (high - low) / (k->high - k->low);
    if (!(std::fabs(value) < std::numeric_limits<float>::max()))
        return value;
    // Cut like the large displayed values: the shortest decimal form of the single-
    // precision value, cut to thousandths. Single precision drops the noise the arithmetic
    // leaves (7.99999... is 8), and its shortest form keeps 2.001 from being cut to 2.000,
    // as a product by 1000 of a computed value could. Plus zero keeps -0 from showing.
    return KtqModule::CutShortest(static_cast<float>(value)) + 0.0;
}

SignalState ChannelScale::SignalHealth(double reading) const
{
    if (std::isnan(reading))
        return SignalState::Invalid;
    const Kind* k = Find(signal);
    if (!k)
        return SignalState::Ok;
    if (k->liveZero) {
        if (reading < k->wireBreak)
            return SignalState::WireBreak;
        if (reading < k->failureLow)
            return SignalState::FailureLow;
        if (reading < k->low)
            return SignalState::UnderRange;
        if (reading <= k->high)
            return SignalState::Ok;
        if (reading <= k->failureHigh)
            return SignalState::OverRange;
        return SignalState::FailureHigh;
    }
    if (reading < k->failureLow)
        return SignalState::UnderRange;
    if (reading > k->failureHigh)
        return SignalState::OverRange;
    return SignalState::Ok;
}

double ChannelScale::Span() const
{
    return std::fabs(high - low);
}

const char* ChannelScale::DeviceClass(const std::string& unit)
{
    struct Class {
        const char* unit;
        const char* deviceClass;
    };
    // The units Home Assistant accepts for each class; any other unit gets no class, as a
    // class with a unit it does not know is refused.
    static constexpr Class kClasses[] = {
        {"Pa", "pressure"},    {"hPa", "pressure"},    {"kPa", "pressure"}, {"MPa", "pressure"},
        {"bar", "pressure"},   {"mbar", "pressure"},   {"cbar", "pressure"}, {"psi", "pressure"},
        {"mmHg", "pressure"},  {"inHg", "pressure"},   {"°C", "temperature"}, {"°F", "temperature"},
        {"K", "temperature"},  {"mA", "current"},      {"A", "current"},     {"V", "voltage"},
        {"mV", "voltage"},     {"kV", "voltage"},
    };
    const auto from = unit.find_first_not_of(' ');
    const auto to = unit.find_last_not_of(' ');
    const std::string trimmed = from == std::string::npos ? std::string() : unit.substr(from, to - from + 1);
    for (const Class& c : kClasses)
        if (trimmed == c.unit)
            return c.deviceClass;
    return "";
}
