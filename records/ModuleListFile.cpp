#include "records/ModuleListFile.h"

#include "settings/ConfigFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Reason(int error)
{
    return std::strerror(error);
}

Phrase CannotRead(const std::string& path, int error)
{
    return Phrase(ModuleListFile::kContext, QT_TRANSLATE_NOOP("ModuleListFile", "无法读取模块列表 %1: %2"),
                  {path, Reason(error)});
}

} // namespace

std::string ModuleListFile::DefaultPath()
{
    return ConfigFile::PathOf("modules.conf");
}

ModuleListFile::Loaded ModuleListFile::Load(const std::string& path)
{
    Loaded out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) {
            out.status = Status::Missing;
            return out;
        }
        out.status = Status::Failed;
        out.why = CannotRead(path, errno);
        out.error = out.why.Text();
        return out;
    }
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
    std::string reason;
    if (!ConfigFile::Replace(path, list.ToText(), reason)) {
        error = cannotSave(reason);
        return false;
    }
    return true;
}
