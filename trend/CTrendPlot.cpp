/*
 * Draws the readings of a sample history as lines over time, with failed replies as shaded bands,
 * and supplies the text for the mouse position. The setters store a little state, rebuild the
 * screen reader text and ask for a repaint; the work happens in Paint. Paint takes the time span,
 * has the history reduced to one entry per pixel column, fits the value axes to the result, then
 * draws from back to front. The reduced data is cached under a key and must be current before axes
 * or lines use it. The history is borrowed, so it has to outlive its use here.
 */
#include "trend/CTrendPlot.h"

#include "dialog/Accessibility.h"
#include "module/KtqModule.h"

#include <QDateTime>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Okabe-Ito: told apart with every common colour-vision deficiency. Yellow goes last, it is
// the faintest on white.
constexpr QRgb kPalette[CSampleHistory::kChannels] = {
    0x0072B2, // blue
    0xD55E00, // vermillion
    0x009E73, // bluish green
    0xCC79A7, // reddish purple
    0xE69F00, // orange
    0x56B4E9, // sky blue
    0x000000, // black
    0xF0E442, // yellow
};

// Indexed by Range up to Last1Hour. All has no entry, so it must be tested before the lookup, as
// ViewRange does.
constexpr qint64 kRangeMs[] = {60'000, 600'000, 3'600'000};

// The plot is drawn in the palette's base and text colours, light desktop or dark; lines
// and marks are shades between the two.
QColor GridColor(const QPalette& p)
{
    return Accessibility::TextTowardBase(p, 0.12);
}

QColor AxisColor(const QPalette& p)
{
    return Accessibility::TextTowardBase(p, 0.65);
}

// Rounds range / maxTicks up to 1, 2, 5 or 10 times a power of ten. A range of 17.6 with 10 ticks
// gives 1.76, whose power of ten is 1, so the step becomes 2.
double NiceStep(double range, int maxTicks)
{
    // Negated so that NaN is caught along with zero and negative ranges; log10 below needs a
    // positive number.
    if (!(range > 0) || maxTicks < 1)
        return 1;
    const double raw = range / maxTicks;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * mag)
            return m * mag;
    // Reached when rounding in log10 or pow leaves raw a hair above 10 * mag.
    return 10 * mag;
}

// Turns the raw extremes into drawable limits with hi above lo, which View::Y relies on when it
// divides by their difference.
void FinishAxis(CTrendPlot::Axis& a)
{
    // No visible column had data for this axis, because its channels are hidden or the span holds
    // no readings.
    if (!a.used) {
        a.lo = 0;
        a.hi = 1;
        return;
    }
    double span = a.hi - a.lo;
    if (!(span > 0)) {
        // A flat line sits in the middle of a band around its value.
        const double pad = std::max(std::abs(a.lo) * 0.05, 0.01);
        // 5 % of the value either way, but at least 0.01 so that a flat zero still has height: 20
        // gives 19 to 21, 0 gives -0.01 to 0.01.
        a.lo -= pad;
        a.hi += pad;
        return;
    }
    // Some air keeps the extremes off the frame: 4 to 20 becomes 3.2 to 20.8. span was taken
    // before lo moves, so both ends get the same margin.
    a.lo -= span * 0.05;
    a.hi += span * 0.05;
}

// The decimals needed to tell neighbouring ticks apart: a step of 0.05 has log10 -1.3, floor -2,
// so 2 decimals; a step of 20 gives -1 and is clamped to 0. The 1e-9 catches powers of ten whose
// logarithm comes out slightly low, where 0.001 would get 4 decimals instead of 3.
int Decimals(double step)
{
    return std::clamp(static_cast<int>(-std::floor(std::log10(step) + 1e-9)), 0, 6);
}

QString TimeText(qint64 ms, const char* format)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QString::fromLatin1(format));
}

QString ValueText(double v)
{
    if (std::isfinite(v))
        return QString::number(v, 'f', 3);
    return QString::fromStdString(KtqModule::FormatDisplayed(v));
}

} // namespace

CTrendPlot::CTrendPlot(const CSampleHistory* history, QWidget* parent)
    : QWidget(parent), m_history(history)
{
    // Without tracking, Qt reports moves only while a button is held, and the crosshair would not
    // follow the mouse.
    setMouseTracking(true);
    // Qt then skips clearing the background, which obliges Paint to cover its whole area on every
    // path.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setObjectName(QStringLiteral("trendPlot"));
    Accessibility::SetRole(this, QAccessible::Chart);
    Describe();
}

QColor CTrendPlot::ChannelColor(int channel, const QPalette& palette)
{
    // An out-of-range channel gets the colour at the nearer end of the table instead of reading
    // past it. The entries carry no alpha bits; QColor::fromRgb ignores alpha, so they come out
    // opaque.
    const QColor color = QColor::fromRgb(kPalette[std::clamp(channel, 0, CSampleHistory::kChannels - 1)]);
    return Accessibility::SeriesColor(palette, color);
}

// The text is a snapshot of the current state, so whatever changes the range, pause, labels,
// module type, visibility or language has to call this again.
void CTrendPlot::Describe()
{
    setAccessibleName(tr("趋势图"));
    // Indexed by m_range, so the order must follow the Range enumerators.
    const QString ranges[] = {tr("最近1分钟"), tr("最近10分钟"), tr("最近1小时"), tr("全部")};
    QStringList channels;
    for (int ch = 0; ch < CSampleHistory::kChannels; ++ch)
        if (IsChannelVisible(ch))
            channels << ChannelName(ch);
    QStringList units;
    for (int side = 0; side < AxisCount(); ++side)
        units << AxisUnit(side);
    // One arg call with all the texts fills the places in a single pass, so a tag that itself
    // contains %2 stays as it is.
    QString text = tr("%1 的读数, %2, 单位 %3; 灰色带为通信失败")
                       .arg(channels.isEmpty() ? tr("无通道") : channels.join(QStringLiteral(", ")),
                            ranges[m_range], units.join(QStringLiteral(", ")));
    if (m_paused)
        text += tr("; 已暂停");
    setAccessibleDescription(text);
}

void CTrendPlot::changeEvent(QEvent* event)
{
    // The accessible texts are stored already translated, unlike the painted ones, which go
    // through tr at each Paint.
    if (event->type() == QEvent::LanguageChange)
        Describe();
    QWidget::changeEvent(event);
}

// The type matters for channels whose unit label is empty; through their units it also decides how
// many axes there are.
void CTrendPlot::SetModuleType(int typeIndex)
{
    m_type = typeIndex;
    Describe();
    update();
}

void CTrendPlot::SetChannelLabels(const std::array<QString, 8>& names, const std::array<QString, 8>& units)
{
    m_names = names;
    m_units = units;
    Describe();
    update();
}

QString CTrendPlot::ChannelName(int channel) const
{
    const QString& name = m_names[static_cast<std::size_t>(std::clamp(channel, 0, 7))];
    return name.isEmpty() ? QStringLiteral("AI%1").arg(channel) : name;
}

QString CTrendPlot::ChannelUnit(int channel) const
{
    const QString& unit = m_units[static_cast<std::size_t>(std::clamp(channel, 0, 7))];
    return unit.isEmpty() ? QString::fromLatin1(KtqModule::UnitText(KtqModule::UnitOf(m_type, channel))) : unit;
}

namespace {

// The channels' units, each once, in the channels' order.
QStringList Units(const CTrendPlot& plot)
{
    QStringList units;
    // Hidden channels count too, so unticking one neither moves the others to another axis nor
    // changes the plot's margins.
    for (int ch = 0; ch < CSampleHistory::kChannels; ++ch)
        if (!units.contains(plot.ChannelUnit(ch)))
            units << plot.ChannelUnit(ch);
    return units;
}

} // namespace

// The place of the channel's unit in the list, capped at 1: with the units V, mA and bar, a bar
// channel has index 2 and lands on the right axis beside mA.
int CTrendPlot::AxisOf(int channel) const
{
    return std::min<int>(static_cast<int>(Units(*this).indexOf(ChannelUnit(channel))), 1);
}

int CTrendPlot::AxisCount() const
{
    return std::min<int>(static_cast<int>(Units(*this).size()), 2);
}

QString CTrendPlot::AxisUnit(int side) const
{
    if (side < 0 || side >= AxisCount())
        return {};
    const QStringList units = Units(*this);
    // With V, mA and bar the left side reads "V" and the right side "mA, bar".
    return side == 0 ? units.front() : units.mid(1).join(QStringLiteral(", "));
}

void CTrendPlot::SetRange(Range range)
{
    m_range = range;
    Describe();
    update();
}

void CTrendPlot::SetPaused(bool paused)
{
    // The end of the view is fetched before m_paused is set, because ViewRange answers with
    // m_pausedEnd once paused. Pausing twice keeps the first end. Only the end is frozen: the
    // range can still be changed and reaches back from there.
    if (paused && !m_paused) {
        qint64 t0, t1;
        ViewRange(t0, t1);
        m_pausedEnd = t1;
    }
    m_paused = paused;
    Describe();
    update();
}

void CTrendPlot::SetChannelVisible(int channel, bool visible)
{
    // A shift by a negative or too large count is undefined, so such channels are ignored.
    if (channel < 0 || channel >= CSampleHistory::kChannels)
        return;
    // The mask is part of the decimation key, so the next Paint decimates again for the new set of
    // channels.
    if (visible)
        m_mask |= 1u << channel;
    else
        m_mask &= ~(1u << channel);
    Describe();
    update();
}

void CTrendPlot::HistoryChanged()
{
    // A hidden widget is painted anyway when it appears, so nothing is lost by not asking now.
    if (!m_paused && isVisible())
        update();
}

// The end is settled first and the start follows from it. For the ten minute range with 90 s of
// data, oldest is t1 - 90000 and wins over t1 - 600000, so the axis spans 90 s; with two hours of
// data the range wins.
void CTrendPlot::ViewRange(qint64& t0, qint64& t1) const
{
    const CSampleHistory& h = *m_history;
    if (m_paused)
        t1 = m_pausedEnd;
    else
        t1 = h.Empty() ? QDateTime::currentMSecsSinceEpoch() : h.TimeAt(h.Size() - 1);
    // The axis spans the data while the history is shorter than the range (a few seconds
    // are not squeezed against the right edge of ten minutes); kMinSpanMs at the least,
    // since a single reading has no span of its own.
    if (h.Empty()) {
        // With no samples there is no oldest time to compare with, so the full range is shown, or
        // kMinSpanMs for All, which has no length of its own.
        t0 = t1 - (m_range == All ? kMinSpanMs : kRangeMs[m_range]);
        return;
    }
    // The min also covers a view paused before the first sample came: that sample is later than
    // t1, yet the start still lies kMinSpanMs before the end.
    const qint64 oldest = std::min<qint64>(h.TimeAt(0), t1 - kMinSpanMs);
    t0 = m_range == All ? oldest : std::max(t1 - kRangeMs[m_range], oldest);
}

// Paint and ReadoutAt both take the plot from here, so the time read out matches the picture drawn
// in the widget. The left margin holds a wide tick text plus 12 px, and the right one repeats it
// only for a second axis.
QRect CTrendPlot::PlotArea(const QRect& area) const
{
    const int fh = fontMetrics().height();
    const int left = fontMetrics().horizontalAdvance(QStringLiteral("-0000.000")) + 12;
    const int right = AxisCount() == 2 ? left : 16;
    const int top = fh * 2 + 6; // legend line, then the unit above each axis
    const int bottom = fh + 10;
    return area.adjusted(left, top, -right, -bottom);
}

// Measured at the middle of the pixel: with 600 px for 600000 ms the leftmost pixel is t0 + 500
// ms. Positions outside the plot give t0 or t1, and the width counts as at least 1 for the
// division.
qint64 CTrendPlot::TimeAtX(int x, const QRect& plot, qint64 t0, qint64 t1) const
{
    const double f = std::clamp((x - plot.left() + 0.5) / std::max(plot.width(), 1), 0.0, 1.0);
    return t0 + static_cast<qint64>(std::llround(f * static_cast<double>(t1 - t0)));
}

// Screen y grows downwards, hence hi - v: hi lands on the top edge and lo one plot height below
// it.
double CTrendPlot::View::Y(const Axis& a, double v) const
{
    return plot.top() + (a.hi - v) / (a.hi - a.lo) * plot.height();
}

void CTrendPlot::Paint(QPainter& p, const QRect& area) const
{
    View v;
    v.area = area;
    v.plot = PlotArea(area);
    // Done before the early return, since the widget has promised Qt to paint every pixel itself.
    p.fillRect(area, palette().color(QPalette::Base));
    if (v.plot.width() < 4 || v.plot.height() < 4)
        return;

    ViewRange(v.t0, v.t1);
    v.cols = v.plot.width();
    // At least 1, since the time axis and the cursor marks divide by it.
    v.span = std::max<qint64>(v.t1 - v.t0, 1);
    // The key holds what the decimation is made from, with the revision standing for the history's
    // content. A mouse move changes none of it and reuses m_dec. The initial key has -1 columns,
    // so it cannot match one built here and the first Paint always decimates.
    const DecKey key{v.t0, v.t1, v.cols, m_mask, m_history->Revision()};
    if (!(key == m_decKey)) {
        m_history->Decimate(v.t0, v.t1, v.cols, m_mask, kJoinLimitMs, m_dec);
        m_decKey = key;
    }
    // Needs m_dec filled, and whatever calls View::Y afterwards needs the fitted axes.
    FitAxes(v);

    // Back to front: the bands lie under the grid, the grid under the lines, and the read-out box
    // on top.
    PaintGaps(p, v);
    PaintValueAxes(p, v);
    PaintTimeAxis(p, v);
    PaintLegend(p, v);
    PaintLines(p, v);
    if (!m_history->Empty() && m_hasCursor && v.plot.contains(m_cursor))
        PaintCursor(p, v);
    if (m_history->Empty()) {
        p.setPen(AxisColor(palette()));
        p.drawText(v.plot, Qt::AlignCenter, tr("暂无数据"));
    }
}

// Automatic y range per axis from what is visible.
void CTrendPlot::FitAxes(View& v) const
{
    for (int ch = 0; ch < CSampleHistory::kChannels; ++ch) {
        if (!IsChannelVisible(ch))
            continue;
        Axis& a = v.axes[AxisOf(ch)];
        for (const auto& c : m_dec.channel[static_cast<std::size_t>(ch)]) {
            if (!c.has)
                continue;
            // Channels on one axis share its range: the first column with data sets it and the
            // others widen it. Widening the default 0 to 1 instead would drag 0 into a range of 4
            // to 20.
            if (!a.used) {
                a.lo = c.min;
                a.hi = c.max;
                a.used = true;
            } else {
                a.lo = std::min(a.lo, c.min);
                a.hi = std::max(a.hi, c.max);
            }
        }
    }
    for (int i = 0; i < AxisCount(); ++i)
        FinishAxis(v.axes[i]);
}

// Failed replies: shaded bands, at least 3 px so one lost reply shows at any zoom. The
// colour is opaque: the raster engine fills opaque rectangles directly, while blended
// fills are split into spans and handed to worker threads, which costs more than the
// drawing itself for thin bands.
void CTrendPlot::PaintGaps(QPainter& p, const View& v) const
{
    const QColor gapColor = Accessibility::TextTowardBase(palette(), 0.13);
    const QRect& plot = v.plot;
    // Neighbouring gap columns are merged into one run from c up to, but not including, e.
    for (int c = 0; c < v.cols;) {
        if (!m_dec.gap[static_cast<std::size_t>(c)]) {
            ++c;
            continue;
        }
        int e = c;
        while (e < v.cols && m_dec.gap[static_cast<std::size_t>(e)])
            ++e;
        // A run thinner than 3 px is widened around its middle: column 10 alone has c + e = 21, so
        // the band starts at column 9 and covers 9 to 11. The clamp keeps bands at either edge
        // inside the plot.
        const int w = std::max(e - c, 3);
        const int x = std::clamp(plot.left() + (c + e) / 2 - w / 2, plot.left(), plot.right() - w + 1);
        p.fillRect(QRect(x, plot.top(), w, plot.height()), gapColor);
        c = e;
    }
}

// Grid and value axes.
void CTrendPlot::PaintValueAxes(QPainter& p, const View& v) const
{
    const QFontMetrics fm = fontMetrics();
    const QRect& plot = v.plot;
    // About one tick per 40 px, so 10 for a height of 400, and never fewer than 2.
    const int maxYTicks = std::max(2, plot.height() / 40);
    for (int side = 0; side < AxisCount(); ++side) {
        const Axis& a = v.axes[side];
        const double step = NiceStep(a.hi - a.lo, maxYTicks);
        const int dec = Decimals(step);
        // Counted, not accumulated: near a huge value a small step could vanish in rounding.
        const double firstTick = std::ceil(a.lo / step);
        // For 3.2 to 20.8 with step 2, firstTick is 2 and the ticks run from 4 to 20. The break
        // normally ends the loop; the bound on k stops it if the values no longer grow.
        for (int k = 0; k <= maxYTicks * 3; ++k) {
            const double value = (firstTick + k) * step;
            // A billionth of a step is allowed, so a tick right on hi is not lost to rounding. The
            // negated test also ends the loop on NaN.
            if (!(value <= a.hi + step * 1e-9))
                break;
            const int y = static_cast<int>(std::lround(v.Y(a, value)));
            // Only the left axis draws grid lines; the right one has its own step, and its lines
            // would fall in between.
            if (side == 0) {
                p.setPen(GridColor(palette()));
                p.drawLine(plot.left(), y, plot.right(), y);
            }
            p.setPen(AxisColor(palette()));
            // A tick meant to be zero can come out as a tiny negative number and print as "-0.0",
            // so values that close are printed as 0.
            const QString text = QString::number(std::abs(value) < step * 1e-6 ? 0.0 : value, 'f', dec);
            const int tw = fm.horizontalAdvance(text);
            const int x = side == 0 ? plot.left() - 6 - tw : plot.right() + 6;
            p.drawText(x, y + fm.ascent() / 2 - 1, text);
        }
        const QString unit = AxisUnit(side);
        const int ux = side == 0 ? plot.left() - fm.horizontalAdvance(unit) - 6 : plot.right() + 6;
        p.drawText(ux, plot.top() - 6, unit);
    }
}

// Time axis, ticks on round local times, and the frame.
void CTrendPlot::PaintTimeAxis(QPainter& p, const View& v) const
{
    const QFontMetrics fm = fontMetrics();
    const QRect& plot = v.plot;
    static constexpr qint64 kSteps[] = {1000, 2000, 5000, 10'000, 15'000, 30'000, 60'000, 120'000,
                                        300'000, 600'000, 900'000, 1'800'000, 3'600'000,
                                        7'200'000, 10'800'000, 21'600'000, 43'200'000, 86'400'000,
                                        172'800'000, 604'800'000, 2'592'000'000, 31'536'000'000};
    const int maxXTicks = std::max(2, plot.width() / 90);
    qint64 step = kSteps[std::size(kSteps) - 1];
    // Takes the first step that gives at most maxXTicks whole steps. 900 px allow 10 ticks, so ten
    // minutes pass over 30 s (20 steps) and take 60 s. A span too long for the whole table keeps
    // the last entry.
    for (qint64 s : kSteps)
        if (v.span / s <= maxXTicks) {
            step = s;
            break;
        }
    const char* format = v.span > 400 * 86'400'000LL ? "yyyy-MM-dd"
                         : v.span > 20 * 3'600'000   ? "MM-dd HH:mm"
                         : step < 60'000             ? "HH:mm:ss"
                                                     : "HH:mm";
    // Shifted to local time, rounded up to a multiple of step and shifted back. In UTC+8, six-hour
    // ticks so fall on 00, 06, 12 and 18 o'clock; without the offset they would stand at 02, 08,
    // 14 and 20.
    const qint64 offset = QDateTime::fromMSecsSinceEpoch(v.t0).offsetFromUtc() * qint64{1000};
    qint64 tick = ((v.t0 + offset + step - 1) / step) * step - offset;
    if (tick < v.t0)
        tick += step;
    for (int n = 0; tick <= v.t1 && n <= maxXTicks * 3; tick += step, ++n) {
        const int x = plot.left() + static_cast<int>((tick - v.t0) * v.cols / v.span);
        p.setPen(GridColor(palette()));
        p.drawLine(x, plot.top(), x, plot.bottom());
        p.setPen(AxisColor(palette()));
        const QString text = TimeText(tick, format);
        const int tw = fm.horizontalAdvance(text);
        // Labels near the ends are pushed inwards to stay within the area, so there they are not
        // centred on their tick.
        const int tx = std::clamp(x - tw / 2, v.area.left(), v.area.right() - tw);
        p.drawText(tx, plot.bottom() + 4 + fm.ascent(), text);
    }
    p.setPen(AxisColor(palette()));
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so 1 is taken
    // off to keep the frame on the plot's last column and row.
    p.drawRect(plot.adjusted(0, 0, -1, -1));
}

// Legend line: the visible channels in their colours, so an exported picture explains itself.
void CTrendPlot::PaintLegend(QPainter& p, const View& v) const
{
    const QFontMetrics fm = fontMetrics();
    int lx = v.plot.left();
    for (int ch = 0; ch < CSampleHistory::kChannels; ++ch) {
        if (!IsChannelVisible(ch))
            continue;
        const QString name = ChannelName(ch);
        p.fillRect(QRect(lx, 4 + fm.ascent() / 2 - 3, 14, 6), ChannelColor(ch, palette()));
        p.setPen(AxisColor(palette()));
        p.drawText(lx + 18, 4 + fm.ascent(), name);
        lx += 18 + fm.horizontalAdvance(name) + 14;
    }
}

// The lines: one vertical stroke per column for its min..max, joined column to column.
void CTrendPlot::PaintLines(QPainter& p, const View& v) const
{
    // The clip must end with restore, because the read-out box drawn later may reach past the
    // plot.
    p.save();
    p.setClipRect(v.plot);
    std::vector<QLineF> lines;
    std::vector<QPointF> dots;
    // A column adds at most two lines, the joint to the previous one and its own stroke, so the
    // buffer serves every channel without growing.
    lines.reserve(static_cast<std::size_t>(v.cols) * 2);
    for (int ch = 0; ch < CSampleHistory::kChannels; ++ch) {
        if (!IsChannelVisible(ch))
            continue;
        const Axis& a = v.axes[AxisOf(ch)];
        const auto& col = m_dec.channel[static_cast<std::size_t>(ch)];
        lines.clear();
        dots.clear();
        double prevX = 0, prevY = 0;
        // prevIsolated only marks a candidate for a dot. The dot is drawn once the next filled
        // column turns out to be cut off as well; if that column is joined, the line already shows
        // the reading.
        bool prevHas = false, prevIsolated = false;
        for (int c = 0; c < v.cols; ++c) {
            const auto& k = col[static_cast<std::size_t>(c)];
            if (!k.has)
                continue;
            const double x = v.plot.left() + c + 0.5;
            const double yFirst = v.Y(a, k.first);
            // Joined from the last reading of the previous filled column to the first of this one,
            // so the line follows time order wherever min and max lie. Empty columns in between do
            // not cut the line, only breakBefore does.
            if (prevHas && !k.breakBefore)
                lines.emplace_back(prevX, prevY, x, yFirst);
            else if (prevIsolated)
                dots.emplace_back(prevX, prevY);
            if (k.min != k.max)
                lines.emplace_back(x, v.Y(a, k.min), x, v.Y(a, k.max));
            // A lone reading (one query, no neighbours) would vanish as a one-pixel line.
            prevIsolated = k.breakBefore && k.min == k.max;
            prevHas = true;
            prevX = x;
            prevY = v.Y(a, k.last);
        }
        // The last filled column has no successor to settle the matter, so its dot is decided
        // here.
        if (prevHas && prevIsolated)
            dots.emplace_back(prevX, prevY);
        const QColor color = ChannelColor(ch, palette());
        // A cosmetic one-pixel pen takes the raster engine's direct line path; wider pens are
        // stroked into polygons first, several times slower for a day of columns.
        QPen pen(color, 1);
        pen.setCosmetic(true);
        p.setPen(pen);
        p.drawLines(lines.data(), static_cast<int>(lines.size()));
        if (!dots.empty()) {
            p.setPen(QPen(color, 4, Qt::SolidLine, Qt::RoundCap));
            p.drawPoints(dots.data(), static_cast<int>(dots.size()));
        }
    }
    p.restore();
}

// Crosshair, marks on the readings of the nearest sample, and the read-out box.
void CTrendPlot::PaintCursor(QPainter& p, const View& v) const
{
    const QFontMetrics fm = fontMetrics();
    const QRect& plot = v.plot;
    const QColor cross = Accessibility::TextTowardBase(palette(), 0.76);
    p.setPen(QPen(cross, 1, Qt::DashLine));
    p.drawLine(m_cursor.x(), plot.top(), m_cursor.x(), plot.bottom());
    p.drawLine(plot.left(), m_cursor.y(), plot.right(), m_cursor.y());
    const QString text = ReadoutAt(m_cursor.x());
    const QStringList rows = text.split(QLatin1Char('\n'));
    const std::size_t idx = m_history->Nearest(TimeAtX(m_cursor.x(), plot, v.t0, v.t1));
    if (idx < m_history->Size() && !m_history->IsGapAt(idx) && rows.size() > 1) {
        const qint64 ts = m_history->TimeAt(idx);
        // Placed at the sample's own time rather than the mouse's, so the marks sit on the
        // readings and not on the crosshair.
        const double sx = plot.left() + static_cast<double>(ts - v.t0) * v.cols / v.span;
        for (int ch = 0; ch < CSampleHistory::kChannels; ++ch) {
            const double value = m_history->ValueAt(idx, ch);
            if (!IsChannelVisible(ch) || !std::isfinite(value))
                continue;
            p.setPen(QPen(ChannelColor(ch, palette()), 2));
            p.setBrush(palette().color(QPalette::Base));
            p.drawEllipse(QPointF(sx, v.Y(v.axes[AxisOf(ch)], value)), 3.5, 3.5);
        }
    }
    int w = 0;
    for (const QString& r : rows)
        w = std::max(w, fm.horizontalAdvance(r));
    QRect box(0, 0, w + 16, static_cast<int>(rows.size()) * fm.height() + 10);
    // The box goes to the lower right of the mouse and flips to its left at the plot's right edge.
    // At the bottom it is pushed up, but no further than the plot's top, so a box taller than the
    // plot hangs out below.
    box.moveTopLeft(m_cursor + QPoint(14, 14));
    if (box.right() > plot.right())
        box.moveRight(m_cursor.x() - 14);
    if (box.bottom() > plot.bottom())
        box.moveBottom(std::max(plot.bottom(), box.height() + plot.top()));
    p.setPen(Accessibility::TextTowardBase(palette(), 0.53));
    p.setBrush(palette().color(QPalette::Base));
    p.drawRect(box);
    int y = box.top() + 5 + fm.ascent();
    // The rows after the time are the visible channels' (a tag may start with anything).
    std::vector<int> shown;
    for (int ch = 0; ch < CSampleHistory::kChannels; ++ch)
        if (IsChannelVisible(ch))
            shown.push_back(ch);
    const bool readings = rows.size() == static_cast<qsizetype>(shown.size()) + 1;
    for (int i = 0; i < rows.size(); ++i) {
        // Row 0 is the time, so row i belongs to shown[i - 1]; -1 stands for the plain text
        // colour.
        const int ch = readings && i > 0 ? shown[static_cast<std::size_t>(i - 1)] : -1;
        p.setPen(ch >= 0 ? Accessibility::ReadableOn(palette(), ChannelColor(ch, palette()), 4.5)
                         : palette().color(QPalette::Text));
        p.drawText(box.left() + 8, y, rows[i]);
        y += fm.height();
    }
}

// Works out the plot area and time span from the widget itself, so it can be called without a
// paint before it.
QString CTrendPlot::ReadoutAt(int x) const
{
    const QRect plot = PlotArea(rect());
    qint64 t0, t1;
    ViewRange(t0, t1);
    const qint64 t = TimeAtX(x, plot, t0, t1);
    QString text = TimeText(t, "yyyy-MM-dd HH:mm:ss");
    if (m_history->Empty())
        return text;
    const std::size_t idx = m_history->Nearest(t);
    const qint64 ts = m_history->TimeAt(idx);
    // Only a sample near the mouse counts; far from every sample there is nothing to read.
    const qint64 reach = std::max<qint64>(kJoinLimitMs, (t1 - t0) / std::max(plot.width(), 1));
    // reach is 5 s or the time of one pixel, whichever is more: a day over 600 px makes 144 s. The
    // span is tested as well because Nearest is not told of it and can return a sample later than
    // a paused end.
    if (ts < t0 || ts > t1 || std::abs(ts - t) > reach)
        return text + QLatin1Char('\n') + tr("无数据");
    // From here on the time is the sample's own, with milliseconds, and no longer the mouse's.
    text = TimeText(ts, "yyyy-MM-dd HH:mm:ss.zzz");
    if (m_history->IsGapAt(idx))
        return text + QLatin1Char('\n') + tr("通信失败");
    for (int ch = 0; ch < CSampleHistory::kChannels; ++ch) {
        if (!IsChannelVisible(ch))
            continue;
        // One row per visible channel in ascending order; PaintCursor counts on this to colour the
        // rows.
        text += QStringLiteral("\n%1: %2 %3").arg(ChannelName(ch), ValueText(m_history->ValueAt(idx, ch)),
                                                  ChannelUnit(ch));
    }
    return text;
}

void CTrendPlot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    Paint(p, rect());
}

void CTrendPlot::mouseMoveEvent(QMouseEvent* event)
{
    m_hasCursor = true;
    m_cursor = event->position().toPoint();
    update();
}

void CTrendPlot::leaveEvent(QEvent*)
{
    m_hasCursor = false;
    update();
}
