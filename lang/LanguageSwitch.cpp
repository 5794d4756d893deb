/*
 * Holds the process-wide language state and swaps the Qt translators that carry it out. Start
 * loads the saved preference and Choose stores a new one; both turn it into a language with
 * LanguageChoice::Decide and pass it to Apply, which alone installs and removes translators.
 * SetSettingsPath has to come before Start or Choose to have an effect on them.
 */
#include "lang/LanguageSwitch.h"

#include "lang/LanguageSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

#include <optional>

namespace {

struct State {
    Language current = Language::Chinese;
    LanguagePreference preference = LanguagePreference::System;
    // Unset means the default path. An empty string that was set is used as given, and saving then
    // fails with a message.
    std::optional<std::string> settingsPath;
    // Owned by the application object, so they go with it.
    QTranslator* program = nullptr;
    QTranslator* qt = nullptr;
};

State& Get()
{
    static State s;
    return s;
}

// Takes the pointer by reference to null it, so the state does not keep a deleted translator and a
// second call does nothing.
void Remove(QTranslator*& translator)
{
    if (!translator)
        return;
    QCoreApplication::removeTranslator(translator);
    delete translator;
    translator = nullptr;
}

// An installed catalogue beside the program (<prefix>/share/dalvex/translations) is
// preferred, so a corrected one can be dropped in; else the one built into it.
bool LoadProgram(QTranslator& t, const QString& name)
{
    const QString installed =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../share/dalvex/translations"));
    return t.load(name, installed) || t.load(name, QStringLiteral(":/i18n"));
}

} // namespace

Language LanguageSwitch::Start()
{
    const LanguageSettings::Loaded saved = LanguageSettings::Load(SettingsPath());
    if (!saved.error.empty())
        qWarning("dalvex: %s", saved.error.c_str());
    Get().preference = saved.preference;
    const Language language = LanguageChoice::Decide(saved.preference, LanguageChoice::ProcessEnvironment());
    Apply(language);
    return language;
}

bool LanguageSwitch::Apply(Language language)
{
    State& s = Get();
    auto* app = QCoreApplication::instance();
    // Returns before current is changed, so Current() does not follow a preference that Start or
    // Choose has already stored.
    if (!app)
        return false; // nothing to install into, nobody to tell
    // Removing and installing each tell the windows; the events are merged.
    Remove(s.program);
    Remove(s.qt);
    s.current = language;
    bool complete = true;

    const QString qtName =
        language == Language::English ? QStringLiteral("qtbase_en") : QStringLiteral("qtbase_zh_CN");
    auto* qt = new QTranslator(app);
    // Only a loaded translator goes into the state; otherwise the pointer stays null, as Remove
    // left it.
    if (qt->load(qtName, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        s.qt = qt;
        QCoreApplication::installTranslator(qt);
    } else {
        delete qt;
        complete = false;
    }
    if (language == Language::English) {
        auto* program = new QTranslator(app);
        if (LoadProgram(*program, QStringLiteral("dalvex_en"))) {
            s.program = program;
            // Installed after Qt's own catalogue and so searched before it, as Qt asks the latest
            // translator first.
            QCoreApplication::installTranslator(program);
        } else {
            delete program;
            complete = false;
        }
    }
    return complete;
}

Language LanguageSwitch::Current()
{
    return Get().current;
}

std::string LanguageSwitch::Choose(LanguagePreference preference)
{
    // Set before Apply, because a menu reads Preference() when the LanguageChange event reaches
    // it.
    Get().preference = preference;
    Apply(LanguageChoice::Decide(preference, LanguageChoice::ProcessEnvironment()));
    std::string error;
    LanguageSettings::Save(SettingsPath(), preference, error);
    return error;
}

LanguagePreference LanguageSwitch::Preference()
{
    return Get().preference;
}

void LanguageSwitch::SetSettingsPath(const std::string& path)
{
    Get().settingsPath = path;
}

std::string LanguageSwitch::SettingsPath()
{
    return Get().settingsPath ? *Get().settingsPath : LanguageSettings::DefaultPath();
}
