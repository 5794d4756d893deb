#pragma once
// The small reading every text the programs take in needs (options, INI keys, list
// files, simulator specs): blanks cut off the ends, words compared without case. ASCII
// only, so a UTF-8 name passes through unchanged whatever the locale.

#include <string>

class TextWords {
public:
    // `text` without the spaces, tabs and carriage returns at its ends.
    static std::string Trim(const std::string& text);
    // `text` with A-Z made a-z.
    static std::string Lower(std::string text);
    // Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
    static bool ValidUtf8(const std::string& text);
    // `text` with each byte that begins no valid UTF-8 sequence made U+FFFD, as Qt reads
    // it: a name written to a file then says what a window shows of it.
    static std::string Utf8Mended(const std::string& text);
};
