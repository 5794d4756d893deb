/*
 * Keeps the watched modules in a vector in the order they were added, and converts that list to
 * and from its text file. Changes go through methods that refuse an unknown type, a bad deadline
 * or an address already taken, and the parser applies the same limits to each line. So an address
 * is found at most once, and writing can rely on each type having a code. Reading stops at the
 * first bad line and gives back no partial list.
 */
#include "records/ModuleList.h"

#include "modbus/NumberText.h"
#include "modbus/TextWords.h"
#include "module/KtqModule.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>

namespace {

// The position is the type number: ParseType returns it and TypeCode looks it up, so reordering
// would change what stored types mean.
constexpr const char* kTypeCodes[] = {"8I", "8V", "4V4I"};
constexpr std::size_t kShownToken = 24; // bytes of a bad field quoted in a message

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// A field as a message quotes it: at most kShownToken bytes, cut between characters.
std::string Shown(const std::string& token)
{
    if (token.size() <= kShownToken)
        return token;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut steps back to a lead byte.
    // With one ASCII letter followed by three-byte characters, byte 24 is the last of the
    // character starting at 22, and 22 bytes are kept.
    std::size_t cut = kShownToken;
    while (cut > 0 && (static_cast<unsigned char>(token[cut]) & 0xC0) == 0x80)
        --cut;
    return token.substr(0, cut) + "…";
}

std::optional<int> ParseType(std::string token)
{
    // Upper-casing comes before the prefix test, so "ktq-8v" loses its prefix, matches "8V" and
    // gives 1.
    std::transform(token.begin(), token.end(), token.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (token.rfind("KTQ-", 0) == 0)
        token.erase(0, 4);
    for (int t = 0; t < static_cast<int>(std::size(kTypeCodes)); ++t)
        if (token == kTypeCodes[t])
            return t;
    return std::nullopt;
}

// ToText spells this key out itself, so the two must change together.
constexpr const char* kTimeoutKey = "timeout=";

std::optional<int> ParseTimeout(const std::string& token)
{
    const auto ms = NumberText::Integer(token);
    // Both ends are allowed, the same limits as in SetTimeout, and the range is tested before the
    // value is narrowed to int.
    return ms && *ms >= 10 && *ms <= 60000 ? std::optional<int>(static_cast<int>(*ms)) : std::nullopt;
}


std::string AddressRange()
{
    return std::to_string(ModuleList::kFirstAddress) + "–" + std::to_string(ModuleList::kLastAddress);
}

} // namespace

std::optional<std::uint8_t> ModuleList::ParseAddress(const std::string& token)
{
    const auto value = NumberText::Integer(token);
    // Tested on the wide value, before the cast: 259 would otherwise wrap to address 3.
    if (!value || *value < kFirstAddress || *value > kLastAddress)
        return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

// The pointer leads into the vector, so adding or removing a module can invalidate it; null when
// the address is not listed.
const WatchedModule* ModuleList::Find(std::uint8_t address) const
{
    const auto it = std::find_if(m_modules.begin(), m_modules.end(),
                                 [address](const WatchedModule& m) { return m.address == address; });
    return it == m_modules.end() ? nullptr : &*it;
}

std::vector<std::uint8_t> ModuleList::Addresses() const
{
    std::vector<std::uint8_t> out;
    for (const WatchedModule& m : m_modules)
        out.push_back(m.address);
    return out;
}

const char* ModuleList::TypeCode(int type)
{
    // Null for a number outside the table is also how Add and SetType recognise an unknown type.
    return type >= 0 && type < static_cast<int>(std::size(kTypeCodes)) ? kTypeCodes[type] : nullptr;
}

std::string ModuleList::CleanName(const std::string& name)
{
    std::string out = name;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return TextWords::Trim(out);
}

bool ModuleList::Add(const WatchedModule& module, std::string& error)
{
    Phrase why;
    const bool added = Add(module, why);
    // Written on success too, so an earlier message in the caller's string does not survive.
    error = why.Text();
    return added;
}

bool ModuleList::Add(const WatchedModule& module, Phrase& error)
{
    // Every value of the byte above 0 is an address a module can be given.
    if (module.address < kFirstAddress) {
        error = Phrase(kContext, QT_TRANSLATE_NOOP("ModuleList", "地址 %1 无效, 应为 %2"),
                       {std::to_string(module.address), AddressRange()});
        return false;
    }
    if (!TypeCode(module.type)) {
        error = Phrase(kContext, QT_TRANSLATE_NOOP("ModuleList", "模块类型无效, 应为 8I、8V 或 4V4I"));
        return false;
    }
    if (Find(module.address)) {
        error = Phrase(kContext, QT_TRANSLATE_NOOP("ModuleList", "地址 %1 已在列表中"),
                       {std::to_string(module.address)});
        return false;
    }
    // A copy is cleaned, as the caller's module is const, and it goes to the end, which keeps the
    // order of reading.
    WatchedModule m = module;
    m.name = CleanName(m.name);
    m_modules.push_back(std::move(m));
    return true;
}

bool ModuleList::Remove(std::uint8_t address)
{
    const auto it = std::find_if(m_modules.begin(), m_modules.end(),
                                 [address](const WatchedModule& m) { return m.address == address; });
    if (it == m_modules.end())
        return false;
    m_modules.erase(it);
    return true;
}

bool ModuleList::SetName(std::uint8_t address, const std::string& name)
{
    for (WatchedModule& m : m_modules)
        if (m.address == address) {
            m.name = CleanName(name);
            return true;
        }
    return false;
}

bool ModuleList::SetTimeout(std::uint8_t address, std::optional<int> timeoutMs)
{
    // No value passes this test and clears the module's own deadline.
    if (timeoutMs && (*timeoutMs < 10 || *timeoutMs > 60000))
        return false;
    for (WatchedModule& m : m_modules)
        if (m.address == address) {
            m.timeoutMs = timeoutMs;
            return true;
        }
    return false;
}

bool ModuleList::SetType(std::uint8_t address, int type)
{
    // An unknown type must not get in, because ToText appends the code to a string without testing
    // it for null.
    if (!TypeCode(type))
        return false;
    for (WatchedModule& m : m_modules)
        if (m.address == address) {
            m.type = type;
            return true;
        }
    return false;
}

std::string ModuleList::ToText() const
{
    // The leading # makes FromText skip this line when the file is read back.
    std::string text = "# Dalvex 多模块监视: 地址<Tab>类型(8I、8V、4V4I)<Tab>名称\n";
    // Address 3, type 0, a deadline of 500 and the name Pump give "3", "8I", "timeout=500" and
    // "Pump" with tabs between; without a deadline that column is left out altogether.
    for (const WatchedModule& m : m_modules)
        text += std::to_string(m.address) + '\t' + TypeCode(m.type) + '\t' +
                (m.timeoutMs ? "timeout=" + std::to_string(*m.timeoutMs) + '\t' : std::string()) + m.name + '\n';
    return text;
}

std::optional<ModuleList> ModuleList::FromText(const std::string& text, std::string& error)
{
    Phrase why;
    auto list = FromText(text, why);
    error = why.Text();
    return list;
}

std::optional<ModuleList> ModuleList::FromText(const std::string& text, Phrase& error)
{
    ModuleList list;
    // Editors on other systems may start the file with a byte-order mark.
    static const std::string kBom = "\xEF\xBB\xBF";
    std::istringstream in(text.rfind(kBom, 0) == 0 ? text.substr(kBom.size()) : text);
    std::string line;
    // Blank and comment lines are counted as well, so the number in a message is the one an editor
    // shows.
    for (int number = 1; std::getline(in, line); ++number) {
        // "第2行: " before what is wrong on line 2.
        auto onLine = [number](Phrase what) {
            return Phrase(kContext, QT_TRANSLATE_NOOP("ModuleList", "第%1行: %2"), {std::to_string(number), what});
        };
        // Looks at the raw line before comments are skipped, so a control character inside a
        // comment also rejects the file.
        if (std::any_of(line.begin(), line.end(), [](char c) {
                const auto u = static_cast<unsigned char>(c);
                return (u < 0x20 && c != '\t' && c != '\r') || u == 0x7F;
            })) {
            error = onLine(Phrase(kContext, QT_TRANSLATE_NOOP("ModuleList", "含有控制字符, 不是文本文件?")));
            return std::nullopt;
        }
        if (!TextWords::ValidUtf8(line)) {
            error = onLine(Phrase(kContext, QT_TRANSLATE_NOOP("ModuleList", "不是 UTF-8 文本")));
            return std::nullopt;
        }
        const std::string content = TextWords::Trim(line);
        if (content.empty() || content[0] == '#')
            continue;

        // Address and type are single words; the name is the rest of the line, so it
        // may hold spaces. Tabs are written, any blanks are read.
        std::size_t at = 0;
        // Each call moves `at` past the word it returns, so the order of calls decides which field
        // is which; at the end of the line it returns an empty string.
        auto word = [&] {
            while (at < content.size() && IsBlank(content[at]))
                ++at;
            const std::size_t from = at;
            while (at < content.size() && !IsBlank(content[at]))
                ++at;
            return content.substr(from, at - from);
        };
        const std::string addressField = word();
        const std::string typeField = word();
        // An own reply deadline, when the next word gives one.
        std::optional<int> timeoutMs;
        // Remembered so that a word which is no deadline can be given back to the name. In "3 8I
        // pump room" this is 4; reading "pump" moves on to 9, and the reset to 4 keeps the name
        // "pump room" whole.
        const std::size_t beforeTimeout = at;
        if (const std::string next = word(); next.rfind(kTimeoutKey, 0) == 0) {
            const auto ms = ParseTimeout(next.substr(std::strlen(kTimeoutKey)));
            if (!ms) {
                error = onLine(Phrase(kContext, QT_TRANSLATE_NOOP("ModuleList", "应答时限\"%1\"无效, 应为 10–60000 毫秒"),
                                  {Shown(next)}));
                return std::nullopt;
            }
            timeoutMs = *ms;
        } else {
            at = beforeTimeout;
        }
        // `at` never passes the end of the content, so a line without a name gives an empty one
        // here, not an exception.
        const std::string name = TextWords::Trim(content.substr(at));

        const auto address = ModuleList::ParseAddress(addressField);
        if (!address) {
            error = onLine(Phrase(kContext, QT_TRANSLATE_NOOP("ModuleList", "地址\"%1\"无效, 应为 %2 的整数"),
                              {Shown(addressField), AddressRange()}));
            return std::nullopt;
        }
        // Told apart from a wrong type, so that the message does not quote an empty field.
        if (typeField.empty()) {
            error = onLine(Phrase(kContext, QT_TRANSLATE_NOOP("ModuleList", "缺少模块类型 (8I、8V 或 4V4I)")));
            return std::nullopt;
        }
        const auto type = ParseType(typeField);
        if (!type) {
            error = onLine(Phrase(kContext, QT_TRANSLATE_NOOP("ModuleList", "类型\"%1\"无效, 应为 8I、8V 或 4V4I"),
                              {Shown(typeField)}));
            return std::nullopt;
        }
        if (list.Find(*address)) {
            error = onLine(Phrase(kContext, QT_TRANSLATE_NOOP("ModuleList", "地址 %1 重复"), {std::to_string(*address)}));
            return std::nullopt;
        }
        // Appended without calling Add, so this relies on the address, type and duplicate checks
        // just above.
        list.m_modules.push_back({*address, *type, name, timeoutMs});
    }
    // A text with nothing but blanks and comments gives an empty list, which is distinct from the
    // nullopt of a failure.
    return list;
}
