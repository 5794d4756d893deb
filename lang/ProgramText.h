#pragma once
// The programs' messages without Qt (the shell, the bridge) in the window's language: the
// kept choice of the window menu, else the locale. Chinese is the source language; the
// English comes from the window's own catalogue (translations/dalvex_en.ts), built into a
// table, so a text that means the same reads the same in the window and in a terminal.

#include "lang/LanguageChoice.h"
#include "modbus/Phrase.h"

#include <cstddef>
#include <string>

class ProgramText {
public:
    // The translation context of the program's own texts.
    static constexpr const char* kContext = "DalvexCli";

    // Between a counted text's English forms (one, more) in its entry's `english`.
    static constexpr char kFormSeparator = '\x1f';

    struct Entry {
        const char* context;
        const char* source;
        const char* english;
    };
    // Generated from the catalogue.
    static const Entry kEnglish[];
    static const std::size_t kEnglishCount;

    static void SetLanguage(Language language);
    static Language Current();
    // The window's choice as the settings file keeps it, else the locale.
    static Language FromSettingsAndLocale();

    // `source` under `context` in the current language; as it is when the catalogue has
    // no finished entry.
    static std::string Tr(const char* context, const std::string& source);
    static std::string Of(const Phrase& phrase);
};
