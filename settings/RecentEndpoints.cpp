/*
 * Keeps a short list of distinct lines in a text file, newest first: Add rereads it through Load,
 * puts the new entry in front and has ConfigFile::Replace write the whole text, so nothing is held
 * in memory between calls.
 */
#include "settings/RecentEndpoints.h"

#include "settings/ConfigFile.h"

#include <algorithm>
#include <fstream>

std::vector<std::string> RecentEndpoints::Load(const std::string& path)
{
    std::vector<std::string> endpoints;
    std::ifstream in(path);
    std::string line;
    while (endpoints.size() < kKept && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && std::find(endpoints.begin(), endpoints.end(), line) == endpoints.end())
            endpoints.push_back(line);
    }
    return endpoints;
}

bool RecentEndpoints::Add(const std::string& path, const std::string& endpoint, std::string& reason)
{
    std::vector<std::string> endpoints = Load(path);
    // Removing before inserting moves a known entry: adding B to A, B, C gives B, A, C.
    endpoints.erase(std::remove(endpoints.begin(), endpoints.end(), endpoint), endpoints.end());
    endpoints.insert(endpoints.begin(), endpoint);
    if (endpoints.size() > kKept)
        endpoints.resize(kKept);
    std::string text;
    for (const std::string& e : endpoints)
        text += e + "\n";
    return ConfigFile::Replace(path, text, reason);
}
