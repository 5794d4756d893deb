/*
 * Turns checked loop sheets into JSON and CSV text and writes both beside a PDF. Json and RowJson
 * share RowObject, so a point has the same keys alone and within the whole document. Csv flattens
 * the same sheets to a line per point, repeating the module's fields on each. WriteBeside builds
 * both texts, names the files with Beside and puts them in place through ConfigFile::Replace,
 * stopping at the first that fails.
 */
#include "report/LoopSheet.h"

#include "modbus/TextWords.h"
#include "modbus/TranslateNoop.h"
#include "module/KtqModule.h"
#include "records/CsvRecord.h"
#include "records/JsonWriter.h"
#include "records/ModuleList.h"
#include "records/ReadingLog.h"
#include "settings/ConfigFile.h"

#include <cmath>

namespace {

// Keys in alphabetical order, as scripts have always had them.
using Sorted = nlohmann::json;

Sorted Number(const std::optional<double>& value)
{
    // A value that is absent becomes null instead of dropping its key, so each point has the same
    // set of keys.
    return value ? Sorted(*value) : Sorted(); // NaN and infinities: null, by the writer
}

// A name as the page shows it: each byte that is no UTF-8 its own U+FFFD, so the file
// and the page agree.
std::string Text(const std::string& text)
{
    return TextWords::Utf8Mended(text);
}

std::string Optional(const std::optional<double>& value)
{
    // CSV has no null: an absent value is an empty field, while a measured zero is still written
    // as a number.
    return value ? LoopPlan::Fixed(*value) : std::string();
}

const char* Parity(int parity)
{
    // Every value but 0 and 2 reads as even.
    return parity == 0 ? "none" : parity == 2 ? "odd" : "even";
}

Sorted RowObject(const LoopSheet& sheet, const LoopPlan::Row& row)
{
    // A row knows its channel but not the engineering unit, which is looked up among the sheet's
    // channels. Without a match the unit is empty; with several the last one wins, as in Csv.
    const ChannelEntry* entry = nullptr;
    for (const ChannelEntry& e : sheet.channels)
        if (e.channel == row.channel)
            entry = &e;
    Sorted o;
    o["address"] = row.address;
    o["channel"] = ChannelMap::ChannelName(row.channel);
    o["tag"] = Text(row.tag);
    o["signal"] = ChannelScale::SignalName(row.signal);
    o["point"] = row.percent;
    o["expected"] = row.expected;
    o["measured"] = Number(row.result.measured);
    o["unit"] = LoopPlan::SignalUnitText(row.signal);
    o["eng"] = Number(row.engineering);
    o["eng_unit"] = entry ? Text(entry->scale.unit) : std::string();
    o["error"] = Number(row.result.error);
    o["verdict"] = LoopPlan::VerdictWord(row.result.verdict);
    o["taken"] = row.result.taken;
    o["reached"] = row.reached;
    return o;
}

} // namespace

std::string LoopSheet::RowJson(const LoopSheet& sheet, const LoopPlan::Row& row)
{
    return JsonWriter::Compact(RowObject(sheet, row));
}

std::string LoopSheet::Json(const std::vector<LoopSheet>& sheets)
{
    Sorted modules = Sorted::array();
    for (const LoopSheet& s : sheets) {
        Sorted m;
        m["port"] = Text(s.port);
        m["address"] = s.address;
        m["type"] = ModuleList::TypeCode(s.type);
        m["baud"] = s.baud;
        m["parity"] = Parity(s.parity);
        m["time"] = ReadingLog::Timestamp(s.timeMs);
        m["technician"] = Text(s.technician);
        m["calibrator"] = Text(s.calibrator);
        m["tolerance"] = s.tolerance;
        m["settle"] = s.settle;
        Sorted points = Sorted::array();
        for (const LoopPlan::Row& r : s.rows)
            points.push_back(RowObject(s, r));
        m["points"] = std::move(points);
        // Counted by the same function as the printed sheet's conclusion, so page and file agree.
        const LoopPlan::Summary sum = LoopPlan::Summarize(s.rows);
        m["summary"] = {{"pass", sum.pass}, {"fail", sum.fail}, {"not_applied", sum.notApplied}};
        modules.push_back(std::move(m));
    }
    // The inner pair starts with a string, so the JSON library makes an object with one key of it,
    // not an array.
    return JsonWriter::Indented(Sorted{{"modules", std::move(modules)}});
}

std::string LoopSheet::Csv(const std::vector<LoopSheet>& sheets)
{
    // These 21 names must stay in step with `fields` below, as nothing checks one against the
    // other.
    std::string text = "time,port,address,type,technician,calibrator,tolerance,channel,tag,signal,low,high,"
                       "eng_unit,point,expected,measured,unit,eng,error,verdict,taken\n";
    for (const LoopSheet& s : sheets)
        for (const LoopPlan::Row& r : s.rows) {
            const ChannelEntry* entry = nullptr;
            for (const ChannelEntry& e : s.channels)
                if (e.channel == r.channel)
                    entry = &e;
            // In the last field `taken` is tested first: a point taken by hand says enter even
            // though it has a measurement, one measured otherwise says auto, and one with neither
            // is empty.
            const std::vector<std::string> fields{
                ReadingLog::Timestamp(s.timeMs),
                s.port,
                std::to_string(s.address),
                ModuleList::TypeCode(s.type),
                s.technician,
                s.calibrator,
                LoopPlan::Fixed(s.tolerance),
                ChannelMap::ChannelName(r.channel),
                r.tag,
                ChannelScale::SignalName(r.signal),
                entry ? LoopPlan::Fixed(entry->scale.low) : std::string(),
                entry ? LoopPlan::Fixed(entry->scale.high) : std::string(),
                entry ? entry->scale.unit : std::string(),
                LoopPlan::Fixed(r.percent),
                LoopPlan::Fixed(r.expected),
                Optional(r.result.measured),
                LoopPlan::SignalUnitText(r.signal),
                Optional(r.engineering),
                Optional(r.result.error),
                LoopPlan::VerdictWord(r.result.verdict),
                r.result.taken ? "enter" : r.result.measured ? "auto" : "",
            };
            text += CsvRecord::Line(fields);
        }
    return text;
}

std::string LoopSheet::Beside(const std::string& pdfPath, const char* suffix)
{
    std::string base = pdfPath;
    // The length is tested first, since size() - 4 would wrap round for a shorter name. Case is
    // ignored: Sheet.PDF with csv gives Sheet.csv, while sheet.pdf.bak becomes sheet.pdf.bak.csv.
    // The dot is added here, so `suffix` comes without one.
    if (base.size() >= 4 && TextWords::Lower(base.substr(base.size() - 4)) == ".pdf")
        base.resize(base.size() - 4);
    return base + '.' + suffix;
}

Phrase LoopSheet::CannotWrite(const std::string& path)
{
    return Phrase(kContext, QT_TRANSLATE_NOOP("LoopReport", "无法写入 %1: 请检查文件夹是否存在且可写"), {path});
}

Phrase LoopSheet::WriteBeside(const std::string& pdfPath, const std::vector<LoopSheet>& sheets)
{
    std::string reason;
    // Both texts are built before the first file is replaced. When the JSON cannot be written, the
    // new CSV stays in place.
    for (const auto& [suffix, text] : {std::pair{"csv", Csv(sheets)}, std::pair{"json", Json(sheets)}}) {
        const std::string path = Beside(pdfPath, suffix);
        if (!ConfigFile::Replace(path, text, reason))
            return CannotWrite(path);
    }
    // An empty phrase stands for success, which is what LoopReport::WriteAll tests for.
    return {};
}
