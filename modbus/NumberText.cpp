/*
 * Turns text into numbers in two steps: a scan checks that the whole text fits the accepted
 * grammar, then std::from_chars converts it and catches values out of range. Integer and Decimal
 * share the digit scan; NonFinite stands apart and matches whole words. A refusal comes back as an
 * empty optional, so zero stays an ordinary result.
 */
#include "modbus/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

bool Digit(char c)
{
    return c >= '0' && c <= '9';
}

// Digits from `at`; how many.
std::size_t Digits(std::string_view text, std::size_t at)
{
    std::size_t n = 0;
    while (at + n < text.size() && Digit(text[at + n]))
        ++n;
    return n;
}

bool SameWord(std::string_view text, std::string_view lower)
{
    if (text.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != lower[i])
            return false;
    }
    return true;
}

} // namespace

std::optional<std::int64_t> NumberText::Integer(std::string_view text, Sign sign)
{
    const std::size_t at = sign == Sign::Signed && !text.empty() && text[0] == '-' ? 1 : 0;
    // A lone "-" or an empty text leaves no digits after the sign and is refused; "12a" fails
    // because two digits are fewer than three characters.
    if (text.size() == at || Digits(text, at) != text.size() - at)
        return std::nullopt;
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value);
    if (r.ec != std::errc() || r.ptr != end)
        return std::nullopt; // too large
    return value;
}

// "1E-05" runs as one whole digit, the letter, the minus and two exponent digits, which brings at
// to 5, the size of the text.
std::optional<double> NumberText::Decimal(std::string_view text, Sign sign)
{
    // The grammar is checked here, not left to from_chars, which would also take "inf",
    // "nan" and their like.
    std::size_t at = sign == Sign::Signed && !text.empty() && text[0] == '-' ? 1 : 0;
    const std::size_t whole = Digits(text, at);
    at += whole;
    std::size_t fraction = 0;
    if (at < text.size() && text[at] == '.') {
        fraction = Digits(text, at + 1);
        at += 1 + fraction;
    }
    // One side of the point may be empty, so "5." and ".5" pass, but "." has digits on neither
    // side.
    if (whole + fraction == 0)
        return std::nullopt;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        const std::size_t exponent = Digits(text, at);
        if (exponent == 0)
            return std::nullopt;
        at += exponent;
    }
    if (at != text.size())
        return std::nullopt;
    double value = 0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value);
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(value))
        return std::nullopt; // beyond a double's range, either way
    return value;
}

std::optional<double> NumberText::NonFinite(std::string_view text)
{
    if (SameWord(text, "nan"))
        return std::numeric_limits<double>::quiet_NaN();
    double sign = 1;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        sign = text[0] == '-' ? -1 : 1;
        text.remove_prefix(1);
    }
    // "-Inf" arrives here as "Inf" with sign at -1 and gives negative infinity.
    if (SameWord(text, "inf") || SameWord(text, "infinity"))
        return sign * std::numeric_limits<double>::infinity();
    return std::nullopt;
}
