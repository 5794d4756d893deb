#pragma once
// A file of the user's configuration folder, $XDG_CONFIG_HOME/dalvex (else
// ~/.config/dalvex): where it lives, and writing it whole or not at all. No Qt.

#include <string>

class ConfigFile {
public:
    // The path of `name` in that folder; empty when neither an absolute XDG_CONFIG_HOME
    // nor a home folder is known.
    static std::string PathOf(const std::string& name);

    // `text` goes to a new file beside `path`, synced and renamed over it (the folder
    // is made when missing), so a crash leaves the old file or the new one. False with
    // the system's reason in `reason`.
    static bool Replace(const std::string& path, const std::string& text, std::string& reason);
};
