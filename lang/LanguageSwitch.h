#pragma once
// The language the windows speak, switched while they are open: the program's
// catalogue (Chinese is the source, so it needs none) and Qt's own for its standard
// dialogs and buttons. Installing them sends every window a LanguageChange event,
// on which it sets its texts again. Call from the GUI thread, with the application
// object alive.

#include "lang/LanguageChoice.h"

#include <string>

class LanguageSwitch {
public:
    // At start: the choice saved in the settings file, else the locale.
    static Language Start();
    // Installs the catalogues of `language` in place of the previous ones. False when
    // one that the language needs could not be loaded (the other one still applies).
    static bool Apply(Language language);
    static Language Current();

    // The user's choice from the window menu: applied at once and kept in the settings
    // file. The error of saving, if any (the choice still holds until the program ends).
    static std::string Choose(LanguagePreference preference);
    static LanguagePreference Preference();

    // Where the choice is kept; the default is LanguageSettings::DefaultPath().
    static void SetSettingsPath(const std::string& path);
    static std::string SettingsPath();
};
