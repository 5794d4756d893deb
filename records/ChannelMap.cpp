/*
 * Reads, checks, edits and writes the table that gives a module's channels their tag, signal,
 * range and alarms. FromText takes CSV text through the encoding tests, Split and the header
 * lookup, then each row through the field parsers and Check; the first fault ends it with a
 * message and no partial map. ToText writes the same columns back, sorted, with numbers that read
 * back exactly. An address and channel pair is held once: Set replaces an entry, SetModule adds
 * through Set, and FromText refuses a repeated row.
 */
#include "records/ChannelMap.h"

#include "modbus/NumberText.h"
#include "modbus/TextWords.h"
#include "module/KtqModule.h"
#include "records/CsvRecord.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <iterator>

namespace {

constexpr const char* kCtx = ChannelMap::kContext;
constexpr std::size_t kShownField = 24; // bytes of a bad field quoted in a message

// `line` is where the record starts, counted from 1. It is kept with the record because quoted
// line breaks and dropped blank records make the index useless for messages.
struct Record {
    int line = 0;
    std::vector<std::string> fields;
};

std::string TrimField(const std::string& s)
{
    const auto from = s.find_first_not_of(" \t");
    if (from == std::string::npos)
        return {};
    return s.substr(from, s.find_last_not_of(" \t") - from + 1);
}

// A field as a message quotes it: at most kShownField bytes, cut between characters.
std::string ShownField(const std::string& token)
{
    if (token.size() <= kShownField)
        return token;
    // token[cut] is the first byte left out; while it is a UTF-8 continuation byte (10xxxxxx) the
    // cut would split a character. With one ASCII letter followed by three-byte characters, byte
    // 24 ends the character that began at 22, so the cut moves back to 22.
    std::size_t cut = kShownField;
    while (cut > 0 && (static_cast<unsigned char>(token[cut]) & 0xC0) == 0x80)
        --cut;
    return token.substr(0, cut) + "…";
}

// Control characters, line breaks from quoted fields among them, become spaces, so the text stays
// on one line. Bytes from 0x80 up are left alone, which keeps UTF-8 whole. Trimming comes last, to
// remove spaces made at the ends.
std::string CleanText(std::string text)
{
    for (char& c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            c = ' ';
    }
    return TrimField(text);
}

Phrase OnLine(int line, const Phrase& what)
{
    return Phrase(kCtx, QT_TRANSLATE_NOOP("ChannelMap", "第%1行: %2"), {std::to_string(line), what});
}

// The records of a CSV text: fields split at commas, quotes doubled inside quoted
// fields, which may hold commas and line breaks; CR before LF dropped. Nothing, with
// the line, for a quote left open or text after a closing quote.
std::optional<std::vector<Record>> Split(const std::string& text, Phrase& error)
{
    std::vector<Record> records;
    Record record{1, {}};
    std::string field;
    bool quoted = false;      // inside a quoted field
    bool afterQuote = false;  // a quoted field ended, a comma or the line's end must follow
    int line = 1;
    int quoteLine = 0;
    // Every record is closed through this before it is stored, so even an empty line yields one
    // empty field and fields.front() is valid later.
    auto endField = [&] {
        record.fields.push_back(std::move(field));
        field.clear();
        afterQuote = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"') {
                // A doubled quote stands for one: "a""b" in the file gives a"b. The second is
                // skipped so that it does not end the field.
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                    afterQuote = true;
                }
            } else {
                // Line breaks inside quotes count as lines but do not end the record, so later
                // messages still name the right line.
                if (c == '\n')
                    ++line;
                if (c != '\r')
                    field += c;
            }
            continue;
        }
        if (c == ',') {
            endField();
        } else if (c == '\n' || c == '\r') {
            // CR LF is taken as one line end; a CR or LF alone ends the record as well.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            endField();
            records.push_back(std::move(record));
            record = Record{++line, {}};
        } else if (afterQuote) {
            // Blanks between the closing quote and the comma are dropped.
            if (c != ' ' && c != '\t') {
                error = OnLine(line, Phrase(kCtx, QT_TRANSLATE_NOOP("ChannelMap", "引号后面还有文字, 应紧跟逗号")));
                return std::nullopt;
            }
        } else if (c == '"' && TrimField(field).empty()) {
            field.clear();
            quoted = true;
            quoteLine = line;
        } else {
            field += c;
        }
    }
    if (quoted) {
        error = OnLine(quoteLine, Phrase(kCtx, QT_TRANSLATE_NOOP("ChannelMap", "引号没有结束")));
        return std::nullopt;
    }
    // Stores a last line that has no line end, while text ending in a line break adds no extra
    // record. afterQuote covers a last line that is just "", where both the field and the record
    // are still empty.
    if (!field.empty() || afterQuote || !record.fields.empty()) {
        endField();
        records.push_back(std::move(record));
    }
    return records;
}

std::optional<int> ParseChannel(const std::string& token)
{
    // AI3, ai3 and 3 all give 3. Exactly one digit may remain, so AI03 is refused, as is a digit
    // from kChannels up.
    std::string t = TextWords::Lower(token);
    if (t.rfind("ai", 0) == 0)
        t.erase(0, 2);
    if (t.size() != 1 || t[0] < '0' || t[0] >= '0' + KtqModule::kChannels)
        return std::nullopt;
    return t[0] - '0';
}

// A finite decimal number; a leading "+" allowed, as some spreadsheets write it.
std::optional<double> ParseNumber(const std::string& token)
{
    if (!token.empty() && token[0] == '+')
        return NumberText::Decimal(std::string_view(token).substr(1));
    return NumberText::Decimal(token, NumberText::Sign::Signed);
}

// The shortest form that reads back as the same double: a map written and read again
// is the same map.
std::string Number(double value)
{
    char text[64];
    // to_chars ignores the locale, so the decimal sign is a point and cannot be mistaken for a
    // field separator. The buffer is ample for the shortest form of a double, and since no
    // terminator is written, the string ends at written.ptr.
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

} // namespace

// The pointer leads into m_entries and holds only until the map is next changed; null when the
// channel is not mapped.
const ChannelEntry* ChannelMap::Find(std::uint8_t address, int channel) const
{
    for (const ChannelEntry& e : m_entries)
        if (e.address == address && e.channel == channel)
            return &e;
    return nullptr;
}

// A replaced entry keeps its place in the list; a new one goes to the end.
void ChannelMap::Set(ChannelEntry entry)
{
    for (ChannelEntry& e : m_entries)
        if (e.address == entry.address && e.channel == entry.channel) {
            e = std::move(entry);
            return;
        }
    m_entries.push_back(std::move(entry));
}

bool ChannelMap::Remove(std::uint8_t address, int channel)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const ChannelEntry& e) {
        return e.address == address && e.channel == channel;
    });
    if (it == m_entries.end())
        return false;
    m_entries.erase(it);
    return true;
}

// Replaces everything held for the module, so a channel missing from `entries` is no longer mapped
// and an empty list clears the module. The address in each entry is overwritten with `address`,
// and when a channel occurs twice the later entry wins.
void ChannelMap::SetModule(std::uint8_t address, const std::vector<ChannelEntry>& entries)
{
    std::erase_if(m_entries, [address](const ChannelEntry& e) { return e.address == address; });
    for (ChannelEntry e : entries) {
        e.address = address;
        Set(std::move(e));
    }
}

std::string ChannelMap::Clean(const std::string& text)
{
    return CleanText(text);
}

std::string ChannelMap::ChannelName(int channel)
{
    return "AI" + std::to_string(channel);
}

// A signal that has no unit of its own fits any channel; another one must have the unit that the
// module type measures on that channel.
bool ChannelMap::Fits(SignalKind kind, int type, int channel)
{
    const auto unit = ChannelScale::SignalUnit(kind);
    return !unit || *unit == KtqModule::UnitOf(type, channel);
}

// Returns the first rule broken, or an empty phrase when the entry is fine. Without a type the
// unit test is left out. The channel is checked first because the last test looks up its unit.
Phrase ChannelMap::Check(const ChannelEntry& entry, std::optional<int> type)
{
    const ChannelScale& s = entry.scale;
    if (entry.channel < 0 || entry.channel >= KtqModule::kChannels)
        return Phrase(kCtx, QT_TRANSLATE_NOOP("ChannelMap", "通道应为 AI0 到 AI7"));
    // Only equal ends are refused, so a range may run downwards, such as 100 to 0. A raw channel
    // may have equal ends, since FromText gives it 0 and 0 when its range is left out.
    if (!std::isfinite(s.low) || !std::isfinite(s.high) ||
        (s.signal != SignalKind::Raw && s.low == s.high))
        return Phrase(kCtx, QT_TRANSLATE_NOOP("ChannelMap", "量程下限和上限应为两个不同的数"));
    if (s.alarmLow && s.alarmHigh && *s.alarmLow >= *s.alarmHigh)
        return Phrase(kCtx, QT_TRANSLATE_NOOP("ChannelMap", "低报警值应小于高报警值"));
    if (type && !Fits(s.signal, *type, entry.channel))
        return Phrase(kCtx, QT_TRANSLATE_NOOP("ChannelMap", "%1 是 %2 通道 (%3), 不能接 %4 信号"),
                      {ChannelName(entry.channel), KtqModule::UnitText(KtqModule::UnitOf(*type, entry.channel)),
                       KtqModule::TypeName(static_cast<KtqModule::Type>(*type)),
                       ChannelScale::SignalName(s.signal)});
    return {};
}

// `modules` may be null. With a list, the signal is also checked against the type of the module at
// that address; an address not on the list skips that check.
std::optional<ChannelMap> ChannelMap::FromText(const std::string& text, const ModuleList* modules, Phrase& error)
{
    // Spreadsheets on other systems start the file with a byte-order mark.
    static const std::string kBom = "\xEF\xBB\xBF";
    const std::string body = text.rfind(kBom, 0) == 0 ? text.substr(kBom.size()) : text;
    if (body.find('\0') != std::string::npos) {
        error = Phrase(kCtx, QT_TRANSLATE_NOOP("ChannelMap", "含有空字符, 不是 CSV 文本文件?"));
        return std::nullopt;
    }
    // Must come before the fields are quoted in messages: ShownField finds character boundaries by
    // relying on valid UTF-8.
    if (!TextWords::ValidUtf8(body)) {
        error = Phrase(kCtx, QT_TRANSLATE_NOOP("ChannelMap", "不是 UTF-8 文本 (表格软件另存为时选 CSV UTF-8)"));
        return std::nullopt;
    }
    auto records = Split(body, error);
    if (!records)
        return std::nullopt;
    // Blank lines, and notes the list's keeper left ("# spare"), carry nothing.
    auto blank = [](const Record& r) {
        return std::all_of(r.fields.begin(), r.fields.end(), [](const std::string& f) { return TrimField(f).empty(); }) ||
               TrimField(r.fields.front()).rfind('#', 0) == 0;
    };
    // Removed before the header is looked for, so notes and blank lines may stand above it.
    // Messages stay right because each record carries its own line number.
    std::erase_if(*records, blank);
    if (records->empty()) {
        error = Phrase(kCtx, QT_TRANSLATE_NOOP("ChannelMap", "文件是空的, 第一行应为表头 (address,channel,signal,...)"));
        return std::nullopt;
    }

    // Where each known column is; -1 when the header leaves it out.
    int column[std::size(kColumns)];
    std::fill(std::begin(column), std::end(column), -1);
    const Record& header = records->front();
    for (std::size_t f = 0; f < header.fields.size(); ++f) {
        // Columns are found by name, regardless of case and order. A name that is not in kColumns
        // is passed over, so a list may carry columns of its own, and only a known name is refused
        // when it occurs twice.
        const std::string name = TextWords::Lower(TrimField(header.fields[f]));
        for (std::size_t c = 0; c < std::size(kColumns); ++c) {
            if (name != kColumns[c])
                continue;
            if (column[c] >= 0) {
                error = OnLine(header.line, Phrase(kCtx, QT_TRANSLATE_NOOP("ChannelMap", "表头中\"%1\"出现两次"),
                                                   {kColumns[c]}));
                return std::nullopt;
            }
            column[c] = static_cast<int>(f);
        }
    }
    // These index both column and kColumns, so their order must stay that of kColumns.
    enum { Address, Channel, Tag, Signal, Low, High, Unit, AlarmLow, AlarmHigh };
    for (int required : {Address, Channel, Signal})
        if (column[required] < 0) {
            error = OnLine(header.line,
                           Phrase(kCtx, QT_TRANSLATE_NOOP("ChannelMap", "表头缺少\"%1\"列 (应有 address,channel,signal)"),
                                  {kColumns[required]}));
            return std::nullopt;
        }

    ChannelMap map;
    for (auto r = records->begin() + 1; r != records->end(); ++r) {
        const int line = r->line;
        auto fail = [&](Phrase what) {
            error = OnLine(line, what);
            return std::nullopt;
        };
        // Too many fields usually means an unquoted comma that shifted the rest of the row. A
        // shorter row is accepted, and its missing fields read as empty.
        if (r->fields.size() > header.fields.size())
            return fail(Phrase(kCtx, QT_TRANSLATE_NOOP("ChannelMap", "字段比表头多 (含逗号的字段要加引号)")));
        // A column absent from the header and a field absent from the row both give an empty
        // string: the parsers or the range test refuse it where a value is needed, and the other
        // fields stay unset.
        auto field = [&](int c) {
            const int at = column[c];
            return at >= 0 && at < static_cast<int>(r->fields.size()) ? TrimField(r->fields[static_cast<std::size_t>(at)])
                                                                        : std::string();
        };

        ChannelEntry entry;
        entry.line = line;
        const auto address = ModuleList::ParseAddress(field(Address));
        if (!address)
            return fail(Phrase(kCtx, QT_TRANSLATE_NOOP("ChannelMap", "地址\"%1\"无效, 应为 1 到 255 的整数"),
                               {ShownField(field(Address))}));
        entry.address = *address;
        const auto channel = ParseChannel(field(Channel));
        if (!channel)
            return fail(Phrase(kCtx, QT_TRANSLATE_NOOP("ChannelMap", "通道\"%1\"无效, 应为 AI0 到 AI7 (或 0 到 7)"),
                               {ShownField(field(Channel))}));
        entry.channel = *channel;
        entry.tag = CleanText(field(Tag));
        const auto signal = ChannelScale::ParseSignal(field(Signal));
        if (!signal)
            return fail(Phrase(kCtx,
                               QT_TRANSLATE_NOOP("ChannelMap", "信号\"%1\"无效, 应为 4-20mA、0-20mA、0-10V、0-5V、1-5V、"
                                                               "2-10V、±10V、±5V 或 raw"),
                               {ShownField(field(Signal))}));
        entry.scale.signal = *signal;
        entry.scale.unit = CleanText(field(Unit));

        struct {
            int column;
            std::optional<double>* into;
        } numbers[] = {{AlarmLow, &entry.scale.alarmLow}, {AlarmHigh, &entry.scale.alarmHigh}};
        std::optional<double> low, high;
        const bool raw = *signal == SignalKind::Raw;
        for (auto [c, into] : {std::pair{Low, &low}, std::pair{High, &high}}) {
            const std::string token = field(c);
            // A raw channel may leave out either end of its range; the other signals need both to
            // be scaled.
            if (token.empty() && raw)
                continue;
            if (token.empty())
                return fail(Phrase(kCtx, QT_TRANSLATE_NOOP("ChannelMap", "%1 信号需要量程 (low 和 high)"),
                                   {ChannelScale::SignalName(*signal)}));
            *into = ParseNumber(token);
            if (!*into)
                return fail(Phrase(kCtx, QT_TRANSLATE_NOOP("ChannelMap", "%1\"%2\"不是数字"),
                                   {kColumns[c], ShownField(token)}));
        }
        for (auto [c, into] : numbers) {
            const std::string token = field(c);
            // An empty alarm stays unset rather than becoming 0, which would be a real limit.
            if (token.empty())
                continue;
            *into = ParseNumber(token);
            if (!*into)
                return fail(Phrase(kCtx, QT_TRANSLATE_NOOP("ChannelMap", "%1\"%2\"不是数字"),
                                   {kColumns[c], ShownField(token)}));
        }
        // The 0 is used only for raw channels, since for other signals the loop above has already
        // failed on a missing end.
        entry.scale.low = low.value_or(0);
        entry.scale.high = high.value_or(0);

        std::optional<int> type;
        if (modules)
            if (const WatchedModule* m = modules->Find(entry.address))
                type = m->type;
        if (const Phrase wrong = Check(entry, type); !wrong.Empty())
            return fail(wrong);
        // Unlike Set, a second row for a channel is an error, not a replacement, and the message
        // names the line of the first. The push below can therefore go straight to the list
        // without creating a duplicate.
        if (const ChannelEntry* earlier = map.Find(entry.address, entry.channel))
            return fail(Phrase(kCtx, QT_TRANSLATE_NOOP("ChannelMap", "地址 %1 的 %2 已在第%3行"),
                               {std::to_string(entry.address), ChannelName(entry.channel),
                                std::to_string(earlier->line)}));
        map.m_entries.push_back(std::move(entry));
    }
    return map;
}

std::string ChannelMap::ToText() const
{
    std::string text = CsvRecord::Line(std::vector<std::string>(std::begin(kColumns), std::end(kColumns)));
    // Pointers are sorted instead of the entries, so writing leaves the map's own order alone and
    // copies no entry.
    std::vector<const ChannelEntry*> sorted;
    for (const ChannelEntry& e : m_entries)
        sorted.push_back(&e);
    std::sort(sorted.begin(), sorted.end(), [](const ChannelEntry* a, const ChannelEntry* b) {
        return a->address != b->address ? a->address < b->address : a->channel < b->channel;
    });
    for (const ChannelEntry* e : sorted) {
        const ChannelScale& s = e->scale;
        // A raw channel's range only sets its alarms' hysteresis: written when given.
        const bool scaled = s.signal != SignalKind::Raw || s.low != 0 || s.high != 0;
        // The values must follow the order of kColumns, which the header line was written from,
        // because reading assigns them by header name. A raw channel with range 0 to 0 gets two
        // empty fields, which FromText turns back into 0 and 0.
        text += CsvRecord::Line({std::to_string(e->address), ChannelName(e->channel), e->tag,
                                 ChannelScale::SignalName(s.signal), scaled ? Number(s.low) : "",
                                 scaled ? Number(s.high) : "", s.unit, s.alarmLow ? Number(*s.alarmLow) : "",
                                 s.alarmHigh ? Number(*s.alarmHigh) : ""});
    }
    return text;
}
