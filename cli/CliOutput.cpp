#include "cli/CliOutput.h"

#include "cli/CliOptions.h"
#include "lang/ProgramText.h"
#include "line/ConfigProbes.h"
#include "modbus/modbusRTU.h"
#include "module/KtqModule.h"
#include "records/JsonText.h"
#include "records/ReadingLog.h"

#include <cmath>
#include <cstdio>

namespace {

std::string Unit(int type, int channel)
{
    return KtqModule::UnitText(KtqModule::UnitOf(type, channel));
}

std::string ModuleName(const WatchedModule& module)
{
    std::string name = std::to_string(module.address);
    if (!module.name.empty())
        name += ' ' + module.name;
    return name;
}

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
    text += " (" + KtqModule::FormatDisplayed(raw) + ' ' + Unit(type, channel) + ')';
    if (reading.state != SignalState::Ok)
        text += ' ' + ProgramText::Tr(SignalStates::kContext, SignalStates::SourceText(reading.state));
    return text;
}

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

// A number for JSON, which has none of NaN and infinities: null, and the window's text
// under `textKey` beside it.
std::string JsonNumber(double v, const char* textKey)
{
    const std::string text = KtqModule::FormatDisplayed(v);
    return std::isfinite(v) ? text : "null,\"" + std::string(textKey) + "\":" + JsonText::Quoted(text);
}

} // namespace

std::string CliOutput::ChannelsJson(const std::array<double, 8>& values, int type, const MappedReadings* mapped)
{
    std::string out = "[";
    for (int k = 0; k < KtqModule::kChannels; ++k) {
        const auto i = static_cast<std::size_t>(k);
        out += k ? "," : "";
        out += "{\"name\":\"AI" + std::to_string(k) + "\",\"value\":" + JsonNumber(values[i], "text");
        out += ",\"unit\":" + JsonText::Quoted(Unit(type, k));
        if (mapped && (*mapped)[i]) {
            const MappedReading& m = *(*mapped)[i];
            out += ",\"tag\":" + JsonText::Quoted(m.tag) + ",\"eng\":" + JsonNumber(m.eng, "eng_text") +
                   ",\"eng_unit\":" + JsonText::Quoted(m.unit) + ",\"state\":\"" + SignalStates::Word(m.state) + '"';
        }
        out += "}";
    }
    return out + "]";
}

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
    return "{\"port\":" + JsonText::Quoted(line.port) + ",\"address\":" + std::to_string(address) +
           ",\"baud\":" + std::to_string(ModuleSearch::BaudRate(line.baud)) + ",\"parity\":\"" +
           ModuleSearch::ParityWord(line.parity) + "\",\"type\":\"" + ModuleList::TypeCode(type) +
           "\",\"time\":" + JsonText::Quoted(ReadingLog::Timestamp(timeMs)) +
           ",\"channels\":" + ChannelsJson(values, type, mapped) + "}\n";
}

std::string CliOutput::ReadFailedJson(std::int64_t timeMs, const Line& line, std::uint8_t address, int type,
                                      const ReadOutcome& outcome)
{
    return "{\"port\":" + JsonText::Quoted(line.port) + ",\"address\":" + std::to_string(address) +
           ",\"baud\":" + std::to_string(ModuleSearch::BaudRate(line.baud)) + ",\"parity\":\"" +
           ModuleSearch::ParityWord(line.parity) + "\",\"type\":\"" + ModuleList::TypeCode(type) +
           "\",\"time\":" + JsonText::Quoted(ReadingLog::Timestamp(timeMs)) + ",\"ok\":false,\"state\":" +
           JsonText::Quoted(outcome.text) + ",\"error\":\"" + outcome.ErrorWord() + "\"}\n";
}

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
    if (outcome.kind == ReadOutcome::Kind::Late)
        return line + "  " + LateText(outcome) + '\n';
    return line + "  " + ProgramText::Tr(outcome.textContext, outcome.text) + '\n';
}

std::string CliOutput::LateText(const ReadOutcome& outcome)
{
    return Phrase::Fill(ProgramText::Tr(ReadOutcome::kContext, QT_TRANSLATE_NOOP("ReadOutcome", "迟到 (%1 ms)")),
                        {std::to_string(outcome.LateMs())});
}

std::string CliOutput::PollJson(std::int64_t timeMs, const WatchedModule& module, const ReadOutcome& outcome,
                                const MappedReadings* mapped)
{
    std::string out = "{\"time\":" + JsonText::Quoted(ReadingLog::Timestamp(timeMs)) +
                      ",\"address\":" + std::to_string(module.address) + ",\"name\":" + JsonText::Quoted(module.name) +
                      ",\"type\":\"" + ModuleList::TypeCode(module.type) + "\",\"ok\":" +
                      (outcome.Good() ? "true" : "false") + ",\"state\":" + JsonText::Quoted(outcome.text);
    if (outcome.Good())
        out += ",\"channels\":" + ChannelsJson(outcome.values, module.type, mapped);
    else
        out += ",\"error\":\"" + outcome.ErrorWord() + "\"";
    if (outcome.kind == ReadOutcome::Kind::Late)
        out += ",\"late_ms\":" + std::to_string(outcome.LateMs());
    return out + "}\n";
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
    return where + ValuesPlain(Readings(found), type) + '\n';
}

std::string CliOutput::FoundJson(const ModuleSearch::Found& found, int type)
{
    return "{\"address\":" + std::to_string(found.at.address) +
           ",\"baud\":" + std::to_string(ModuleSearch::BaudRate(found.at.baud)) + ",\"parity\":\"" +
           ModuleSearch::ParityWord(found.at.parity) + "\",\"type\":\"" + ModuleList::TypeCode(type) +
           "\",\"channels\":" +
           (found.exception ? "null,\"exception\":" + std::to_string(found.exception)
                            : ChannelsJson(Readings(found), type)) +
           "}\n";
}

std::string CliOutput::CommissionRow(const CommissionList::Row& r, bool json, const std::string& line)
{
    const char* type = ModuleList::TypeCode(r.type);
    const bool verified = r.verdict == CommissionList::Verdict::Verified;
    const std::string note = r.note.empty() ? std::string() : ProgramText::Tr("CommissionPlan", r.note.c_str());
    std::string values;
    for (std::size_t k = 0; r.values && k < r.values->size(); ++k)
        values += (k ? (json ? "," : " ") : "") + KtqModule::FormatDisplayed((*r.values)[k]);
    if (!json)
        return std::to_string(r.address) + "  " + (type ? type : "") + "  M1 " + CommissionList::PortText(r.m1) +
               "  M2 " + CommissionList::PortText(r.m2) + "  " + CommissionList::VerdictWord(r.verdict) + "  " +
               (verified ? values : note) + "\n";
    return "{\"time\":" + JsonText::Quoted(r.time) + ",\"address\":" + std::to_string(r.address) +
           ",\"type\":" + JsonText::Quoted(type ? type : "") + ",\"m1\":" +
           JsonText::Quoted(CommissionList::PortText(r.m1)) + ",\"m2\":" +
           JsonText::Quoted(CommissionList::PortText(r.m2)) + ",\"verdict\":\"" +
           CommissionList::VerdictWord(r.verdict) + "\"" + (verified && r.values ? ",\"values\":[" + values + "]" : "") +
           ",\"note\":" + JsonText::Quoted(note) +
           (verified ? ",\"label\":" + JsonText::Quoted(CommissionList::LabelText(r, line)) : std::string()) + "}\n";
}

std::string CliOutput::PortsJson(const std::vector<Port>& ports)
{
    std::string json;
    for (const Port& p : ports)
        json += std::string(json.empty() ? "" : ",") + "{\"port\":" + JsonText::Quoted(p.port) +
                ",\"path\":" + JsonText::Quoted(p.path) + ",\"description\":" + JsonText::Quoted(p.description) +
                ",\"simulator\":" + (p.simulator ? "true" : "false") + "}";
    return "{\"ports\":[" + json + "]}\n";
}

std::string CliOutput::RefusedJson(const char* word, const std::vector<std::uint8_t>& answered,
                                   const std::string& message)
{
    std::string out = std::string("{\"sent\":false,\"verdict\":\"") + word + "\"";
    if (!answered.empty()) {
        out += ",\"addresses\":[";
        for (std::size_t k = 0; k < answered.size(); ++k)
            out += (k ? "," : "") + std::to_string(answered[k]);
        out += "]";
    }
    return out + ",\"message\":" + JsonText::Quoted(message) + "}\n";
}

std::string CliOutput::SentJson(const char* word, const ModuleSearch::Probe* at, int side, const std::string& message)
{
    std::string out = std::string("{\"sent\":true,\"verdict\":\"") + word + "\"";
    if (at)
        out += ",\"address\":" + std::to_string(at->address) +
               ",\"baud\":" + std::to_string(ModuleSearch::BaudRate(at->baud)) + ",\"parity\":\"" +
               ModuleSearch::ParityWord(at->parity) + "\"";
    if (side)
        out += ",\"side\":\"" + ConfigProbes::SideName(side) + "\"";
    return out + ",\"message\":" + JsonText::Quoted(message) + "}\n";
}
