/*
 * Writes module reads to a CSV file, one flushed line at a time. Open replaces the file and puts
 * the header; Write builds a line with Row and sends it through Put. A failed Put closes the log,
 * so later writes are refused until the next Open. The choice of columns made at Open holds for
 * the whole file, so Header and Row must keep the same column order.
 */
#include "records/ReadingLog.h"

#include "modbus/TranslateNoop.h"
#include "module/KtqModule.h"
#include "records/CsvRecord.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

ReadingLog::~ReadingLog()
{
    Close();
}

bool ReadingLog::Open(const std::string& path, std::string& error, bool mapped)
{
    // A log still open is closed first; otherwise its FILE would be lost when m_file is assigned.
    Close();
    // The `e` asks for close-on-exec, so a program started from here does not inherit the file.
    m_file = std::fopen(path.c_str(), "we");
    if (!m_file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // Set only once the file is open: after a failed Open, Path and Rows still tell of the
    // previous log.
    m_path = path;
    m_rows = 0;
    m_mapped = mapped;
    return Put(Header(mapped), error);
}

void ReadingLog::Close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

bool ReadingLog::Write(std::int64_t timeMs, const WatchedModule& module, const ReadOutcome& outcome,
                       std::string& error, const MappedReadings* mapped)
{
    if (!m_file) {
        error = QT_TRANSLATE_NOOP("ReadingLog", "没有在记录");
        return false;
    }
    // A log without the map's columns keeps its rows as its header says.
    static const MappedReadings kNone{};
    // A log with the map's columns falls back to kNone when the caller has no mapping, so the row
    // keeps four fields per channel; a log without them passes null and drops a mapping it is
    // given.
    if (!Put(Row(timeMs, module, outcome, m_mapped ? (mapped ? mapped : &kNone) : nullptr), error))
        return false;
    ++m_rows;
    return true;
}

bool ReadingLog::Put(const std::string& line, std::string& error)
{
    // Cleared first, since a short write may leave errno unset and an older value would then be
    // named as the cause; zero is reported as EIO.
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), m_file) == line.size() && std::fflush(m_file) == 0)
        return true;
    error = m_path + ": " + std::strerror(errno ? errno : EIO);
    Close();
    return false;
}

std::string ReadingLog::Header(bool mapped)
{
    std::string header = "time,module,type";
    for (int k = 0; k < KtqModule::kChannels; ++k)
        header += ",AI" + std::to_string(k) + (mapped ? MappedHeader(k) : std::string());
    return header + ",state\n";
}

std::string ReadingLog::MappedHeader(int channel)
{
    const std::string name = "AI" + std::to_string(channel);
    return ',' + name + " tag," + name + " eng," + name + " eng_unit," + name + " state";
}

namespace {

// A channel's map columns: tag, engineering value, unit, state; empty without a reading.
void AddMapped(std::vector<std::string>& fields, const std::optional<MappedReading>& reading)
{
    if (!reading) {
        fields.insert(fields.end(), 4, std::string());
        return;
    }
    fields.push_back(reading->tag);
    fields.push_back(KtqModule::FormatDisplayed(reading->eng));
    fields.push_back(reading->unit);
    fields.push_back(SignalStates::Word(reading->state));
}

} // namespace

std::string ReadingLog::MappedFields(const std::optional<MappedReading>& reading)
{
    std::vector<std::string> fields;
    AddMapped(fields, reading);
    return ',' + CsvRecord::Fields(fields);
}

std::string ReadingLog::Row(std::int64_t timeMs, const WatchedModule& module, const ReadOutcome& outcome,
                            const MappedReadings* mapped)
{
    std::string name = std::to_string(module.address);
    if (!module.name.empty())
        name += ' ' + module.name;
    const char* type = ModuleList::TypeCode(module.type);
    std::vector<std::string> fields{Timestamp(timeMs), name, type ? type : ""};
    // Each channel adds its fields whether or not the read was good, so `state` stays in the last
    // column.
    for (std::size_t k = 0; k < outcome.values.size(); ++k) {
        // The digits the table shows.
        fields.push_back(outcome.Good() ? KtqModule::FormatDisplayed(outcome.values[k]) : std::string());
        if (mapped)
            AddMapped(fields, outcome.Good() ? (*mapped)[k] : std::nullopt);
    }
    // A late reply carries its time: what a longer deadline for the module is chosen by.
    if (outcome.kind == ReadOutcome::Kind::Late)
        fields.push_back(outcome.text + " (" + std::to_string(outcome.LateMs()) + " ms)");
    else
        fields.push_back(outcome.text);
    return CsvRecord::Line(fields);
}

std::string ReadingLog::Timestamp(std::int64_t timeMs)
{
    // Floor division: a time before 1970 still has its milliseconds in 0..999.
    std::int64_t seconds = timeMs / 1000;
    // For -1 ms, the quotient is 0 and the remainder -1; the step below makes that second -1 and
    // 999 ms.
    std::int64_t ms = timeMs % 1000;
    if (ms < 0) {
        ms += 1000;
        --seconds;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!::localtime_r(&t, &local))
        return {};
    char text[64];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    const long offset = local.tm_gmtoff;
    // The offset is in seconds and its sign is printed apart: 28800 gives +08:00 and -12600 gives
    // -03:30, with no minus in the minutes.
    const long a = std::labs(offset);
    char tail[32];
    std::snprintf(tail, sizeof tail, ".%03d%c%02ld:%02ld", static_cast<int>(ms), offset < 0 ? '-' : '+',
                  a / 3600, a % 3600 / 60);
    return std::string(text, n) + tail;
}
