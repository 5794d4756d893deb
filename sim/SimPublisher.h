#pragma once
// Makes a running simulator findable: a link ktq-simN (lowest free N) in the per-user folder
// $XDG_RUNTIME_DIR/dalvex, or /tmp/dalvex-<uid> without XDG_RUNTIME_DIR, plus any link the
// user asked for. Removes its links again, but only those that still point at its port.

#include <string>
#include <vector>

class SimPublisher {
public:
    SimPublisher() = default;
    SimPublisher(const SimPublisher&) = delete;
    SimPublisher& operator=(const SimPublisher&) = delete;
    ~SimPublisher();

    static std::string Directory();
    // Creates the folder with mode 0700 if needed; refuses one that is not a real folder of
    // ours or that others may write to.
    static bool PrepareDirectory(const std::string& dir, std::string& error);

    // Link dir/ktq-simN to target; the path made is in `made`.
    bool Publish(const std::string& target, std::string& made, std::string& error);
    // Link at path to target; an existing link there is replaced, anything else refused.
    bool AddLink(const std::string& path, const std::string& target, std::string& error);
    void RemoveAll();

private:
    struct Link {
        std::string path, target;
    };
    std::vector<Link> m_links;
};
