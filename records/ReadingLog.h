#pragma once
// "开始记录": every read of every module appended to a CSV file as it arrives, one
// row per read with its module:
//
//   time,module,type,AI0,...,AI7,state
//   2024-05-01T10:00:00.123+08:00,3 柜A-1,8I,4.012,...,正常
//
// A read without values (no reply, a bad reply) is a row with empty values and the
// state that says why. With a channel map, each channel's raw value has its tag,
// engineering value, unit and state word beside it:
//
//   time,module,type,AI0,AI0 tag,AI0 eng,AI0 eng_unit,AI0 state,AI1,...,state
//
// Each row is flushed as written, so what the window has shown is on disk should the
// program die. Plain C++; errors are texts.

#include "module/ReadOutcome.h"
#include "records/ChannelBank.h"
#include "records/ModuleList.h"

#include <cstdint>
#include <cstdio>
#include <string>

class ReadingLog {
public:
    ReadingLog() = default;
    ~ReadingLog();
    ReadingLog(const ReadingLog&) = delete;
    ReadingLog& operator=(const ReadingLog&) = delete;

    // Starts a new file (an existing one is replaced) with its header line; `mapped`:
    // with the channel map's columns.
    bool Open(const std::string& path, std::string& error, bool mapped = false);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }
    const std::string& Path() const { return m_path; }
    std::uint64_t Rows() const { return m_rows; }

    // False with the reason when the file refuses the row; the log is closed then.
    // `mapped`: the read's mapped channels, for a log opened with the map's columns.
    bool Write(std::int64_t timeMs, const WatchedModule& module, const ReadOutcome& outcome,
               std::string& error, const MappedReadings* mapped = nullptr);

    static std::string Header(bool mapped = false);
    static std::string Row(std::int64_t timeMs, const WatchedModule& module, const ReadOutcome& outcome,
                           const MappedReadings* mapped = nullptr);
    // The map's columns of one channel: ",AI0 tag,AI0 eng,AI0 eng_unit,AI0 state".
    static std::string MappedHeader(int channel);
    // Their fields: ",PT-101,8,bar,ok"; empty fields for a channel without a reading.
    static std::string MappedFields(const std::optional<MappedReading>& reading);
    // Local time with milliseconds and the zone's offset: 2024-05-01T10:00:00.123+08:00.
    static std::string Timestamp(std::int64_t timeMs);

private:
    bool Put(const std::string& line, std::string& error);

    std::FILE* m_file = nullptr;
    std::string m_path;
    std::uint64_t m_rows = 0;
    bool m_mapped = false;
};
