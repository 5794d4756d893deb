/*
 * Looks for the PDF module in folders fixed at build time, relative to the running executable,
 * loads the first file it finds and keeps its entry function for Write to call.
 */
#include "cli/LoopPdfLoader.h"

#include <algorithm>
#include <dlfcn.h>
#include <filesystem>
#include <system_error>
#include <vector>

#ifndef DALVEX_PLUGIN_DIRS
#define DALVEX_PLUGIN_DIRS "../lib/dalvex"
#endif

namespace {

// The folders to look in, relative to the program's own: a colon-separated list fixed
// when it was built.
std::vector<std::filesystem::path> Candidates()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    std::vector<std::filesystem::path> found;
    const std::string dirs = DALVEX_PLUGIN_DIRS;
    std::size_t from = 0;
    while (from <= dirs.size()) {
        // For "a::b", `to` is 1, 2 and then 4, the string's length: the empty piece at 2 is
        // skipped, and `from` = 5 ends the loop.
        const std::size_t to = std::min(dirs.find(':', from), dirs.size());
        if (to > from)
            found.push_back(self.parent_path() / dirs.substr(from, to - from) / LoopPdf::kFileName);
        from = to + 1;
    }
    return found;
}

} // namespace

LoopPdfLoader::Status LoopPdfLoader::Load(std::string& why)
{
    if (m_entry)
        return Status::Loaded;
    for (const std::filesystem::path& path : Candidates()) {
        std::error_code ec;
        // Only an absent file lets the search go on; one that is there but fails to load ends it,
        // and later folders are not tried.
        if (!std::filesystem::is_regular_file(path, ec))
            continue;
        // Never closed: Qt leaves exit handlers and threads that reach into the module.
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // dlerror() clears its message once read, so it is called a single time.
            const char* error = ::dlerror();
            why = error ? error : path.string();
            return Status::Broken;
        }
        m_entry = reinterpret_cast<LoopPdf::Entry>(::dlsym(handle, LoopPdf::kEntry));
        if (!m_entry) {
            why = path.string() + ": " + LoopPdf::kEntry;
            return Status::Broken;
        }
        return Status::Loaded;
    }
    return Status::Missing;
}

bool LoopPdfLoader::Write(LoopPdfCall& call) const
{
    if (!m_entry) {
        call.error = "not loaded";
        return false;
    }
    return m_entry(call);
}
