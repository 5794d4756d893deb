// Which language the windows speak: the locale variables in gettext's order, the
// languages Dalvex has and the others, C and POSIX; a saved choice over all of them;
// the settings file's words.

#include "lang/LanguageChoice.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using Env = std::map<std::string, std::string>;

// A map of variables plays the process environment, so no test touches the real one. From wraps
// the map as the lookup function that LanguageChoice asks for each name. The same table of rows
// serves twice: once where the locale decides, and once where a saved preference must win whatever
// the row says. The last test covers the words that stand for the preferences.
LanguageChoice::Environment From(const Env& env)
{
    // The map is captured by reference and the returned pointer leads into it, so the map must
    // outlive the function. The rows of the static table do.
    return [&env](const char* name) -> const char* {
        const auto it = env.find(name);
        // A missing variable gives null and an empty one gives "", as getenv does, so the rows can
        // tell the two apart.
        return it == env.end() ? nullptr : it->second.c_str();
    };
}

constexpr Language zh = Language::Chinese;
constexpr Language en = Language::English;

// The name only labels a failure through SCOPED_TRACE; env holds just the variables that are set,
// and those left out count as unset.
struct LocaleRow {
    const char* name;
    Env env;
    Language expected;
};

// No locale, C and POSIX give Chinese, while a real locale of a language other than Chinese gives
// English. In the list row, LANG=de_DE alone would give English, but LANGUAGE=fr:zh_CN:en passes
// over fr and stops at zh_CN, so Chinese is expected and the later en has no effect.
const LocaleRow kLocaleRows[] = {
    {"nothing set", {}, zh},
    {"LANG C", {{"LANG", "C"}}, zh},
    {"LANG POSIX", {{"LANG", "POSIX"}}, zh},
    {"LANG C.UTF-8", {{"LANG", "C.UTF-8"}}, zh},
    {"LANG Chinese", {{"LANG", "zh_CN.UTF-8"}}, zh},
    {"LANG Chinese of Taiwan", {{"LANG", "zh_TW.UTF-8"}}, zh},
    {"LANG English", {{"LANG", "en_US.UTF-8"}}, en},
    {"LANG English, no territory", {{"LANG", "en"}}, en},
    {"LANG English with a modifier", {{"LANG", "en_GB.UTF-8@euro"}}, en},
    {"LANG German reads English", {{"LANG", "de_DE.UTF-8"}}, en},
    {"empty LANG is no locale", {{"LANG", ""}}, zh},
    // LC_ALL over LC_MESSAGES over LANG.
    {"LC_MESSAGES over LANG", {{"LANG", "zh_CN.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}}, en},
    {"LC_ALL over LC_MESSAGES", {{"LC_MESSAGES", "en_US.UTF-8"}, {"LC_ALL", "zh_CN.UTF-8"}}, zh},
    {"LC_ALL C over an English LANG", {{"LANG", "en_US.UTF-8"}, {"LC_ALL", "C"}}, zh},
    {"empty LC_ALL is skipped", {{"LANG", "en_US.UTF-8"}, {"LC_ALL", ""}}, en},
    // LANGUAGE first, but only over a locale other than C.
    {"LANGUAGE over LANG", {{"LANG", "zh_CN.UTF-8"}, {"LANGUAGE", "en_US"}}, en},
    {"LANGUAGE ignored under C", {{"LANG", "C"}, {"LANGUAGE", "en_US"}}, zh},
    {"LANGUAGE ignored without a locale", {{"LANGUAGE", "en"}}, zh},
    {"LANGUAGE list: the first known", {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "fr:zh_CN:en"}}, zh},
    {"LANGUAGE of unknowns: the locale", {{"LANG", "zh_CN.UTF-8"}, {"LANGUAGE", "fr:de"}}, zh},
    {"LANGUAGE of unknowns, other locale", {{"LANG", "fr_FR.UTF-8"}, {"LANGUAGE", "fr:de"}}, en},
    {"LANGUAGE with empty entries", {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "::zh"}}, zh},
};

TEST(LanguageChoice, LocaleDecides)
{
    for (const LocaleRow& row : kLocaleRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LanguageChoice::FromLocale(From(row.env)), row.expected);
        // With the System preference, Decide has to agree with FromLocale on every row.
        EXPECT_EQ(LanguageChoice::Decide(LanguagePreference::System, From(row.env)), row.expected);
    }
}

TEST(LanguageChoice, SavedChoiceOverridesTheLocale)
{
    for (const LocaleRow& row : kLocaleRows) {
        SCOPED_TRACE(row.name);
        // Both choices are tried on each row, so one of them always contradicts what the locale
        // would give.
        EXPECT_EQ(LanguageChoice::Decide(LanguagePreference::Chinese, From(row.env)), zh);
        EXPECT_EQ(LanguageChoice::Decide(LanguagePreference::English, From(row.env)), en);
    }
}

TEST(LanguageChoice, SettingsWords)
{
    const std::pair<const char*, LanguagePreference> words[] = {
        {"system", LanguagePreference::System},
        {"zh", LanguagePreference::Chinese},
        {"en", LanguagePreference::English},
    };
    // Word and Parse must be inverses, or a saved choice would not be read back as itself.
    for (auto [word, preference] : words) {
        EXPECT_STREQ(LanguageChoice::Word(preference), word);
        EXPECT_EQ(LanguageChoice::Parse(word), preference);
    }
    // Matching is exact: another case, a longer name, a locale name or a trailing blank yields no
    // preference instead of a guessed one.
    for (const char* unknown : {"", "EN", "english", "zh_CN", "en "})
        EXPECT_EQ(LanguageChoice::Parse(unknown), std::nullopt) << unknown;
}

} // namespace
