#pragma once
// A small trend of one watched module: its eight channels over the last ten
// minutes (or since its first read, at least a minute), a read without values
// drawn as a grey band and a break in the lines.

#include "records/ReadingHistory.h"

#include <QString>
#include <QWidget>

#include <cstdint>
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

    const ReadingHistory* m_history = nullptr;
    std::optional<std::uint8_t> m_address;
    int m_type = 0;
    QString m_title;
};
