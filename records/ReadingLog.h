#pragma once
// "开始记录": every read of every module appended to a CSV file as it arrives, one
// row per read with its module:
//
//   time,module,type,AI0,...,AI7,state
//   2024-05-01T10:00:00.123+08:00,3 柜A-1,8I,4.012,...,正常
//
// A read without values (no reply, a bad reply) is a row with empty values and the
// state that says why. Each row is flushed as written, so what the window has
// shown is on disk should the program die. Plain C++; errors are texts.

#include "module/ReadOutcome.h"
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

    // Starts a new file (an existing one is replaced) with its header line.
    bool Open(const std::string& path, std::string& error);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }
    const std::string& Path() const { return m_path; }
    std::uint64_t Rows() const { return m_rows; }

    // False with the reason when the file refuses the row; the log is closed then.
    bool Write(std::int64_t timeMs, const WatchedModule& module, const ReadOutcome& outcome,
               std::string& error);

    static std::string Header();
    static std::string Row(std::int64_t timeMs, const WatchedModule& module, const ReadOutcome& outcome);
    // Local time with milliseconds and the zone's offset: 2024-05-01T10:00:00.123+08:00.
    static std::string Timestamp(std::int64_t timeMs);
    // A CSV field, quoted when it holds a comma, a quote or a line break.
    static std::string Field(const std::string& text);

private:
    bool Put(const std::string& line, std::string& error);

    std::FILE* m_file = nullptr;
    std::string m_path;
    std::uint64_t m_rows = 0;
};
