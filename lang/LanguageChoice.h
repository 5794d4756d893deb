#pragma once
// Which language the windows speak: the user's saved choice, else the desktop's locale,
// read in the order gettext reads it (LANGUAGE, LC_ALL, LC_MESSAGES, LANG). No Qt.

#include <functional>
#include <optional>
#include <string_view>

enum class Language { Chinese, English };
// What the user picked in the window menu; System follows the locale.
enum class LanguagePreference { System, Chinese, English };

class LanguageChoice {
public:
    // Looks a variable up; null when it is not set.
    using Environment = std::function<const char*(const char* name)>;

    // The locale's language. The locale is the first non-empty of LC_ALL, LC_MESSAGES
    // and LANG; unless it is C or POSIX, the list in LANGUAGE is asked first. The first
    // Chinese or English entry decides; a locale of any other language reads English
    // (more of those readers know it than Chinese), and C, POSIX or no locale at all
    // keep the Chinese the program has always shown.
    static Language FromLocale(const Environment& env);
    static Language Decide(LanguagePreference preference, const Environment& env);
    // The process's own environment.
    static Environment ProcessEnvironment();

    // The words of the settings file: "system", "zh", "en".
    static const char* Word(LanguagePreference preference);
    static std::optional<LanguagePreference> Parse(std::string_view word);
};
