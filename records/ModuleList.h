#pragma once
// The modules watched on one line: address, type (it sets the units) and the name
// the technician gives it (a cabinet tag), in the order they are read. Kept as a
// small text file, one module a line:
//
//   # address  type  name       (tab-separated; blank lines and # comments skipped)
//   3	8I	柜A-1
//
// Pure: text in, list or a message naming the line out.

#include "modbus/Phrase.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct WatchedModule {
    std::uint8_t address = 1;
    int type = 0; // KtqModule::Type
    std::string name;
    // A reply deadline of its own (ms), for a module that is regularly late; none: the
    // baud rate's. Written "timeout=MS" between the type and the name.
    std::optional<int> timeoutMs = std::nullopt;
};

class ModuleList {
public:
    static constexpr std::uint8_t kFirstAddress = 1;
    static constexpr std::uint8_t kLastAddress = 255; // any address a module can be given

    const std::vector<WatchedModule>& Modules() const { return m_modules; }
    bool Empty() const { return m_modules.empty(); }
    std::size_t Size() const { return m_modules.size(); }
    const WatchedModule* Find(std::uint8_t address) const;
    std::vector<std::uint8_t> Addresses() const;

    // False with a message when the address is out of range or taken, or the
    // type unknown. The name is cleaned (CleanName).
    bool Add(const WatchedModule& module, std::string& error);
    // The same, with the reason as a phrase for the window's language.
    bool Add(const WatchedModule& module, Phrase& error);
    bool Remove(std::uint8_t address);
    bool SetName(std::uint8_t address, const std::string& name);
    // A module's own reply deadline in ms (10–60000), or none; false for another value or
    // a module not in the list.
    bool SetTimeout(std::uint8_t address, std::optional<int> timeoutMs);
    bool SetType(std::uint8_t address, int type);

    // Tabs, line breaks and other control characters become spaces, and the ends
    // are trimmed, so that a name always fits on its line of the file.
    static std::string CleanName(const std::string& name);
    // "8I", "8V", "4V4I" (as ktq-sim spells them); null for an unknown type.
    static const char* TypeCode(int type);
    // An address as the files write it: 1 to 3 digits, within the addresses; null otherwise.
    static std::optional<std::uint8_t> ParseAddress(const std::string& token);

    std::string ToText() const;
    // Nothing, and a message naming the line ("第3行: ..."), on the first bad line.
    static std::optional<ModuleList> FromText(const std::string& text, std::string& error);
    static std::optional<ModuleList> FromText(const std::string& text, Phrase& error);
    // The translation context of the reasons.
    static constexpr const char* kContext = "ModuleList";

private:
    std::vector<WatchedModule> m_modules;
};
