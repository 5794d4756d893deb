/*
 * Walks a list of channels through a list of percentage points and keeps one row for each point
 * finished, skipped or cut off. m_channel and m_point mark the current place, and m_capture judges
 * the readings for it. Take, Tick and TakeNow drive that capture; when it yields a result, Record
 * stores the row and moves the place on, then Begin opens a capture for the new place. Record must
 * come before Begin, because Begin reads the advanced place. The static functions turn entries,
 * verdicts and rows into text without touching a plan's state.
 */
#include "line/LoopPlan.h"

#include <cmath>
#include <cstdio>

namespace {

// A plan with no channel still holds a capture; it is never asked.
LoopCapture Idle(const LoopCapture::Settings& settings, LoopPlan::Micros start)
{
    // The capture is held by value, so it needs some content even with no channels; when there is
    // a channel, Begin replaces this one in the constructor body.
    return LoopCapture(settings, 0, 1, 0, start);
}

} // namespace

LoopPlan::LoopPlan(const LoopCapture::Settings& settings, std::vector<ChannelEntry> channels,
                   std::vector<double> points, Micros start)
    : m_settings(settings),
      m_channels(std::move(channels)),
      m_points(points.empty() ? std::vector<double>(kDefaultPoints.begin(), kDefaultPoints.end()) : std::move(points)),
      m_capture(Idle(settings, start))
{
    Begin(start);
}

ChannelScale::Ends LoopPlan::Ends(const ChannelEntry& entry)
{
    return ChannelScale::SignalEnds(entry.scale.signal);
}

const char* LoopPlan::SignalUnitText(SignalKind kind)
{
    const auto unit = ChannelScale::SignalUnit(kind);
    return unit ? KtqModule::UnitText(*unit) : "";
}

void LoopPlan::Begin(Micros now)
{
    // Past the last channel there is no entry to index, so the old capture simply stays.
    if (Over())
        return;
    const auto ends = Ends(Channel());
    m_capture = LoopCapture(m_settings, ends.low, ends.high, m_points[m_point], now);
}

bool LoopPlan::Take(Micros at, bool good, const std::array<double, 8>& values, Micros now)
{
    if (Over())
        return false;
    const auto channel = static_cast<std::size_t>(Channel().channel);
    // A failed read passes 0.0 with good false. A negative channel casts to a huge index, so the
    // bounds test also keeps it from reading outside the eight values.
    m_capture.Take({at, good, good && channel < values.size() ? values[channel] : 0.0}, now);
    if (m_capture.GetState() != LoopCapture::State::Done)
        return false;
    Record(m_capture.GetResult(), true);
    Begin(now);
    return true;
}

bool LoopPlan::Tick(Micros now)
{
    if (Over())
        return false;
    m_capture.Tick(now);
    if (m_capture.GetState() != LoopCapture::State::Done)
        return false;
    Record(m_capture.GetResult(), true);
    Begin(now);
    return true;
}

bool LoopPlan::TakeNow(Micros now)
{
    if (Over() || !m_capture.TakeNow(now))
        return false;
    Record(m_capture.GetResult(), true);
    Begin(now);
    return true;
}

void LoopPlan::Skip(Micros now)
{
    if (Over())
        return;
    Record(LoopCapture::Result{}, true);
    Begin(now);
}

void LoopPlan::Repeat(Micros now)
{
    // Only a reached row is taken back; after Finish the last row may be an unreached one, and
    // then the place does not move. With 5 points and the place at channel 1, point 0, the popped
    // row was channel 0, point 4, so the place returns there. The same step leads back from a plan
    // that is over.
    if (!m_rows.empty() && m_rows.back().reached) {
        m_rows.pop_back();
        if (m_point > 0) {
            --m_point;
        } else {
            --m_channel;
            m_point = m_points.size() - 1;
        }
    }
    Begin(now);
}

void LoopPlan::Finish()
{
    // The loop ends because each Record moves the place on by one point.
    while (!Over())
        Record(LoopCapture::Result{}, false);
}

void LoopPlan::Record(const LoopCapture::Result& result, bool reached)
{
    const ChannelEntry& entry = Channel();
    const auto ends = Ends(entry);
    Row row;
    row.address = entry.address;
    row.channel = entry.channel;
    row.tag = entry.tag;
    row.signal = entry.scale.signal;
    row.percent = m_points[m_point];
    row.expected = LoopCapture::Expected(ends.low, ends.high, row.percent);
    row.result = result;
    row.reached = reached;
    if (result.measured)
        row.engineering = entry.scale.Engineering(*result.measured);
    m_rows.push_back(row);
    // With 5 points, the row for point 4 raises the index to 5, so it wraps to 0 and the next
    // channel begins. After the last channel this makes Over true.
    if (++m_point >= m_points.size()) {
        m_point = 0;
        ++m_channel;
    }
}

LoopPlan::Summary LoopPlan::Summarize(const std::vector<Row>& rows)
{
    Summary s;
    for (const Row& r : rows)
        switch (r.result.verdict) {
        case LoopCapture::Verdict::Pass: ++s.pass; break;
        case LoopCapture::Verdict::Fail: ++s.fail; break;
        case LoopCapture::Verdict::NotApplied: ++s.notApplied; break;
        }
    return s;
}

std::string LoopPlan::Fixed(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "+Inf" : "-Inf";
    char text[48];
    // Adding 0.0 turns negative zero into plain zero, so it prints as 0.000 and not -0.000.
    std::snprintf(text, sizeof text, "%.3f", value + 0.0);
    return text;
}

Phrase LoopPlan::Prompt(const ChannelEntry& entry, double percent, double expected)
{
    char point[32];
    // %g drops trailing zeros: 50.0 gives "50", while 12.5 keeps its fraction.
    std::snprintf(point, sizeof point, "%g", percent);
    const std::string name = ChannelMap::ChannelName(entry.channel) + (entry.tag.empty() ? "" : " " + entry.tag);
    return Phrase(kContext, QT_TRANSLATE_NOOP("LoopPlan", "%1: 施加 %2 %3 (%4 %)"),
                  {name, Fixed(expected), SignalUnitText(entry.scale.signal), std::string(point)});
}

Phrase LoopPlan::VerdictText(LoopCapture::Verdict verdict)
{
    switch (verdict) {
    case LoopCapture::Verdict::Pass: return Phrase(kContext, QT_TRANSLATE_NOOP("LoopPlan", "合格"));
    case LoopCapture::Verdict::Fail: return Phrase(kContext, QT_TRANSLATE_NOOP("LoopPlan", "不合格"));
    // Leaves the switch for the return below, which also answers for a value outside the enum.
    case LoopCapture::Verdict::NotApplied: break;
    }
    return Phrase(kContext, QT_TRANSLATE_NOOP("LoopPlan", "未施加"));
}

const char* LoopPlan::VerdictWord(LoopCapture::Verdict verdict)
{
    switch (verdict) {
    case LoopCapture::Verdict::Pass: return "pass";
    case LoopCapture::Verdict::Fail: return "fail";
    case LoopCapture::Verdict::NotApplied: break;
    }
    return "not-applied";
}

Phrase LoopPlan::Unfit(const ChannelEntry& entry)
{
    if (entry.scale.signal == SignalKind::Raw)
        return Phrase(kContext, QT_TRANSLATE_NOOP("LoopPlan", "%1 没有信号量程 (raw), 无法回路校验; 请在通道表中填写信号类型"),
                      {ChannelMap::ChannelName(entry.channel)});
    return {};
}

Phrase LoopPlan::Paused(std::uint8_t address)
{
    return Phrase(kContext, QT_TRANSLATE_NOOP("LoopPlan", "地址 %1 的模块无应答, 校验暂停 (请检查接线和电源)"),
                  {std::to_string(address)});
}

Phrase LoopPlan::Resumed(std::uint8_t address)
{
    return Phrase(kContext, QT_TRANSLATE_NOOP("LoopPlan", "地址 %1 的模块恢复应答, 校验继续"), {std::to_string(address)});
}

Phrase LoopPlan::SummaryText(const std::vector<Row>& rows)
{
    const Summary s = Summarize(rows);
    return Phrase(kContext, QT_TRANSLATE_NOOP("LoopPlan", "共 %1 点: 合格 %2, 不合格 %3, 未施加 %4"),
                  {std::to_string(rows.size()), std::to_string(s.pass), std::to_string(s.fail),
                   std::to_string(s.notApplied)});
}
