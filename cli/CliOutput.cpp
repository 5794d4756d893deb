/*
 * Builds the text that goes to standard output: readings, search hits, ports, configuration
 * verdicts and commissioned modules, as plain lines, JSON or CSV. The public functions return
 * strings and write nothing; apart from MappedPlain and LateText, which return fragments, the text
 * ends with a newline. Small helpers in the unnamed namespace format units, channel values and the
 * common JSON keys, so the plain and JSON forms of one reading draw on the same conversions. No
 * state is kept between calls, but a CSV header and its rows must be asked for with the same
 * choice about the channel map, or their columns will not match.
 */
#include "cli/CliOutput.h"

#include "cli/CliOptions.h"
#include "lang/ProgramText.h"
#include "line/ConfigProbes.h"
#include "modbus/modbusRTU.h"
#include "module/KtqModule.h"
#include "records/JsonWriter.h"
#include "records/ReadingLog.h"

#include <cmath>
#include <cstdio>

namespace {

// The unit depends on the channel as well as on the module type, so callers pass the zero-based
// channel index with the type.
std::string Unit(int type, int channel)
{
    return KtqModule::UnitText(KtqModule::UnitOf(type, channel));
}

// Address 5 with the name Pump gives "5 Pump"; without a name it is just "5", with no trailing
// space.
std::string ModuleName(const WatchedModule& module)
{
    std::string name = std::to_string(module.address);
    if (!module.name.empty())
        name += ' ' + module.name;
    return name;
}

// Turns a hit's raw words into the values shown. Both callers test found.exception first and come
// here only without one, because a device that answered with an exception gave no readings. The
// array holds 8 values, so kChannels must not exceed that.
std::array<double, 8> Readings(const ModuleSearch::Found& found)
{
    std::array<double, 8> values{};
    for (int k = 0; k < KtqModule::kChannels; ++k)
        values[static_cast<std::size_t>(k)] =
            KtqModule::DisplayedValue(KtqModule::ChannelValue(found.raw[static_cast<std::size_t>(k)]));
    return values;
}

// "8 bar (12 mA)", the state's text after it when not ok.
std::string EngineeringPlain(int channel, const MappedReading& reading, double raw, int type)
{
    std::string text = KtqModule::FormatDisplayed(reading.eng);
    if (!reading.unit.empty())
        text += ' ' + reading.unit;
    // The raw value keeps its own unit, chosen by module type and channel, while the engineering
    // unit before it comes from the map and may be missing.
    text += " (" + KtqModule::FormatDisplayed(raw) + ' ' + Unit(type, channel) + ')';
    if (reading.state != SignalState::Ok)
        text += ' ' + ProgramText::Tr(SignalStates::kContext, SignalStates::SourceText(reading.state));
    return text;
}

// Each channel starts with two spaces, so the result can be appended straight to a name or a line
// setting. `mapped` has two levels of absence: a null pointer means no map at all, an empty entry
// means that this one channel is not mapped.
std::string ValuesPlain(const std::array<double, 8>& values, int type, const MappedReadings* mapped = nullptr)
{
    std::string text;
    for (int k = 0; k < KtqModule::kChannels; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (mapped && (*mapped)[i])
            text += "  " + CliOutput::MappedPlain(k, *(*mapped)[i], values[i], type);
        else
            text += "  " + KtqModule::FormatDisplayed(values[i]) + ' ' + Unit(type, k);
    }
    return text;
}

using Json = JsonWriter::Value;

// A number under `key`; JSON has none of NaN and infinities: null, and the window's text
// under `textKey` beside it.
void Number(Json& object, const char* key, double v, const char* textKey)
{
    // The number is stored as it is, even when not finite, so the key is present in both cases;
    // 4.5 sets `key` alone, NaN sets `textKey` too.
    object[key] = v;
    if (!std::isfinite(v))
        object[textKey] = KtqModule::FormatDisplayed(v);
}

// Builds one object per channel, unmapped ones included, so the array index equals the channel
// number. Scripts are promised a fixed key order, so keep the order of these assignments.
Json Channels(const std::array<double, 8>& values, int type, const MappedReadings* mapped)
{
    Json channels = Json::array();
    for (int k = 0; k < KtqModule::kChannels; ++k) {
        const auto i = static_cast<std::size_t>(k);
        Json c;
        c["name"] = "AI" + std::to_string(k);
        Number(c, "value", values[i], "text");
        c["unit"] = Unit(type, k);
        if (mapped && (*mapped)[i]) {
            const MappedReading& m = *(*mapped)[i];
            c["tag"] = m.tag;
            Number(c, "eng", m.eng, "eng_text");
            c["eng_unit"] = m.unit;
            c["state"] = SignalStates::Word(m.state);
        }
        channels.push_back(std::move(c));
    }
    return channels;
}

// Where a reading was taken, the start of read's lines.
Json Place(std::int64_t timeMs, const CliOutput::Line& line, std::uint8_t address, int type)
{
    // Baud and parity arrive as list indexes and go out as the rate and a word, so a script does
    // not need to know the lists.
    Json out;
    out["port"] = line.port;
    out["address"] = address;
    out["baud"] = ModuleSearch::BaudRate(line.baud);
    out["parity"] = ModuleSearch::ParityWord(line.parity);
    out["type"] = ModuleList::TypeCode(type);
    out["time"] = ReadingLog::Timestamp(timeMs);
    return out;
}

// The compact form and the single newline make one record per line, which lets a reader parse a
// running poll line by line.
std::string JsonLine(const Json& json)
{
    return JsonWriter::Compact(json) + '\n';
}

} // namespace

// Channel 0 tagged PT-101 starts with "PT-101"; without a tag it starts with "AI0".
std::string CliOutput::MappedPlain(int channel, const MappedReading& reading, double raw, int type)
{
    return (reading.tag.empty() ? "AI" + std::to_string(channel) : reading.tag) + ' ' +
           EngineeringPlain(channel, reading, raw, type);
}

std::string CliOutput::ReadPlain(const std::array<double, 8>& values, int type, const MappedReadings* mapped)
{
    std::string text;
    for (int k = 0; k < KtqModule::kChannels; ++k) {
        const auto i = static_cast<std::size_t>(k);
        const std::string name = "AI" + std::to_string(k);
        if (mapped && (*mapped)[i]) {
            const MappedReading& m = *(*mapped)[i];
            // Here the channel name stays in front even when there is a tag, unlike in
            // MappedPlain, and a missing tag adds no extra space.
            text += name + (m.tag.empty() ? "" : ' ' + m.tag) + ' ' + EngineeringPlain(k, m, values[i], type) + '\n';
        } else {
            text += name + "  " + KtqModule::FormatDisplayed(values[i]) + ' ' + Unit(type, k) + '\n';
        }
    }
    return text;
}

std::string CliOutput::ReadJson(std::int64_t timeMs, const Line& line, std::uint8_t address, int type,
                                const std::array<double, 8>& values, const MappedReadings* mapped)
{
    Json out = Place(timeMs, line, address, type);
    out["channels"] = Channels(values, type, mapped);
    return JsonLine(out);
}

std::string CliOutput::ReadFailedJson(std::int64_t timeMs, const Line& line, std::uint8_t address, int type,
                                      const ReadOutcome& outcome)
{
    // Begins with the same keys as a successful read. The successful line has no "ok" key, so a
    // script can tell the two apart by "ok" or by the presence of "channels".
    Json out = Place(timeMs, line, address, type);
    out["ok"] = false;
    out["state"] = outcome.text;
    out["error"] = outcome.ErrorWord();
    return JsonLine(out);
}

// `mapped` must be true exactly when the rows are given a map, since it adds the map's columns
// after each channel's raw value.
std::string CliOutput::ReadCsvHeader(int type, bool mapped)
{
    std::string header = "time";
    for (int k = 0; k < KtqModule::kChannels; ++k)
        header += ",AI" + std::to_string(k) + " (" + Unit(type, k) + ")" +
                  (mapped ? ReadingLog::MappedHeader(k) : std::string());
    return header + '\n';
}

std::string CliOutput::ReadCsvRow(std::int64_t timeMs, const std::array<double, 8>& values,
                                  const MappedReadings* mapped)
{
    std::string row = ReadingLog::Timestamp(timeMs);
    for (std::size_t k = 0; k < values.size(); ++k) {
        row += ',' + KtqModule::FormatDisplayed(values[k]);
        // Asked for unmapped channels too, because the header has map columns for all of them and
        // a skipped one would shift the rest of the row.
        if (mapped)
            row += ReadingLog::MappedFields((*mapped)[k]);
    }
    return row + '\n';
}

std::string CliOutput::PollPlain(std::int64_t timeMs, const WatchedModule& module, const ReadOutcome& outcome,
                                 const MappedReadings* mapped)
{
    std::string line = ReadingLog::Timestamp(timeMs) + "  " + ModuleName(module);
    if (outcome.Good())
        return line + ValuesPlain(outcome.values, module.type, mapped) + '\n';
    // The delay has to be filled into the text, so a late reply does not go through the general
    // outcome text below.
    if (outcome.kind == ReadOutcome::Kind::Late)
        return line + "  " + LateText(outcome) + '\n';
    return line + "  " + ProgramText::Tr(outcome.textContext, outcome.text) + '\n';
}

std::string CliOutput::LateText(const ReadOutcome& outcome)
{
    // The number is filled in after translation, so each language can place %1 where it needs it.
    return Phrase::Fill(ProgramText::Tr(ReadOutcome::kContext, QT_TRANSLATE_NOOP("ReadOutcome", "迟到 (%1 ms)")),
                        {std::to_string(outcome.LateMs())});
}

std::string CliOutput::PollJson(std::int64_t timeMs, const WatchedModule& module, const ReadOutcome& outcome,
                                const MappedReadings* mapped)
{
    Json out;
    out["time"] = ReadingLog::Timestamp(timeMs);
    out["address"] = module.address;
    out["name"] = module.name;
    out["type"] = ModuleList::TypeCode(module.type);
    out["ok"] = outcome.Good();
    // Written untranslated, unlike in PollPlain, so the value does not change with the program's
    // language.
    out["state"] = outcome.text;
    if (outcome.Good())
        out["channels"] = Channels(outcome.values, module.type, mapped);
    else
        out["error"] = outcome.ErrorWord();
    if (outcome.kind == ReadOutcome::Kind::Late)
        out["late_ms"] = outcome.LateMs();
    return JsonLine(out);
}

std::string CliOutput::FoundPlain(const ModuleSearch::Found& found, int type)
{
    const std::string where = std::to_string(found.at.address) + "  " +
                              std::to_string(ModuleSearch::BaudRate(found.at.baud)) + ' ' +
                              ModuleSearch::ParityWord(found.at.parity);
    // A device that answered with an exception: there, but never read.
    if (found.exception)
        return where + "  " +
               Phrase::Fill(ProgramText::Tr("CSearchDlg", QT_TRANSLATE_NOOP("CSearchDlg", "有设备应答但拒绝读取 (异常码 %1)")),
                            {std::to_string(found.exception)}) +
               '\n';
    // No separator is needed here: ValuesPlain puts two spaces before its first channel.
    return where + ValuesPlain(Readings(found), type) + '\n';
}

std::string CliOutput::FoundJson(const ModuleSearch::Found& found, int type)
{
    Json out;
    out["address"] = found.at.address;
    out["baud"] = ModuleSearch::BaudRate(found.at.baud);
    out["parity"] = ModuleSearch::ParityWord(found.at.parity);
    out["type"] = ModuleList::TypeCode(type);
    if (found.exception) {
        // An explicit null keeps the "channels" key in both kinds of line; "exception" appears
        // only when its code is not zero.
        out["channels"] = nullptr;
        out["exception"] = found.exception;
    } else {
        out["channels"] = Channels(Readings(found), type, nullptr);
    }
    return JsonLine(out);
}

// The plain row has one last column, holding the values of a verified module or else the note.
// JSON carries the note in either case and adds values and label for verified modules.
std::string CliOutput::CommissionRow(const CommissionList::Row& r, bool json, const std::string& line)
{
    // May be null, hence the tests below: adding a null pointer to a std::string is undefined, so
    // it becomes an empty text.
    const char* type = ModuleList::TypeCode(r.type);
    const bool verified = r.verdict == CommissionList::Verdict::Verified;
    // The row keeps the note as source text; translation happens here, and an empty note skips the
    // lookup.
    const std::string note = r.note.empty() ? std::string() : ProgramText::Tr("CommissionPlan", r.note.c_str());
    if (!json) {
        std::string values;
        // Testing r.values in the loop condition leaves the text empty when there are none. The
        // first value gets no leading space.
        for (std::size_t k = 0; r.values && k < r.values->size(); ++k)
            values += (k ? " " : "") + KtqModule::FormatDisplayed((*r.values)[k]);
        return std::to_string(r.address) + "  " + (type ? type : "") + "  M1 " + CommissionList::PortText(r.m1) +
               "  M2 " + CommissionList::PortText(r.m2) + "  " + CommissionList::VerdictWord(r.verdict) + "  " +
               (verified ? values : note) + "\n";
    }
    Json out;
    out["time"] = r.time;
    out["address"] = r.address;
    out["type"] = type ? type : "";
    out["m1"] = CommissionList::PortText(r.m1);
    out["m2"] = CommissionList::PortText(r.m2);
    out["verdict"] = CommissionList::VerdictWord(r.verdict);
    if (verified && r.values)
        out["values"] = *r.values;
    out["note"] = note;
    if (verified)
        out["label"] = CommissionList::LabelText(r, line);
    return JsonLine(out);
}

std::string CliOutput::PortsJson(const std::vector<Port>& ports)
{
    Json list = Json::array();
    for (const Port& p : ports)
        list.push_back({{"port", p.port}, {"path", p.path}, {"description", p.description}, {"simulator", p.simulator}});
    // The list sits inside an object, so having no free port still gives a valid line with an
    // empty "ports" array.
    return JsonLine({{"ports", std::move(list)}});
}

std::string CliOutput::RefusedJson(const char* word, const std::vector<std::uint8_t>& answered,
                                   const std::string& message)
{
    Json out;
    out["sent"] = false;
    out["verdict"] = word;
    // The key is left out when no address is known to have answered, so its absence does not prove
    // that the line is empty.
    if (!answered.empty())
        out["addresses"] = answered;
    out["message"] = message;
    return JsonLine(out);
}

std::string CliOutput::SentJson(const char* word, const ModuleSearch::Probe* at, int side, const std::string& message)
{
    Json out;
    out["sent"] = true;
    out["verdict"] = word;
    // Without a place where the module answered, its three keys are left out instead of being
    // given made-up values; side 0 is likewise left out below.
    if (at) {
        out["address"] = at->address;
        out["baud"] = ModuleSearch::BaudRate(at->baud);
        out["parity"] = ModuleSearch::ParityWord(at->parity);
    }
    if (side)
        out["side"] = ConfigProbes::SideName(side);
    out["message"] = message;
    return JsonLine(out);
}
