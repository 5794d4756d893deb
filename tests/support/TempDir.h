#pragma once
// A private folder under /tmp, removed with all it holds when the object goes.

#include <cstdlib>
#include <filesystem>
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

private:
    std::string m_path;
};
