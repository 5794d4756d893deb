#pragma once
// Where the module list lives between runs, and reading and writing it: a small
// text file in the user's configuration folder, replaced whole or not at all.

#include "records/ModuleList.h"

#include <cstddef>
#include <string>

class ModuleListFile {
public:
    // A module list is a few kilobytes; anything far larger is some other file.
    static constexpr std::size_t kLargest = 64 * 1024;

    // $XDG_CONFIG_HOME/dalvex/modules.conf, else ~/.config/dalvex/modules.conf;
    // empty when neither folder is known.
    static std::string DefaultPath();

    enum class Status { Loaded, Missing, Failed };
    struct Loaded {
        Status status = Status::Missing;
        ModuleList list;
        std::string error; // Failed: names the file and what is wrong with it
        Phrase why;        // the same, for the window's language
    };
    static Loaded Load(const std::string& path);
    // Written to a new file beside it, synced and renamed over it, so a crash
    // leaves the old list or the new one; the folder is made when missing.
    static bool Save(const std::string& path, const ModuleList& list, std::string& error);
    static bool Save(const std::string& path, const ModuleList& list, Phrase& error);
    // The translation context of the reasons.
    static constexpr const char* kContext = "ModuleListFile";
};
