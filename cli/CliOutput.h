#pragma once
// What dalvex-cli prints on standard output: the readings as lines, JSON or CSV, the
// modules a search found and the ports. Values are the window's (cut to thousandths,
// NaN, +Inf, -Inf), CSV rows the window's recordings'. Pure: texts out.

#include "module/ModuleSearch.h"
#include "module/ReadOutcome.h"
#include "records/ModuleList.h"

#include <array>
#include <cstdint>
#include <string>

class CliOutput {
public:
    // Where a reading was taken.
    struct Line {
        std::string port;
        int baud = 0;   // list index
        int parity = 0; // list index
    };

    // "AI0  4.5 mA" a line.
    static std::string ReadPlain(const std::array<double, 8>& values, int type);
    static std::string ReadJson(std::int64_t timeMs, const Line& line, std::uint8_t address, int type,
                                const std::array<double, 8>& values);
    // A read without values: as poll says it, "ok":false with the state and the error word.
    static std::string ReadFailedJson(std::int64_t timeMs, const Line& line, std::uint8_t address, int type,
                                      const ReadOutcome& outcome);
    // The trend window's recording: a header naming each channel's unit, a row a reading.
    static std::string ReadCsvHeader(int type);
    static std::string ReadCsvRow(std::int64_t timeMs, const std::array<double, 8>& values);

    // One reading of a polled module. The CSV is the monitor's recording (ReadingLog).
    static std::string PollPlain(std::int64_t timeMs, const WatchedModule& module, const ReadOutcome& outcome);
    // "迟到 (130 ms)", in the program's language.
    static std::string LateText(const ReadOutcome& outcome);
    static std::string PollJson(std::int64_t timeMs, const WatchedModule& module, const ReadOutcome& outcome);

    static std::string FoundPlain(const ModuleSearch::Found& found, int type);
    static std::string FoundJson(const ModuleSearch::Found& found, int type);

    // A word for scripts: "no-reply", "crc", "wrong-address", "exception", "bad-reply";
    // empty when good.
    static std::string ErrorWord(const ReadOutcome& outcome);
    // A JSON string literal.
    static std::string Quoted(const std::string& text);
    // The channels as a JSON array: [{"name":"AI0","value":4.5,"unit":"mA"},...].
    static std::string ChannelsJson(const std::array<double, 8>& values, int type);
};
