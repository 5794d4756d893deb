/*
 * Keeps the module list in one text file under the user's configuration folder. Load opens the
 * file, reads it up to a size limit and hands the text to ModuleList::FromText; it ends as
 * Missing, Failed or Loaded, and a failure carries both a phrase and its text. Save writes a
 * temporary file beside the target and renames it into place, so a reader finds the old list or
 * the new one, not half of either. Descriptors are plain integers here, so an early return after
 * an open has to close its own.
 */
#include "ModuleListFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Reason(int error)
{
    return std::strerror(error);
}

// One write may take only part of the text, so the loop goes on from what is done: of 10 bytes
// with 4 taken, the next call offers the 6 from offset 4. After a failed write errno still holds
// the cause, which Save reports. An empty text succeeds without a write.
bool WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

Phrase CannotRead(const std::string& path, int error)
{
    return Phrase(ModuleListFile::kContext, QT_TRANSLATE_NOOP("ModuleListFile", "无法读取模块列表 %1: %2"),
                  {path, Reason(error)});
}

} // namespace

// HOME=/home/u gives /home/u/.config/dalvex/modules.conf. The password database is asked only if
// HOME is unset or relative. With no absolute folder at all the result is empty, which Save
// answers with a message of its own.
std::string ModuleListFile::DefaultPath()
{
    // The folder must be absolute to count; a relative one is ignored, as for any
    // program that follows the base-directory convention.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    if (xdg && xdg[0] == '/') {
        folder = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            const passwd* pw = ::getpwuid(::getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        if (!home || home[0] != '/')
            return {};
        folder = std::string(home) + "/.config";
    }
    return folder + "/dalvex/modules.conf";
}

ModuleListFile::Loaded ModuleListFile::Load(const std::string& path)
{
    Loaded out;
    // Without O_NONBLOCK, opening a named pipe that has no writer would hang here; O_NOCTTY keeps
    // a terminal from becoming the controlling one. Both kinds are turned away by the file type
    // test below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // A list that does not exist is told apart from one that cannot be read, and carries no
        // message. An empty path ends here too, as open reports ENOENT for it.
        if (errno == ENOENT) {
            out.status = Status::Missing;
            return out;
        }
        out.status = Status::Failed;
        out.why = CannotRead(path, errno);
        out.error = out.why.Text();
        return out;
    }
    // Failed stands from here until the text has parsed, so the early returns below only add the
    // reason.
    out.status = Status::Failed;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        out.why = Phrase(kContext, QT_TRANSLATE_NOOP("ModuleListFile", "模块列表 %1 不是普通文件"), {path});
        out.error = out.why.Text();
        ::close(fd);
        return out;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            out.why = CannotRead(path, errno);
            out.error = out.why.Text();
            ::close(fd);
            return out;
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        // Tested after each append, so the text passes the limit by one buffer at most; exactly
        // kLargest bytes are still accepted.
        if (text.size() > kLargest) {
            out.why = Phrase(kContext,
                             QT_TRANSLATE_NOOP("ModuleListFile", "模块列表 %1 太大 (超过 %2 KiB), 不是模块列表文件?"),
                             {path, std::to_string(kLargest / 1024)});
            out.error = out.why.Text();
            ::close(fd);
            return out;
        }
    }
    ::close(fd);
    Phrase error;
    auto list = ModuleList::FromText(text, error);
    if (!list) {
        out.why = Phrase(kContext, QT_TRANSLATE_NOOP("ModuleListFile", "模块列表 %1 %2"), {path, error});
        out.error = out.why.Text();
        return out;
    }
    out.status = Status::Loaded;
    out.list = std::move(*list);
    return out;
}

bool ModuleListFile::Save(const std::string& path, const ModuleList& list, std::string& error)
{
    Phrase why;
    const bool saved = Save(path, list, why);
    error = why.Text();
    return saved;
}

bool ModuleListFile::Save(const std::string& path, const ModuleList& list, Phrase& error)
{
    auto cannotSave = [&path](const std::string& reason) {
        return Phrase(kContext, QT_TRANSLATE_NOOP("ModuleListFile", "无法保存模块列表 %1: %2"), {path, reason});
    };
    if (path.empty()) {
        error = Phrase(kContext, QT_TRANSLATE_NOOP("ModuleListFile", "无法保存模块列表: 找不到配置文件夹 (HOME 未设置)"));
        return false;
    }
    const std::filesystem::path target(path);
    const std::filesystem::path folder = target.parent_path();
    std::error_code ec;
    if (!folder.empty())
        std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = cannotSave(ec.message());
        return false;
    }
    // The temporary file lies in the target's folder because a rename is atomic only within one
    // file system. mkostemp replaces the X's in place, so temp then holds the real name.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = cannotSave(Reason(errno));
        return false;
    }
    // The data must be on disk before the rename; otherwise a power cut could leave the new name
    // on an empty or partial file.
    const bool written = WriteAll(fd, list.ToText()) && ::fsync(fd) == 0;
    // Kept at once, since fchmod and close may overwrite errno.
    const int writeError = errno;
    // mkostemp makes the file private; the list is as readable as any other setting.
    (void)::fchmod(fd, 0644);
    // close stands first in the test so that it runs even after a failed write.
    if (::close(fd) != 0 || !written) {
        error = cannotSave(Reason(written ? errno : writeError));
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        error = cannotSave(Reason(errno));
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself reaches the disk once the folder is synced.
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // By now the new list is in place, so a folder that cannot be opened or synced does not make
    // the save fail.
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return true;
}
