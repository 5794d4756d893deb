/*
 * Loads a module list from a text file and saves it back, wording each failure as a translatable
 * phrase. Loading takes the text from RegularFile::Read and hands it to ModuleList::FromText;
 * saving hands ToText to ConfigFile::Replace. Nothing is kept between calls, so the path is passed
 * each time, and an empty one is turned down by Save before a file is touched.
 */
#include "records/ModuleListFile.h"

#include "records/RegularFile.h"
#include "settings/ConfigFile.h"

#include <cstring>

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
    const RegularFile::Result file = RegularFile::Read(path, kLargest);
    // Set ahead of the switch, so the cases that break need only fill in `why`; Missing and Loaded
    // overwrite it and return before the shared tail.
    out.status = Status::Failed;
    switch (file.status) {
    case RegularFile::Status::Missing:
        out.status = Status::Missing;
        return out;
    case RegularFile::Status::Failed:
        out.why = CannotRead(path, file.error);
        break;
    case RegularFile::Status::NotRegular:
        out.why = Phrase(kContext, QT_TRANSLATE_NOOP("ModuleListFile", "模块列表 %1 不是普通文件"), {path});
        break;
    case RegularFile::Status::TooLarge:
        out.why = Phrase(kContext,
                         QT_TRANSLATE_NOOP("ModuleListFile", "模块列表 %1 太大 (超过 %2 KiB), 不是模块列表文件?"),
                         {path, std::to_string(kLargest / 1024)});
        break;
    case RegularFile::Status::Read: {
        Phrase error;
        auto list = ModuleList::FromText(file.text, error);
        if (!list) {
            // The parser's phrase is passed on as a phrase, not as finished text, so it can be
            // translated along with the sentence around it.
            out.why = Phrase(kContext, QT_TRANSLATE_NOOP("ModuleListFile", "模块列表 %1 %2"), {path, error});
            break;
        }
        out.status = Status::Loaded;
        out.list = std::move(*list);
        return out;
    }
    }
    // Only failures get here; taking the text from the phrase keeps the two wordings the same.
    out.error = out.why.Text();
    return out;
}

bool ModuleListFile::Save(const std::string& path, const ModuleList& list, std::string& error)
{
    Phrase why;
    const bool saved = Save(path, list, why);
    // Assigned on success too, so a text from an earlier call does not linger; the Phrase overload
    // touches `error` only when it fails.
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
