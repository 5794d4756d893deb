/*
 * Reads and rewrites a settings file of which only the language line is understood. Load and Save
 * both sort lines with ValueOf, so the lines Load reads as the language are the ones Save drops
 * before it adds the new one, and the others pass through in order. Save hands the finished text
 * to ConfigFile::Replace and does not write to the path itself.
 */
#include "lang/LanguageSettings.h"

#include "settings/ConfigFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

constexpr const char* kKey = "language";

std::string Trimmed(const std::string& s)
{
    // The carriage return is in the set because getline leaves it on lines that end in CR LF.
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
    return ConfigFile::PathOf("settings.conf");
}

LanguageSettings::Loaded LanguageSettings::Load(const std::string& path)
{
    Loaded out;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // Tested before ec, since status may set ec too for a path that does not exist.
    if (status.type() == std::filesystem::file_type::not_found)
        return out;
    // Checked before opening, because opening a FIFO for reading can block until something writes
    // to it.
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
        // The last understood line wins when the key is repeated. An unknown word leaves the
        // preference as it was, so an error and a usable preference can come back together.
        if (const auto p = LanguageChoice::Parse(value))
            out.preference = *p;
        else
            out.error = path + ": unknown language \"" + value + "\"";
    }
    return out;
}

bool LanguageSettings::Save(const std::string& path, LanguagePreference preference, std::string& error)
{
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

    std::string text;
    for (const std::string& line : lines)
        text += line + '\n';
    std::string reason;
    if (!ConfigFile::Replace(path, text, reason)) {
        error = path + ": " + reason;
        return false;
    }
    return true;
}
