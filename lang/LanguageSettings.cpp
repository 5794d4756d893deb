#include "LanguageSettings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kKey = "language";

std::string Trimmed(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// The value of `key` on a "key=value" line, or nothing.
bool ValueOf(const std::string& line, std::string& value)
{
    const auto eq = line.find('=');
    if (eq == std::string::npos || Trimmed(line.substr(0, eq)) != kKey)
        return false;
    value = Trimmed(line.substr(eq + 1));
    return true;
}

} // namespace

std::string LanguageSettings::DefaultPath()
{
    // A relative XDG_CONFIG_HOME does not count, by the base-directory convention.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    if (xdg && xdg[0] == '/') {
        folder = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            const passwd* pw = ::getpwuid(::getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        if (!home || home[0] != '/')
            return {};
        folder = std::string(home) + "/.config";
    }
    return folder + "/dalvex/settings.conf";
}

LanguageSettings::Loaded LanguageSettings::Load(const std::string& path)
{
    Loaded out;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found)
        return out;
    if (ec || status.type() != std::filesystem::file_type::regular) {
        out.error = path + ": " + (ec ? ec.message() : std::string("not a regular file"));
        return out;
    }
    std::ifstream in(path);
    if (!in) {
        out.error = path + ": " + std::strerror(errno);
        return out;
    }
    std::string line, value;
    while (std::getline(in, line)) {
        if (!ValueOf(line, value))
            continue;
        if (const auto p = LanguageChoice::Parse(value))
            out.preference = *p;
        else
            out.error = path + ": unknown language \"" + value + "\"";
    }
    return out;
}

bool LanguageSettings::Save(const std::string& path, LanguagePreference preference, std::string& error)
{
    namespace fs = std::filesystem;
    if (path.empty()) {
        error = "no configuration folder (HOME is not set)";
        return false;
    }
    std::vector<std::string> lines;
    if (std::ifstream in(path); in) {
        std::string line, value;
        while (std::getline(in, line))
            if (!ValueOf(line, value))
                lines.push_back(line);
    }
    lines.push_back(std::string(kKey) + "=" + LanguageChoice::Word(preference));

    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    if (ec) {
        error = fs::path(path).parent_path().string() + ": " + ec.message();
        return false;
    }
    // Renamed into place, so a crash never leaves half a file.
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        for (const std::string& line : lines)
            out << line << '\n';
        out.flush();
        if (!out) {
            error = temporary + ": " + std::strerror(errno);
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
