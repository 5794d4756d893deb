/*
 * Trims, lowers, checks and mends text byte by byte, without the locale. ValidUtf8 and Utf8Mended
 * both walk the text with Utf8Sequence, which answers how many bytes to step over, and differ in
 * what a 0 makes them do: the one refuses the text, the other replaces a byte and goes on.
 */
#include "modbus/TextWords.h"

#include <cstdint>

namespace {

const char* const kBlanks = " \t\r";

// The length of the well-formed UTF-8 sequence at `i` (no overlong form, no surrogate,
// nothing above U+10FFFF); 0 when none begins there.
std::size_t Utf8Sequence(const std::string& text, std::size_t i)
{
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80)
        return 1;
    std::size_t more;
    std::uint32_t cp;
    if ((c & 0xE0) == 0xC0)
        more = 1, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0)
        more = 2, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0)
        more = 3, cp = c & 0x07;
    else
        return 0;
    // i + more is the index of the last byte of the sequence, so a text cut off in the middle is
    // refused before the loop reads past its end.
    if (i + more >= text.size())
        return 0;
    for (std::size_t k = 1; k <= more; ++k) {
        const auto t = static_cast<unsigned char>(text[i + k]);
        if ((t & 0xC0) != 0x80)
            return 0;
        cp = cp << 6 | (t & 0x3F);
    }
    static constexpr std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    // C0 AF decodes to 0x2F, below the 0x80 that two bytes must reach, so it is an overlong form.
    if (cp < kLeast[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return more + 1;
}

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

bool TextWords::ValidUtf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = Utf8Sequence(text, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string TextWords::Utf8Mended(const std::string& text)
{
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    std::string mended;
    mended.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t n = Utf8Sequence(text, i)) {
            mended.append(text, i, n);
            i += n;
        } else {
            mended += kReplacement;
            // Only one byte is passed, so what follows gets its own chance: E4 41 becomes U+FFFD
            // and then A.
            ++i;
        }
    }
    return mended;
}
