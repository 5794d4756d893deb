/*
 * Turns environment variables and a stored preference into one of two languages, and keeps no
 * state of its own. Decide settles an explicit preference at once and leaves System to FromLocale,
 * which reads the variables through the lookup function it is given, so a caller can pass a table
 * in place of the real environment. Word and Parse convert between a preference and its settings
 * word; Parse compares against Word, so the spelling is kept in one place.
 */
#include "lang/LanguageChoice.h"

#include <cstdlib>
#include <string>

namespace {

// "zh_CN.UTF-8@x" -> "zh": the language is what comes before territory, codeset and
// modifier.
std::string_view LanguageCode(std::string_view locale)
{
    // Without any of the three characters find_first_of gives npos and substr takes the whole
    // string, so "en" stays "en".
    return locale.substr(0, locale.find_first_of("_.@"));
}

bool IsPlainC(std::string_view locale)
{
    const std::string_view code = LanguageCode(locale);
    return locale.empty() || code == "C" || code == "POSIX";
}

std::optional<Language> Known(std::string_view locale)
{
    const std::string_view code = LanguageCode(locale);
    if (code == "zh")
        return Language::Chinese;
    if (code == "en")
        return Language::English;
    return std::nullopt;
}

} // namespace

Language LanguageChoice::FromLocale(const Environment& env)
{
    auto value = [&](const char* name) -> std::string_view {
        const char* v = env ? env(name) : nullptr;
        // Unset and set to nothing both read as empty, so the fallbacks below treat them alike.
        return v ? v : "";
    };
    std::string_view locale = value("LC_ALL");
    if (locale.empty())
        locale = value("LC_MESSAGES");
    if (locale.empty())
        locale = value("LANG");
    // As gettext does, LANGUAGE counts only where a locale other than C is set.
    if (IsPlainC(locale))
        return Language::Chinese;
    std::string_view list = value("LANGUAGE");
    // With LANGUAGE set to "de:en_GB:zh", de is not known and is skipped, en_GB decides for
    // English, and zh is not reached.
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        if (const auto known = Known(list.substr(0, colon)))
            return *known;
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    return Known(locale).value_or(Language::English);
}

Language LanguageChoice::Decide(LanguagePreference preference, const Environment& env)
{
    switch (preference) {
    case LanguagePreference::Chinese: return Language::Chinese;
    case LanguagePreference::English: return Language::English;
    case LanguagePreference::System: break;
    }
    return FromLocale(env);
}

LanguageChoice::Environment LanguageChoice::ProcessEnvironment()
{
    return [](const char* name) -> const char* { return std::getenv(name); };
}

const char* LanguageChoice::Word(LanguagePreference preference)
{
    switch (preference) {
    case LanguagePreference::Chinese: return "zh";
    case LanguagePreference::English: return "en";
    case LanguagePreference::System: break;
    }
    return "system";
}

std::optional<LanguagePreference> LanguageChoice::Parse(std::string_view word)
{
    for (LanguagePreference p :
         {LanguagePreference::System, LanguagePreference::Chinese, LanguagePreference::English})
        if (word == Word(p))
            return p;
    return std::nullopt;
}
