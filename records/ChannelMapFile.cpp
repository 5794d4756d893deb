/*
 * Carries a channel map between disk and memory and turns each way that can go wrong into a
 * translatable reason. Loading reads the whole text under a size limit and lets the map's own
 * parser judge it; saving passes the finished text to one replace call. Nothing is kept between
 * calls.
 */
#include "records/ChannelMapFile.h"

#include "records/RegularFile.h"
#include "settings/ConfigFile.h"

#include <cstring>

std::string ChannelMapFile::DefaultPath()
{
    return ConfigFile::PathOf("channels.csv");
}

ChannelMapFile::Loaded ChannelMapFile::Load(const std::string& path, const ModuleList* modules)
{
    Loaded out;
    const RegularFile::Result file = RegularFile::Read(path, ChannelMap::kLargest);
    // Set before the switch, so only the missing and the loaded case have to change it; a parse
    // error also ends as Failed.
    out.status = Status::Failed;
    switch (file.status) {
    case RegularFile::Status::Missing:
        out.status = Status::Missing;
        out.why = Phrase(kContext, QT_TRANSLATE_NOOP("ChannelMapFile", "找不到通道表 %1"), {path});
        break;
    case RegularFile::Status::Failed:
        out.why = Phrase(kContext, QT_TRANSLATE_NOOP("ChannelMapFile", "无法读取通道表 %1: %2"),
                         {path, std::string(std::strerror(file.error))});
        break;
    case RegularFile::Status::NotRegular:
        out.why = Phrase(kContext, QT_TRANSLATE_NOOP("ChannelMapFile", "通道表 %1 不是普通文件"), {path});
        break;
    case RegularFile::Status::TooLarge:
        out.why = Phrase(kContext, QT_TRANSLATE_NOOP("ChannelMapFile", "通道表 %1 太大 (超过 %2 KiB), 不是通道表文件?"),
                         {path, std::to_string(ChannelMap::kLargest / 1024)});
        break;
    case RegularFile::Status::Read: {
        Phrase error;
        auto map = ChannelMap::FromText(file.text, modules, error);
        if (!map) {
            // The parser's reason goes in as a phrase, not as text, so it is nested inside the one
            // naming the file.
            out.why = Phrase(kContext, QT_TRANSLATE_NOOP("ChannelMapFile", "通道表 %1 %2"), {path, error});
            break;
        }
        out.status = Status::Loaded;
        out.map = std::move(*map);
        return out;
    }
    }
    // The successful case has returned already, so this copies a reason from one of the branches
    // that set one.
    out.error = out.why.Text();
    return out;
}

bool ChannelMapFile::Save(const std::string& path, const ChannelMap& map, Phrase& error)
{
    std::string reason;
    if (!ConfigFile::Replace(path, map.ToText(), reason)) {
        error = Phrase(kContext, QT_TRANSLATE_NOOP("ChannelMapFile", "无法保存通道表 %1: %2"), {path, reason});
        return false;
    }
    return true;
}
