/*
 * Builds the source-language text of a phrase by substituting markers in its pattern. Text
 * resolves nested phrases first, then puts in the count and last the values, so nothing inside a
 * value is taken for a marker.
 */
#include "modbus/Phrase.h"

#include <cctype>

std::string Phrase::Fill(const std::string& pattern, const std::vector<std::string>& values)
{
    std::string out;
    out.reserve(pattern.size());
    for (std::size_t k = 0; k < pattern.size(); ++k) {
        std::size_t end = k + 1;
        // At most two digits are read: "%12" asks for value 12, and in "%123" the 3 stays as text.
        while (pattern[k] == '%' && end < pattern.size() && end - k <= 2 &&
               std::isdigit(static_cast<unsigned char>(pattern[end])))
            ++end;
        const std::size_t n = end > k + 1 ? std::stoul(pattern.substr(k + 1, end - k - 1)) : 0;
        if (n >= 1 && n <= values.size()) {
            out += values[n - 1];
            k = end - 1;
        } else {
            // A marker without a value loses nothing: the percent sign is copied here and its
            // digits on the next rounds.
            out += pattern[k];
        }
    }
    return out;
}

std::string Phrase::FillCount(const std::string& pattern, long long count)
{
    std::string out;
    out.reserve(pattern.size());
    for (std::size_t k = 0; k < pattern.size(); ++k) {
        if (pattern[k] == '%' && k + 1 < pattern.size() && pattern[k + 1] == 'n') {
            out += std::to_string(count);
            ++k;
        } else {
            out += pattern[k];
        }
    }
    return out;
}

std::string Phrase::Text() const
{
    if (IsValue())
        return m_value;
    std::vector<std::string> values;
    values.reserve(m_args.size());
    for (const Phrase& arg : m_args)
        values.push_back(arg.Text());
    return Fill(IsCounted() ? FillCount(m_pattern, m_count) : std::string(m_pattern), values);
}
