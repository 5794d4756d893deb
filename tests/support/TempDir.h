#pragma once
// A private folder under /tmp, removed with all it holds when the object goes, and files
// made in it.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

class TempDir {
public:
    // /tmp/<tag>-XXXXXX; Path() is empty when it could not be made.
    explicit TempDir(const std::string& tag = "dalvex-test")
    {
        std::string pattern = "/tmp/" + tag + "-XXXXXX";
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    // A new file `name` in the folder holding `content`; its path.
    std::string File(const std::string& name, const std::string& content = {}) const
    {
        const std::string path = m_path + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

private:
    std::string m_path;
};
