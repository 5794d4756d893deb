#pragma once
// A text for the window from code built without Qt: a pattern in the source language
// (Chinese), marked for the catalogue with QT_TRANSLATE_NOOP(context, pattern), and the
// values of its %1, %2, ... The window translates the pattern and fills it in; without a
// window, Text() gives the source text.

#include "TranslateNoop.h"

#include <string>
#include <utility>
#include <vector>

class Phrase {
public:
    Phrase() = default;
    Phrase(const char* context, const char* pattern, std::vector<std::string> args = {})
        : m_context(context), m_pattern(pattern), m_args(std::move(args))
    {
    }

    bool Empty() const { return !m_pattern || !*m_pattern; }
    const char* Context() const { return m_context; }
    const char* Pattern() const { return m_pattern; }
    const std::vector<std::string>& Args() const { return m_args; }

    // `pattern` (the source or a translation of it) with each %n replaced by the n-th
    // value, in one pass, so a value holding "%2" stays as it is. A %n without a value
    // is kept.
    std::string Fill(const std::string& pattern) const;
    // The source text.
    std::string Text() const { return Empty() ? std::string() : Fill(m_pattern); }

private:
    const char* m_context = "";
    const char* m_pattern = "";
    std::vector<std::string> m_args;
};
