// The settings file: where it lives, the choice written and read back, a missing or
// damaged file, lines of other settings kept.

#include "lang/LanguageSettings.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

// The tests run Load and Save on files in a temporary directory and compare the results with the
// exact file text. Read and Write go round LanguageSettings, so a mistake shared by Load and Save
// cannot hide itself. ScopedEnv serves the path test, where DefaultPath depends on the
// environment. Load reports trouble in its error text and still hands back the System preference.
std::string Read(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

// Sets a variable for the test's length.
class ScopedEnv {
public:
    // A null value removes the variable for the scope. The name is kept as a bare pointer, so it
    // must outlive the object; the literals used here do.
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        // The old value is copied before the change, since setenv may invalidate the pointer
        // getenv returned.
        if (const char* old = std::getenv(name))
            m_old = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // A variable that was not set before is removed again, not left empty.
    ~ScopedEnv() { m_old ? ::setenv(m_name, m_old->c_str(), 1) : ::unsetenv(m_name); }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(LanguageSettings, PathFollowsTheBaseDirectoryConvention)
{
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/srv/cfg");
        EXPECT_EQ(LanguageSettings::DefaultPath(), "/srv/cfg/dalvex/settings.conf");
    }
    ScopedEnv home("HOME", "/home/tech");
    // A relative, an empty and an unset XDG_CONFIG_HOME all fall back to .config under HOME. The
    // cast gives the null the same type as the literals, which the braced list needs.
    for (const char* ignored : {"relative/cfg", "", static_cast<const char*>(nullptr)}) {
        ScopedEnv xdg("XDG_CONFIG_HOME", ignored);
        EXPECT_EQ(LanguageSettings::DefaultPath(), "/home/tech/.config/dalvex/settings.conf");
    }
}

TEST(LanguageSettings, ChoiceIsWrittenAndReadBackInFoldersMadeOnTheWay)
{
    const TempDir dir;
    const std::string path = dir.Path() + "/config/dalvex/settings.conf";
    EXPECT_EQ(LanguageSettings::Load(path).preference, LanguagePreference::System);
    EXPECT_EQ(LanguageSettings::Load(path).error, ""); // none saved yet is no error
    // System comes last, so the check after the loop shows that it is written out as a word and
    // that three saves leave a single line.
    for (LanguagePreference p : {LanguagePreference::English, LanguagePreference::Chinese,
                                 LanguagePreference::System}) {
        std::string error;
        ASSERT_TRUE(LanguageSettings::Save(path, p, error)) << error;
        const LanguageSettings::Loaded loaded = LanguageSettings::Load(path);
        EXPECT_EQ(loaded.preference, p);
        EXPECT_EQ(loaded.error, "");
    }
    EXPECT_EQ(Read(path), "language=system\n");
}

TEST(LanguageSettings, OtherLinesAreKeptAndTheLastWordCounts)
{
    const TempDir dir;
    const std::string path = dir.Path() + "/settings.conf";
    Write(path, "# kept\nlanguage = zh\nfont=big\n");
    EXPECT_EQ(LanguageSettings::Load(path).preference, LanguagePreference::Chinese);
    std::string error;
    ASSERT_TRUE(LanguageSettings::Save(path, LanguagePreference::English, error)) << error;
    // Save drops the old language line and appends the new one at the end, so font=big moves up
    // while the comment line stays. Load accepted the blanks around the equals sign in the old
    // line.
    EXPECT_EQ(Read(path), "# kept\nfont=big\nlanguage=en\n");
}

TEST(LanguageSettings, DamageIsReportedAndTheLocaleDecides)
{
    const TempDir dir;
    const std::string path = dir.Path() + "/settings.conf";
    Write(path, "language=klingon\n");
    const LanguageSettings::Loaded unknown = LanguageSettings::Load(path);
    EXPECT_EQ(unknown.preference, LanguagePreference::System);
    // The error has to quote the word that was not understood.
    EXPECT_NE(unknown.error.find("klingon"), std::string::npos) << unknown.error;

    // A folder where the file should be: cannot be read, cannot be replaced.
    const std::string folder = dir.Path() + "/taken";
    // Mode 0700 gives the owner full access, so it is the folder itself, not a missing permission,
    // that makes both calls fail.
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    EXPECT_NE(LanguageSettings::Load(folder).error, "");
    std::string error;
    EXPECT_FALSE(LanguageSettings::Save(folder, LanguagePreference::English, error));
    EXPECT_NE(error, "");
    // An empty path must make Save return false.
    EXPECT_FALSE(LanguageSettings::Save("", LanguagePreference::English, error));
}

} // namespace
