#pragma once
// The network endpoints that opened last, newest first, kept in the configuration folder
// (endpoints.conf, one a line) so the port list can offer them again. No Qt.

#include <string>
#include <vector>

class RecentEndpoints {
public:
    static constexpr std::size_t kKept = 5;
    static constexpr const char* kFileName = "endpoints.conf";

    // Reads the file at `path` (nothing when it is missing or empty).
    static std::vector<std::string> Load(const std::string& path);
    // `endpoint` first, without repeats, at most kKept; false with a reason when the
    // file cannot be written.
    static bool Add(const std::string& path, const std::string& endpoint, std::string& reason);
};
