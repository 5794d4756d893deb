#pragma once
// What dalvex-cli prints on standard output: the readings as lines, JSON or CSV, the
// modules a search found and the ports. Values are the window's (cut to thousandths,
// NaN, +Inf, -Inf), CSV rows the window's recordings'. With a channel map, `mapped`
// gives each mapped channel's tag, engineering value, unit and state beside its raw
// value (null: no map). Pure: texts out.

#include "line/CommissionList.h"
#include "module/ModuleSearch.h"
#include "module/ReadOutcome.h"
#include "records/ChannelBank.h"
#include "records/ModuleList.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CliOutput {
public:
    // Where a reading was taken.
    struct Line {
        std::string port;
        int baud = 0;   // list index
        int parity = 0; // list index
    };

    // "AI0  4.5 mA" a line; a mapped channel "AI0 PT-101 8 bar (12 mA)", its state's
    // text after it when not ok.
    static std::string ReadPlain(const std::array<double, 8>& values, int type,
                                 const MappedReadings* mapped = nullptr);
    // JSON lines: the channels as an array, [{"name":"AI0","value":4.5,"unit":"mA"},...]
    // ("value" null for NaN and infinities, the window's "text" beside); a mapped channel
    // adds "tag", "eng" (null likewise, "eng_text" beside), "eng_unit" and "state" (a
    // SignalStates word). Keys in the order scripts have always had them.
    static std::string ReadJson(std::int64_t timeMs, const Line& line, std::uint8_t address, int type,
                                const std::array<double, 8>& values, const MappedReadings* mapped = nullptr);
    // A read without values: as poll says it, "ok":false with the state and the error word.
    static std::string ReadFailedJson(std::int64_t timeMs, const Line& line, std::uint8_t address, int type,
                                      const ReadOutcome& outcome);
    // The trend window's recording: a header naming each channel's unit, a row a reading.
    // With the map's columns (ReadingLog::MappedHeader) after each channel's raw value.
    static std::string ReadCsvHeader(int type, bool mapped = false);
    static std::string ReadCsvRow(std::int64_t timeMs, const std::array<double, 8>& values,
                                  const MappedReadings* mapped = nullptr);

    // One reading of a polled module. The CSV is the monitor's recording (ReadingLog).
    static std::string PollPlain(std::int64_t timeMs, const WatchedModule& module, const ReadOutcome& outcome,
                                 const MappedReadings* mapped = nullptr);
    // "迟到 (130 ms)", in the program's language.
    static std::string LateText(const ReadOutcome& outcome);
    static std::string PollJson(std::int64_t timeMs, const WatchedModule& module, const ReadOutcome& outcome,
                                const MappedReadings* mapped = nullptr);

    static std::string FoundPlain(const ModuleSearch::Found& found, int type);
    static std::string FoundJson(const ModuleSearch::Found& found, int type);

    // `ports`: each free port, a simulator's by its own name.
    struct Port {
        std::string port;
        std::string path;
        std::string description;
        bool simulator = false;
    };
    static std::string PortsJson(const std::vector<Port>& ports);

    // configure --json: a line for a frame never sent (`answered`: who was on the line),
    // and for one sent with the verdict on it (`at`: where the module answered, `side`
    // the port it answered on, 0 for none).
    static std::string RefusedJson(const char* word, const std::vector<std::uint8_t>& answered,
                                   const std::string& message);
    static std::string SentJson(const char* word, const ModuleSearch::Probe* at, int side, const std::string& message);

    // One commissioned module: plain as the list's columns, or a JSON object.
    static std::string CommissionRow(const CommissionList::Row& row, bool json, const std::string& line);

    // A mapped channel as plain text: "PT-101 8 bar (12 mA)", " 断线" after it when
    // not ok; the channel's name stands for a missing tag.
    static std::string MappedPlain(int channel, const MappedReading& reading, double raw, int type);
};
