#include "records/JsonText.h"

#include <cstdio>

std::string JsonText::Quoted(const std::string& text)
{
    std::string out = "\"";
    const auto escape = [&](unsigned char c) {
        char b[8];
        std::snprintf(b, sizeof b, "\\u%04x", c);
        out += b;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        default: break;
        }
        if (c < 0x20) {
            escape(c);
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        // A whole UTF-8 sequence passes; a byte that is none (a path's raw bytes) is
        // escaped on its own, so the line stays JSON.
        const std::size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
        bool whole = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; whole && k < length; ++k)
            whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (whole && length == 3) {
            const auto c1 = static_cast<unsigned char>(text[i + 1]);
            whole = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0); // overlong, surrogate
        }
        if (whole && length == 4) {
            const auto c1 = static_cast<unsigned char>(text[i + 1]);
            whole = !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
        }
        if (!whole) {
            escape(c);
            continue;
        }
        out.append(text, i, length);
        i += length - 1;
    }
    return out + '"';
}
