/*
 * Paints the recent readings of one module as a curve per channel, all on one shared value scale,
 * with a legend, axis labels and bands for failed reads. ShowModule picks the history and module,
 * and SetChannels supplies the map entries that turn raw readings into engineering values. Both
 * only store state, refresh the accessible text and ask for a repaint. paintEvent then reads the
 * history afresh, so the time window and the scale are worked out at each paint and never stored.
 */
#include "monitor/CMonitorTrend.h"

#include "dialog/Accessibility.h"
#include "module/KtqModule.h"

#include <QDateTime>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Indexed by channel. Legend and curve both pass the entry through SeriesColor with the same
// palette, which keeps them matching.
const QColor kChannelColors[KtqModule::kChannels] = {
    QColor(31, 119, 180), QColor(255, 127, 14), QColor(44, 160, 44),  QColor(214, 39, 40),
    QColor(148, 103, 189), QColor(140, 86, 75), QColor(227, 119, 194), QColor(23, 190, 207)};

} // namespace

CMonitorTrend::CMonitorTrend(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("trend"));
    setMinimumHeight(140);
    Accessibility::SetRole(this, QAccessible::Chart);
    Describe();
}

void CMonitorTrend::changeEvent(QEvent* event)
{
    // Only the accessible texts are stored translated; paintEvent calls tr() each time it draws.
    if (event->type() == QEvent::LanguageChange)
        Describe();
    QWidget::changeEvent(event);
}

void CMonitorTrend::Describe()
{
    setAccessibleName(tr("趋势图"));
    // Tests whether an address is set, not its value, so address 0 counts as a module.
    if (!m_address) {
        setAccessibleDescription(tr("请选择模块"));
        return;
    }
    QStringList units;
    for (int k = 0; k < KtqModule::kChannels; ++k) {
        const QString unit = Unit(k);
        if (!unit.isEmpty() && !units.contains(unit))
            units << unit;
    }
    // Both arguments go into one arg() call, so a "%2" inside the title is not taken for a
    // placeholder.
    setAccessibleDescription(tr("%1: AI0-AI7 最近10分钟的读数 (%2), 灰色带为读取失败")
                                 .arg(m_title, units.join(QStringLiteral(", "))));
}

void CMonitorTrend::SetChannels(const std::vector<ChannelEntry>& entries)
{
    // Cleared first, so a channel absent from the new entries falls back to its raw reading. If a
    // channel occurs twice, the later entry wins.
    m_entries = {};
    for (const ChannelEntry& e : entries)
        if (e.channel >= 0 && e.channel < KtqModule::kChannels)
            m_entries[static_cast<std::size_t>(e.channel)] = e;
    Describe();
    update();
}

QString CMonitorTrend::Unit(int channel) const
{
    // A mapped channel's unit is used even when empty; Label then shows the name alone.
    if (const auto& e = m_entries[static_cast<std::size_t>(channel)])
        return QString::fromStdString(e->scale.unit);
    return QLatin1String(KtqModule::UnitText(KtqModule::UnitOf(m_type, channel)));
}

QString CMonitorTrend::Label(int channel) const
{
    const auto& e = m_entries[static_cast<std::size_t>(channel)];
    const QString name = e && !e->tag.empty() ? QString::fromStdString(e->tag) : QStringLiteral("AI%1").arg(channel);
    const QString unit = Unit(channel);
    return unit.isEmpty() ? name : name + QLatin1Char(' ') + unit;
}

// Used for both the scale and the curves, so the two stay in the same units.
double CMonitorTrend::Shown(int channel, double reading) const
{
    const auto& e = m_entries[static_cast<std::size_t>(channel)];
    return e ? e->scale.Engineering(reading) : reading;
}

// Keeps the pointer, not a copy: the history must outlive its use here or be replaced by another
// call. Null is allowed and paints the prompt. Map entries are untouched, so a change of module
// needs SetChannels too.
void CMonitorTrend::ShowModule(const ReadingHistory* history, std::optional<std::uint8_t> address,
                               int type, const QString& title)
{
    m_history = history;
    m_address = address;
    m_type = type;
    m_title = title;
    Describe();
    update();
}

void CMonitorTrend::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    const QFontMetrics fm(font());
    const int top = fm.height() + 12, bottom = fm.height() + 4, left = fm.horizontalAdvance(QStringLiteral("-0000.00")) + 6;
    // The minimum of 10 keeps the plot's size positive when the widget is smaller than its
    // margins.
    const QRect plot(left, top, std::max(10, width() - left - 8), std::max(10, height() - top - bottom));
    p.setPen(palette().mid().color());
    p.drawRect(plot);

    if (!m_history || !m_address) {
        p.setPen(palette().text().color());
        p.drawText(plot, Qt::AlignCenter, tr("请选择模块"));
        return;
    }
    const auto& samples = m_history->Of(*m_address);
    // The last ten minutes; a shorter history fills the width, down to a minute.
    const qint64 end = samples.empty() ? QDateTime::currentMSecsSinceEpoch() : samples.back().timeMs;
    // The window ends at the newest sample, not at the present time. The second step moves begin
    // back for a short history: 30 seconds of samples fill the right half of a one-minute window.
    // It also keeps span above zero, which px divides by.
    qint64 begin = std::max(end - kSpanMs, samples.empty() ? end : samples.front().timeMs);
    begin = std::min(begin, end - kMinSpanMs);
    const qint64 span = end - begin;

    // Title and legend on the line above the plot.
    int x = 2;
    p.setPen(palette().text().color());
    p.drawText(x, fm.ascent() + 2, m_title);
    x += fm.horizontalAdvance(m_title) + 12;
    for (int k = 0; k < KtqModule::kChannels; ++k) {
        const QString label = Label(k);
        p.fillRect(x, fm.ascent() / 2, 10, 6, Accessibility::SeriesColor(palette(), kChannelColors[k]));
        p.drawText(x + 13, fm.ascent() + 2, label);
        x += 13 + fm.horizontalAdvance(label) + 8;
    }

    // Starting from reversed infinities, the first finite value sets both ends. Only good samples
    // inside the window count.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const auto& s : samples)
        if (s.good && s.timeMs >= begin)
            for (int k = 0; k < KtqModule::kChannels; ++k)
                if (const double v = Shown(k, s.values[static_cast<std::size_t>(k)]); std::isfinite(v)) {
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
    // lo is still infinite when nothing could be plotted; 0 to 1 then gives the axis something to
    // show.
    if (!std::isfinite(lo)) {
        lo = 0;
        hi = 1;
    }
    // A flat curve would make py divide by zero. Readings all at 5 give 4 to 6, and 3.9 to 6.1
    // after the padding.
    if (hi - lo < 1e-9) {
        lo -= 1;
        hi += 1;
    }
    const double pad = (hi - lo) * 0.05;
    lo -= pad;
    hi += pad;
    auto px = [&](qint64 t) {
        return plot.left() + static_cast<double>(t - begin) * plot.width() / static_cast<double>(span);
    };
    // Screen y grows downwards, so lo lies at the plot's bottom and hi at its top.
    auto py = [&](double v) { return plot.bottom() - (v - lo) * plot.height() / (hi - lo); };

    // Axes: four values on the left, the span's ends below.
    p.setPen(palette().text().color());
    for (int i = 0; i <= 4; ++i) {
        // From lo to hi in quarters: a range of -0.05 to 1.05 is labelled at -0.05, 0.225, 0.5,
        // 0.775 and 1.05.
        const double v = lo + (hi - lo) * i / 4;
        const int y = static_cast<int>(py(v));
        p.drawText(QRect(0, y - fm.height() / 2, left - 4, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(v, 'g', 4));
    }
    const int textY = plot.bottom() + fm.ascent() + 2;
    p.drawText(plot.left(), textY, QDateTime::fromMSecsSinceEpoch(begin).toString(QStringLiteral("HH:mm:ss")));
    const QString endText = QDateTime::fromMSecsSinceEpoch(end).toString(QStringLiteral("HH:mm:ss"));
    p.drawText(plot.right() - fm.horizontalAdvance(endText), textY, endText);

    p.save();
    // Cuts off the half of a band that would spill over the frame when its read lies at either end
    // of the window.
    p.setClipRect(plot);
    // A read without values: a grey band, and the lines break there.
    for (const auto& s : samples)
        if (!s.good && s.timeMs >= begin)
            p.fillRect(QRectF(px(s.timeMs) - 2, plot.top(), 4, plot.height()), Accessibility::TextTowardBase(palette(), 0.2));
    p.setRenderHint(QPainter::Antialiasing);
    for (int k = 0; k < KtqModule::kChannels; ++k) {
        QPainterPath path;
        bool open = false;
        for (const auto& s : samples) {
            if (s.timeMs < begin)
                continue;
            const double v = Shown(k, s.values[static_cast<std::size_t>(k)]);
            // Closing the path makes the next good sample start with moveTo, so no line bridges
            // the gap. A channel with a non-finite value breaks alone, while a failed read breaks
            // every curve.
            if (!s.good || !std::isfinite(v)) {
                open = false;
                continue;
            }
            const QPointF at(px(s.timeMs), py(v));
            if (open)
                path.lineTo(at);
            else
                path.moveTo(at);
            open = true;
        }
        p.setPen(QPen(Accessibility::SeriesColor(palette(), kChannelColors[k]), 1.5));
        p.drawPath(path);
    }
    p.restore();
}
