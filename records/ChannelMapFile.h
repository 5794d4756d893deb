#pragma once
// A channel map's CSV file, read whole (only a regular file, bounded) and written whole
// or not at all. Every reason names the file, and the line where there is one.

#include "records/ChannelMap.h"

#include <string>

class ChannelMapFile {
public:
    enum class Status { Loaded, Missing, Failed };
    struct Loaded {
        Status status = Status::Missing;
        ChannelMap map;
        Phrase why;        // Missing and Failed: "<file> 第3行: ..."
        std::string error; // the same in the source language
    };
    // The map the monitor keeps beside its default module list, which the other windows
    // read: $XDG_CONFIG_HOME/dalvex/channels.csv, else ~/.config/dalvex/channels.csv.
    static std::string DefaultPath();
    // With `modules`, an entry on a listed address must fit the module's type.
    static Loaded Load(const std::string& path, const ModuleList* modules);
    static bool Save(const std::string& path, const ChannelMap& map, Phrase& error);
    static constexpr const char* kContext = "ChannelMapFile";
};
