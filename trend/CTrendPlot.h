#pragma once
// The trend picture: a light QPainter widget over a CSampleHistory. Each redraw decimates the
// visible time range to min/max per pixel column, so a full day redraws as fast as a minute.

#include "trend/CSampleHistory.h"

#include <QPalette>
#include <QPoint>
#include <QWidget>

#include <array>

class CTrendPlot : public QWidget {
    Q_OBJECT
public:
    enum Range { Last1Min = 0, Last10Min = 1, Last1Hour = 2, All = 3 };
    // A reply more than this after the previous one is not joined to it: the line shows
    // the silence (polling off, cable pulled) instead of bridging it.
    static constexpr qint64 kJoinLimitMs = 5000;
    // The shortest time span shown.
    static constexpr qint64 kMinSpanMs = 10'000;

    explicit CTrendPlot(const CSampleHistory* history, QWidget* parent = nullptr);

    // A channel's colour as drawn on `palette`'s base: the light base's colours, made
    // lighter where a dark base would swallow them.
    static QColor ChannelColor(int channel, const QPalette& palette = QPalette());

    void SetModuleType(int typeIndex);
    // A channel's name and unit as the channel map gives them (a tag, "bar"); an empty
    // name is "AIk", an empty unit the module's.
    void SetChannelLabels(const std::array<QString, 8>& names, const std::array<QString, 8>& units);
    QString ChannelName(int channel) const;
    QString ChannelUnit(int channel) const;
    // One axis per unit, in the channels' order: 1 for a single unit, 2 for two (the mixed
    // module: V left for AI0-AI3, mA right for AI4-AI7). Units past the second share the
    // right axis, which names them all.
    int AxisCount() const;
    // side 0 = left, 1 = right; empty when that axis is not shown.
    QString AxisUnit(int side) const;
    // Which axis a channel is drawn against.
    int AxisOf(int channel) const;

    void SetRange(Range range);
    Range CurrentRange() const { return m_range; }
    void SetPaused(bool paused);
    bool IsPaused() const { return m_paused; }
    void SetChannelVisible(int channel, bool visible);
    bool IsChannelVisible(int channel) const { return (m_mask >> channel) & 1u; }
    unsigned VisibleMask() const { return m_mask; }

    // The history has grown: redraw unless the view is paused or nobody can see it.
    void HistoryChanged();

    // Time span shown now, in ms since the epoch (both ends inclusive): the chosen range
    // up to the newest sample, or the whole history while that is shorter.
    void ViewRange(qint64& t0, qint64& t1) const;
    // The read-out text for the mouse at x (widget coordinates): time and visible values.
    QString ReadoutAt(int x) const;

    // Draws the whole picture into `area`; paintEvent and the benchmark both use it.
    void Paint(QPainter& painter, const QRect& area) const;

    // A value axis: its range once fitted to what is visible.
    struct Axis {
        double lo = 0, hi = 1;
        bool used = false;
    };

    QSize sizeHint() const override { return {800, 420}; }
    QSize minimumSizeHint() const override { return {320, 200}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // What a screen reader says of the picture: its name, and the channels, span and
    // units it shows.
    void Describe();

    // What one redraw works from: where it draws, the time span and the value axes.
    struct View {
        QRect area, plot;
        qint64 t0 = 0, t1 = 0, span = 1;
        int cols = 0;
        Axis axes[2];
        double Y(const Axis& a, double v) const;
    };
    void FitAxes(View& v) const;
    void PaintGaps(QPainter& p, const View& v) const;
    void PaintValueAxes(QPainter& p, const View& v) const;
    void PaintTimeAxis(QPainter& p, const View& v) const;
    void PaintLegend(QPainter& p, const View& v) const;
    void PaintLines(QPainter& p, const View& v) const;
    void PaintCursor(QPainter& p, const View& v) const;

    QRect PlotArea(const QRect& area) const;
    qint64 TimeAtX(int x, const QRect& plot, qint64 t0, qint64 t1) const;

    const CSampleHistory* m_history;
    int m_type = 0;
    std::array<QString, 8> m_names;
    std::array<QString, 8> m_units;
    Range m_range = Last10Min;
    bool m_paused = false;
    qint64 m_pausedEnd = 0;
    unsigned m_mask = 0xFF;
    bool m_hasCursor = false;
    QPoint m_cursor;
    // The last decimation and what it was made from: a redraw for the mouse alone (the
    // crosshair) reuses it.
    struct DecKey {
        qint64 t0 = 0, t1 = -1;
        int cols = -1;
        unsigned mask = 0;
        std::uint64_t revision = ~std::uint64_t{0};
        bool operator==(const DecKey&) const = default;
    };
    mutable DecKey m_decKey;
    mutable CSampleHistory::Decimated m_dec;
};
