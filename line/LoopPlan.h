#pragma once
// A loop check of one module: its mapped channels one after another, each at the points
// in order (0, 25, 50, 75, 100 % by default), each point captured by the capture rule
// (LoopCapture) from the module's reads. Pure: the caller reads the module, owns the
// clock and says what came; the plan says which channel and point are asked for and
// keeps a row per point done.
//
// A channel without a signal range (raw) cannot be checked and is refused where the
// plan is made. Stopping the check (Finish) records every point not reached as not
// applied, so the sheet lists all of them.

#include "line/LoopCapture.h"
#include "modbus/Phrase.h"
#include "records/ChannelMap.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class LoopPlan {
public:
    using Micros = LoopCapture::Micros;
    static constexpr const char* kContext = "LoopPlan";
    static constexpr std::array<double, 5> kDefaultPoints{0, 25, 50, 75, 100};

    struct Row {
        std::uint8_t address = 0;
        int channel = 0;
        std::string tag;
        SignalKind signal = SignalKind::Raw;
        double percent = 0;
        double expected = 0; // in the signal's unit
        LoopCapture::Result result;
        std::optional<double> engineering; // the measurement in the channel's unit
        bool reached = true;               // false: the check ended before this point
    };
    struct Summary {
        std::size_t pass = 0, fail = 0, notApplied = 0;
    };

    // `channels`: the entries to check, in order, none raw; `points` in % of span.
    LoopPlan(const LoopCapture::Settings& settings, std::vector<ChannelEntry> channels, std::vector<double> points,
             Micros start);

    bool Over() const { return m_channel >= m_channels.size(); }
    const ChannelEntry& Channel() const { return m_channels[m_channel]; }
    const LoopCapture& Capture() const { return m_capture; }
    // The index of the current point among the points, and the count of all points.
    std::size_t PointIndex() const { return m_point; }
    std::size_t Points() const { return m_points.size(); }
    std::size_t ChannelIndex() const { return m_channel; }
    const std::vector<ChannelEntry>& Channels() const { return m_channels; }

    // One read of the module: `values` its eight displayed values (`good` false: the
    // read failed). True when it ended the current point (a row was added).
    bool Take(Micros at, bool good, const std::array<double, 8>& values, Micros now);
    bool Tick(Micros now);
    // The technician's word: the current steady reading, at once.
    bool TakeNow(Micros now);
    // The current point as not applied, on to the next.
    void Skip(Micros now);
    // The last point done again, its row taken back; with none done, the current one
    // from its start.
    void Repeat(Micros now);
    // Ends the check: every point not done yet is a row, not applied and not reached.
    void Finish();

    const std::vector<Row>& Rows() const { return m_rows; }
    static Summary Summarize(const std::vector<Row>& rows);
    const LoopCapture::Settings& Settings() const { return m_settings; }

    // The signal's ends (4 and 20 for 4-20 mA) and the module's unit name for it.
    static ChannelScale::Ends Ends(const ChannelEntry& entry);
    static const char* SignalUnitText(SignalKind kind);
    // "AI0 PT-101: 施加 12.000 mA (50 %)"
    static Phrase Prompt(const ChannelEntry& entry, double percent, double expected);
    // "合格", "不合格", "未施加"
    static Phrase VerdictText(LoopCapture::Verdict verdict);
    // "pass", "fail", "not-applied": for scripts and files.
    static const char* VerdictWord(LoopCapture::Verdict verdict);
    // "共 10 点: 合格 8, 不合格 1, 未施加 1"
    static Phrase SummaryText(const std::vector<Row>& rows);
    // The module stopped answering, and answers again.
    static Phrase Paused(std::uint8_t address);
    static Phrase Resumed(std::uint8_t address);
    // Why a channel cannot be checked; empty when it can.
    static Phrase Unfit(const ChannelEntry& entry);
    // A number as the sheet shows it: thousandths, "%.3f".
    static std::string Fixed(double value);

private:
    void Record(const LoopCapture::Result& result, bool reached);
    void Begin(Micros now);

    LoopCapture::Settings m_settings;
    std::vector<ChannelEntry> m_channels;
    std::vector<double> m_points;
    std::size_t m_channel = 0;
    std::size_t m_point = 0;
    LoopCapture m_capture;
    std::vector<Row> m_rows;
};
