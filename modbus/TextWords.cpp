#include "modbus/TextWords.h"

#include <cstdint>

namespace {

const char* const kBlanks = " \t\r";

} // namespace

std::string TextWords::Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string TextWords::Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string TextWords::Utf8Mended(const std::string& text)
{
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    std::string mended;
    mended.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t more = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            mended += text[i++];
            continue;
        }
        if ((c & 0xE0) == 0xC0)
            more = 1, cp = c & 0x1F;
        else if ((c & 0xF0) == 0xE0)
            more = 2, cp = c & 0x0F;
        else if ((c & 0xF8) == 0xF0)
            more = 3, cp = c & 0x07;
        bool valid = more > 0;
        for (std::size_t k = 1; valid && k <= more; ++k) {
            if (i + k >= text.size()) {
                valid = false;
                break;
            }
            const auto t = static_cast<unsigned char>(text[i + k]);
            valid = (t & 0xC0) == 0x80;
            cp = cp << 6 | (t & 0x3F);
        }
        static constexpr std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (valid && (cp < kLeast[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            valid = false;
        if (valid) {
            mended.append(text, i, more + 1);
            i += more + 1;
        } else {
            mended += kReplacement;
            ++i;
        }
    }
    return mended;
}
