#pragma once
// The program's settings file, $XDG_CONFIG_HOME/dalvex/settings.conf (else
// ~/.config/dalvex/settings.conf): "key=value" lines; it holds the language chosen in
// the window menu. Lines it does not know are kept when it is written. No Qt.

#include "lang/LanguageChoice.h"

#include <string>

class LanguageSettings {
public:
    // Empty when neither an absolute XDG_CONFIG_HOME nor a home folder is known.
    static std::string DefaultPath();

    struct Loaded {
        LanguagePreference preference = LanguagePreference::System;
        std::string error; // why the file could not be read or the value not used
    };
    // A file that does not exist is no error: the locale decides.
    static Loaded Load(const std::string& path);
    // Writes the choice (a new file beside it, then renamed over it); false with the
    // reason in `error`.
    static bool Save(const std::string& path, LanguagePreference preference, std::string& error);
};
