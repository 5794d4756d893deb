#pragma once
// The plant's names and ranges for the modules' inputs, as an I/O list keeps them: CSV
// with a header naming the columns (in any order; other columns are left alone),
// quoted fields, a byte-order mark and CRLF accepted:
//
//   address,channel,tag,signal,low,high,unit,alarm_low,alarm_high
//   3,AI0,PT-101,4-20mA,0,16,bar,,12
//
// A channel not listed stays raw. Pure: text in, map or a message naming the line out.

#include "modbus/Phrase.h"
#include "module/ChannelScale.h"
#include "records/ModuleList.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ChannelEntry {
    std::uint8_t address = 1;
    int channel = 0; // 0..7, shown AI0..AI7
    std::string tag;
    ChannelScale scale;
    int line = 0; // the file's line it came from; 0 when made in a window
};

class ChannelMap {
public:
    // Eight channels of every address are some 2000 lines; a file far larger is some other.
    static constexpr std::size_t kLargest = 1024 * 1024;
    // The columns a map must have; the others may be left out.
    static constexpr const char* kColumns[] = {"address", "channel", "tag", "signal", "low",
                                               "high", "unit", "alarm_low", "alarm_high"};

    const std::vector<ChannelEntry>& Entries() const { return m_entries; }
    bool Empty() const { return m_entries.empty(); }
    const ChannelEntry* Find(std::uint8_t address, int channel) const;
    // The entry of its address and channel replaced, or added.
    void Set(ChannelEntry entry);
    bool Remove(std::uint8_t address, int channel);
    // Every entry of `address` replaced by `entries` (the editor's rows of one module).
    void SetModule(std::uint8_t address, const std::vector<ChannelEntry>& entries);

    // "AI0".."AI7".
    static std::string ChannelName(int channel);
    // A tag or unit as kept: control characters (a line break inside quotes, a tab) as
    // spaces, the ends trimmed, so it is one line in every table and file.
    static std::string Clean(const std::string& text);
    // Whether `kind` can be wired to `channel` of a module of `type` (a V signal needs a
    // V channel); raw fits any.
    static bool Fits(SignalKind kind, int type, int channel);
    // What is wrong with an entry on a module of `type` (no type: not checked): the
    // channel, the range, the alarms' order, the signal's unit; empty when nothing.
    static Phrase Check(const ChannelEntry& entry, std::optional<int> type);

    // Nothing, and a message naming the line ("第3行: ..."), on the first bad line. With
    // `modules`, an entry whose address is listed must fit its type.
    static std::optional<ChannelMap> FromText(const std::string& text, const ModuleList* modules, Phrase& error);
    // The header and one line per entry, by address and channel.
    std::string ToText() const;
    // The translation context of the reasons.
    static constexpr const char* kContext = "ChannelMap";

private:
    std::vector<ChannelEntry> m_entries;
};
