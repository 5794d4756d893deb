// Register map, displayed-value rule, setting codes and units of the KTQ modules.

#include "module/KtqModule.h"

#include "modbus/TranslateNoop.h"

#include <charconv>

#include <bit>
#include <cmath>
#include <cstdio>
#include <iterator>

float KtqModule::ChannelValue(std::uint32_t raw)
{
    return std::bit_cast<float>(raw);
}

double KtqModule::DisplayedValue(float value)
{
    // NaN and infinity stay what they are, so the window can say so instead of showing a
    // made-up number.
    if (!std::isfinite(value))
        return value;

    // Past 16777.216 the product by 1000 no longer holds the thousandths in single
    // precision: the float's shortest decimal form is cut instead, so the value shown is
    // the one the module sent (123456.79, not 123456.792; 3.4e38, not infinity).
    if (std::fabs(value) >= 16777.216f)
        return CutShortest(value);

    // The product must be rounded to single precision before the cut: 9.999f * 1000 is
    // exactly 9999 as a float but 9998.99... in double. The volatile store keeps the
    // compiler from widening or fusing it.
    volatile float stored = value * 1000.0f;
    const float product = stored;
    const std::int32_t thousandths = static_cast<std::int32_t>(product);
    return static_cast<double>(thousandths) / 1000.0; // int 0 gives +0, never -0
}

double KtqModule::CutShortest(float value)
{
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value);
    std::string digits(text, written.ptr);
    // Cut on the digits, not in binary: nothing past the third decimal, never rounded.
    if (const auto point = digits.find('.'); point != std::string::npos && digits.find('e') == std::string::npos &&
                                             digits.size() > point + 4)
        digits.resize(point + 4);
    double cut = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), cut);
    return cut;
}

std::string KtqModule::FormatDisplayed(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "+Inf" : "-Inf";
    if (value == 0.0)
        return "0"; // also for -0.0
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", 15, value);
    return text;
}

std::optional<std::uint16_t> KtqModule::ModeCode(int index)
{
    // 0 "ASCII", 1 "RTU".
    if (index < 0 || index > 1)
        return std::nullopt;
    return static_cast<std::uint16_t>(index);
}

std::optional<std::uint16_t> KtqModule::ParityCode(int index)
{
    // "Node" (none), "Even", "Odd".
    static constexpr std::uint16_t codes[] = {0x0000, 0x0400, 0x0600};
    if (index < 0 || index >= static_cast<int>(std::size(codes)))
        return std::nullopt;
    return codes[index];
}

std::optional<std::uint16_t> KtqModule::BaudCode(int index)
{
    // The rate over ten, except 57600, which the module knows as 5670.
    static constexpr std::uint16_t codes[] = {120, 240, 480, 960, 1920, 3840, 5670, 11520};
    if (index < 0 || index >= static_cast<int>(std::size(codes)))
        return std::nullopt;
    return codes[index];
}

std::optional<std::uint16_t> KtqModule::AddressCode(int index)
{
    // The list shows 1 to 255.
    if (index < 0 || index > 254)
        return std::nullopt;
    return static_cast<std::uint16_t>(index + 1);
}

KtqModule::Unit KtqModule::UnitOf(int typeIndex, int channel)
{
    switch (typeIndex) {
    case KTQ_8V:
        return Unit::V;
    case KTQ_4V4I:
        return channel >= 0 && channel < 4 ? Unit::V : Unit::mA;
    default:
        // KTQ-8I, and a list without a selection, show milliamperes.
        return Unit::mA;
    }
}

const char* KtqModule::UnitText(Unit unit)
{
    return unit == Unit::V ? "V" : "mA";
}

KtqModule::ConfigResult KtqModule::MakeConfigRecord(int localAddrIndex, int m1ModeIndex,
                                                    int m1ParityIndex, int m1BaudIndex,
                                                    int m2ModeIndex, int m2ParityIndex,
                                                    int m2BaudIndex)
{
    const std::optional<std::uint16_t> codes[] = {
        AddressCode(localAddrIndex), ModeCode(m1ModeIndex), ParityCode(m1ParityIndex),
        BaudCode(m1BaudIndex),       ModeCode(m2ModeIndex), ParityCode(m2ParityIndex),
        BaudCode(m2BaudIndex)};
    ConfigResult result;
    for (std::size_t k = 0; k < std::size(codes); ++k) {
        if (!codes[k]) {
            result.badField = static_cast<ConfigField>(k);
            return result;
        }
    }
    result.record = ConfigRecord{*codes[0], *codes[1], *codes[2], *codes[3],
                                 *codes[4], *codes[5], *codes[6]};
    return result;
}

Phrase KtqModule::ParityName(int parityCode)
{
    static const char* const names[] = {QT_TRANSLATE_NOOP("ModuleLine", "Node"), QT_TRANSLATE_NOOP("ModuleLine", "Even"),
                                        QT_TRANSLATE_NOOP("ModuleLine", "Odd")};
    if (parityCode < 0 || parityCode >= static_cast<int>(std::size(names)))
        return Phrase(std::string());
    return Phrase("ModuleLine", names[parityCode]);
}
