#pragma once
// A small trend of one watched module: its eight channels over the last ten
// minutes (or since its first read, at least a minute), a read without values
// drawn as a grey band and a break in the lines.

#include "records/ChannelMap.h"
#include "records/ReadingHistory.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <array>
#include <optional>

class CMonitorTrend : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kSpanMs = 10 * 60 * 1000;
    static constexpr qint64 kMinSpanMs = 60 * 1000;

    explicit CMonitorTrend(QWidget* parent = nullptr);

    // The module shown (nothing: none); `history` outlives this widget.
    void ShowModule(const ReadingHistory* history, std::optional<std::uint8_t> address, int type,
                    const QString& title);
    std::optional<std::uint8_t> Module() const { return m_address; }
    // The channel map's entries of the module shown: those channels drawn in their
    // engineering units under their tags.
    void SetChannels(const std::vector<ChannelEntry>& entries);
    // "AI0 mA", or "PT-101 bar" for a mapped channel.
    QString Label(int channel) const;
    // New reads arrived for the module shown.
    void Refresh() { update(); }

    QSize sizeHint() const override { return {640, 180}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // What a screen reader says of the picture: its name, and which module, channels,
    // span and units it shows.
    void Describe();
    QString Unit(int channel) const;
    double Shown(int channel, double reading) const;

    const ReadingHistory* m_history = nullptr;
    std::optional<std::uint8_t> m_address;
    int m_type = 0;
    QString m_title;
    std::array<std::optional<ChannelEntry>, 8> m_entries;
};
