/*
 * Creates symbolic links to the port's path and takes them down when the run ends. Publish gets
 * its folder from Directory, has PrepareDirectory check it and tries numbered names, while AddLink
 * works at a path the user chose. Both record what they made in m_links, from which RemoveAll
 * works; the destructor calls it too, so an early return from main still cleans up.
 */
#include "sim/SimPublisher.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// readlink adds no terminating zero, so its result sets the length. A path that is gone or is no
// link gives an empty text, which matches no recorded target.
std::string LinkTarget(const std::string& path)
{
    char buffer[4096];
    const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
    return n < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(n));
}

} // namespace

SimPublisher::~SimPublisher()
{
    RemoveAll();
}

std::string SimPublisher::Directory()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] != '\0')
        return std::string(runtime) + "/dalvex";
    return "/tmp/dalvex-" + std::to_string(getuid());
}

bool SimPublisher::PrepareDirectory(const std::string& dir, std::string& error)
{
    // EEXIST is normal: an earlier simulator may have made the folder, and the checks below decide
    // whether it will do.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create " + dir + ": " + std::strerror(errno);
        return false;
    }
    // lstat: a link planted in /tmp must not lead us elsewhere.
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) {
        error = dir + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = dir + " is not a folder; refusing to publish there";
        return false;
    }
    if (st.st_uid != getuid()) {
        error = dir + " belongs to another user; refusing to publish there";
        return false;
    }
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        error = dir + " is writable by others; refusing to publish there";
        return false;
    }
    return true;
}

bool SimPublisher::Publish(const std::string& target, std::string& made, std::string& error)
{
    const std::string dir = Directory();
    if (!PrepareDirectory(dir, error))
        return false;
    // symlink() fails on an existing name, so two simulators never take the same number.
    for (int n = 0; n < 1000; ++n) {
        const std::string path = dir + "/ktq-sim" + std::to_string(n);
        if (symlink(target.c_str(), path.c_str()) == 0) {
            m_links.push_back({path, target});
            made = path;
            return true;
        }
        // Only a taken name leads to the next number: with ktq-sim0 and ktq-sim1 present, the
        // third try makes ktq-sim2. Other errors end the search at once.
        if (errno != EEXIST) {
            error = "cannot create " + path + ": " + std::strerror(errno);
            return false;
        }
    }
    error = "no free ktq-simN name in " + dir;
    return false;
}

bool SimPublisher::AddLink(const std::string& path, const std::string& target, std::string& error)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            error = path + " exists and is not a link; not replacing it";
            return false;
        }
        // ENOENT means the link vanished after lstat, which leaves the path free as wanted.
        if (unlink(path.c_str()) != 0 && errno != ENOENT) {
            error = "cannot replace " + path + ": " + std::strerror(errno);
            return false;
        }
    }
    if (symlink(target.c_str(), path.c_str()) != 0) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    m_links.push_back({path, target});
    return true;
}

void SimPublisher::RemoveAll()
{
    // Another simulator may have replaced a link through AddLink since; its target then differs
    // and it stays.
    for (const Link& link : m_links)
        if (LinkTarget(link.path) == link.target)
            unlink(link.path.c_str());
    m_links.clear();
}
