#pragma once
// A text for the window from code built without Qt: a pattern in the source language
// (Chinese), marked for the catalogue with QT_TRANSLATE_NOOP(context, pattern), and what
// goes into its %1, %2, ...: plain values, or phrases of their own (a file's name and
// what is wrong in it). The window translates each pattern and fills it in; without a
// window, Text() gives the source text.

#include "modbus/TranslateNoop.h"

#include <string>
#include <utility>
#include <vector>

class Phrase {
public:
    Phrase() = default;
    Phrase(const char* context, const char* pattern, std::vector<Phrase> args = {})
        : m_context(context), m_pattern(pattern), m_args(std::move(args))
    {
    }
    // A value that no language changes: a number, a path, the system's own words.
    Phrase(std::string value) : m_value(std::move(value)) {}
    Phrase(const char* value) : m_value(value ? value : "") {}
    // A pattern marked with QT_TRANSLATE_N_NOOP whose %n is `count`: "1 module", "2 modules".
    static Phrase Counted(const char* context, const char* pattern, long long count, std::vector<Phrase> args = {})
    {
        Phrase p(context, pattern, std::move(args));
        p.m_count = count < 0 ? 0 : count;
        return p;
    }

    bool Empty() const { return !m_pattern && m_value.empty(); }
    // A value rather than a pattern.
    bool IsValue() const { return !m_pattern; }
    const char* Context() const { return m_context; }
    const char* Pattern() const { return m_pattern; }
    const std::string& Value() const { return m_value; }
    const std::vector<Phrase>& Args() const { return m_args; }
    bool IsCounted() const { return m_count >= 0; }
    long long Count() const { return m_count; }

    // `pattern` with each %n replaced by the n-th of `values`, in one pass, so a value
    // holding "%2" stays as it is. A %n without a value is kept.
    static std::string Fill(const std::string& pattern, const std::vector<std::string>& values);
    // `pattern` with each %n replaced by `count`.
    static std::string FillCount(const std::string& pattern, long long count);
    // The source text.
    std::string Text() const;

private:
    const char* m_context = "";
    const char* m_pattern = nullptr;
    std::string m_value;
    std::vector<Phrase> m_args;
    long long m_count = -1; // none
};
